/*
 * Tests ItemDialog through a dialog that records each number reaching `command` before the default
 * handling runs. The dialog has a line edit as item 10, a check box as item 11, and OK and Cancel.
 */
#include "item_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include "test_application.h"

namespace {

class RecordingDialog : public ItemDialog {
public:
    RecordingDialog() : ItemDialog(399, "Test", nullptr) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(addItem(10, new QLineEdit(this)));
        layout->addWidget(addItem(11, new QCheckBox("Option", this)));
        layout->addWidget(makeOkCancel());
    }
    std::vector<int> commands;

protected:
    void command(int id) override {
        // Recorded first, so that the list shows the command even when the base class closes the
        // dialog.
        commands.push_back(id);
        ItemDialog::command(id);
    }
};

class ItemDialogTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
};

TEST_F(ItemDialogTest, ItemsAreFoundByNumberAndClicksReachCommand) {
    RecordingDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "dialog399");
    EXPECT_EQ(dialog.item(10)->objectName(), "item10");
    dialog.setItemText(10, "text");
    EXPECT_EQ(dialog.itemText(10), "text");
    dialog.clickItem(11);
    EXPECT_TRUE(dialog.isChecked(11));
    dialog.enableItem(11, false);
    dialog.clickItem(11);  // a grayed item cannot be clicked
    EXPECT_TRUE(dialog.isChecked(11));
    dialog.clickItem(ItemDialog::IDOK);
    // Setting text or enabling is not a click, and the click on the disabled box is refused, so
    // only 11 and OK are recorded.
    EXPECT_EQ(dialog.commands, (std::vector<int>{11, ItemDialog::IDOK}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ItemDialogTest, EscapeIsCancel) {
    RecordingDialog dialog;
    dialog.show();
    // Escape reaches `command` as IDCANCEL by way of reject().
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.commands, (std::vector<int>{ItemDialog::IDCANCEL}));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
