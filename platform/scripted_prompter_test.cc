/*
 * Checks ScriptedPrompter the way program code reaches it, through CurrentPrompter(). The tests
 * cover scripted answers first and defaults or Cancel after, a record of every request, dialogs
 * worked by their step, and the Qt prompter coming back once the script is gone. Each test makes
 * its own ScriptedPrompter on the stack, so it is installed only for that test.
 */
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include "item_dialog.h"
#include "test_application.h"

namespace {

class OkCancelDialog : public ItemDialog {
public:
    // The object name "dialog301", which dialogs() reports below, follows from the number 301.
    OkCancelDialog() : ItemDialog(301, "One", nullptr) { makeOkCancel(); }
};

class ScriptedPrompterTest : public ::testing::Test {
protected:
    // Widgets need a QApplication, and TestApplication makes it only once for the whole test
    // program.
    void SetUp() override { TestApplication(); }
};

TEST_F(ScriptedPrompterTest, BoxesAreRecordedAndAnsweredFromTheScript) {
    ScriptedPrompter script;
    EXPECT_EQ(&CurrentPrompter(), &script);
    // YesNo with default index 1, so the second ShowBox, which has no scripted answer, answers No.
    const MessageBoxRequest question{"Sure?", " WARNING ", BoxIcon::Question, BoxButtons::YesNo, 1};
    script.AnswerNextBox(BoxAnswer::Yes);
    EXPECT_EQ(CurrentPrompter().ShowBox(question, nullptr), BoxAnswer::Yes);
    // Without a scripted answer, the default button.
    EXPECT_EQ(CurrentPrompter().ShowBox(question, nullptr), BoxAnswer::No);
    ASSERT_EQ(script.boxes().size(), 2u);
    EXPECT_EQ(script.boxes()[1], question);
}

TEST_F(ScriptedPrompterTest, FilesAndFontsComeFromTheScriptElseCancel) {
    ScriptedPrompter script;
    script.ChooseNextFile("/tmp/a.qv");
    const FileRequest open{false, "*.qv", "/tmp"};
    EXPECT_EQ(CurrentPrompter().ChooseFile(open, nullptr), "/tmp/a.qv");
    // The script held one file, so the second request answers Cancel and is still recorded.
    EXPECT_EQ(CurrentPrompter().ChooseFile(open, nullptr), std::nullopt);
    EXPECT_EQ(script.fileRequests(), (std::vector<FileRequest>{open, open}));
    EXPECT_EQ(CurrentPrompter().ChooseFont(QFont(), nullptr), std::nullopt);
    EXPECT_EQ(script.fontRequests(), 1);
    // The one file was taken and no font was queued, so nothing is left.
    EXPECT_TRUE(script.scriptUsedUp());
}

TEST_F(ScriptedPrompterTest, DialogsAreWorkedByTheirStepAndCancelledWhenLeftOpen) {
    ScriptedPrompter script;
    OkCancelDialog first;
    // The step's click accepts the first run; the second run has no step, stays open, and is
    // rejected and counted.
    script.WorkNextDialog([](QDialog& d) { static_cast<ItemDialog&>(d).clickItem(1); });
    EXPECT_EQ(CurrentPrompter().RunDialog(first), QDialog::Accepted);
    EXPECT_EQ(script.dialogsLeftOpen(), 0);
    EXPECT_EQ(CurrentPrompter().RunDialog(first), QDialog::Rejected);
    EXPECT_EQ(script.dialogsLeftOpen(), 1);
    EXPECT_EQ(script.dialogs(), (std::vector<std::string>{"dialog301", "dialog301"}));
}

TEST_F(ScriptedPrompterTest, RemovedPrompterGivesWayToTheQtOne) {
    Prompter* installed = nullptr;
    {
        ScriptedPrompter script;
        installed = &CurrentPrompter();
    }
    // After the script's destructor, CurrentPrompter answers a different object.
    EXPECT_NE(&CurrentPrompter(), installed);
}

}  // namespace
