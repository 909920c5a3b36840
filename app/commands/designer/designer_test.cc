// The designer driven as a user drives it, on a new definition: Define commands, the Styles,
// Title and Font dialogs, mouse drags through every zone, arrow keys, Delete.
#include <QCheckBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPointer>

#include "app/model/definitions/form_fields.h"
#include "app/windows/commands.h"
#include "app/windows/windows_test_fixture.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "define_commands.h"
#include "design_control.h"
#include "designer_state.h"
#include "drag_geometry.h"
#include "font_command.h"
#include "new_definition.h"
#include "styles_dialog.h"
#include "title_dialog.h"

namespace {

constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;

// The designer's commands on a definition as New makes it: an empty form in the desktop's font,
// never saved.
class DesignerTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        NewDefinition();
        Settle();
        ASSERT_NE(Active(), nullptr);
    }
    void Dispatch(int command) override {
        DocumentWindow* window = Active();
        switch (command) {
        case cmd::DefineText:
        case cmd::DefineEdit:
        case cmd::DefineCheckBox:
        case cmd::DefineBitmap:
            PlaceControl(window, command);
            break;
        case cmd::DefineDelete:
            DeleteSelectedControl(window);
            break;
        case cmd::Styles:
            StylesCommand(window);
            break;
        case cmd::Title:
            TitleCommand(window);
            break;
        case cmd::Font:
            FontCommand(window);
            break;
        default:
            ADD_FAILURE() << "no designer command " << command;
            break;
        }
    }
    // A control at (40, 40), 100 x 50.
    FormControl* Placed(int command, const char* text) {
        FormControl* control = Place(command, text);
        control->setGeometry(40, 40, 100, 50);
        return control;
    }
};

TEST_F(DesignerTest, PlacedControlStandsTopLeftAndOpensItsStyles) {
    bool borderShown = true;
    bool tabStopShown = false;
    FormControl* edit = Place(cmd::DefineEdit, "Last name", [&](ItemDialog& dialog) {
        borderShown = dialog.isChecked(IDC_BORDER);
        tabStopShown = dialog.isChecked(IDC_TABSTOP);
    });
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(prompter_.dialogs(), (std::vector<std::string>{"dialog303"}));
    // Drawn with a border, yet the dialog reads Border from a bit the Edit command leaves off.
    EXPECT_FALSE(borderShown);
    EXPECT_TRUE(tabStopShown);
    EXPECT_EQ(edit->geometry(), QRect(0, 0, 50, 25));
    EXPECT_EQ(edit->text(), "Last name");
    EXPECT_EQ(edit->className(), "edit");
    EXPECT_EQ(edit->style(), kChildVisible | WS_BORDER | WS_TABSTOP);
    EXPECT_EQ(edit->controlId(), 100);
    EXPECT_EQ(Active()->info().nextControlId, 101);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(edit->selectionMark());
    EXPECT_TRUE(Active()->info().changed);
    EXPECT_FALSE(designerState.newControlPending);

    FormControl* box = Place(cmd::DefineCheckBox, "Member");
    EXPECT_EQ(box->style(), kChildVisible | WS_TABSTOP | BS_AUTOCHECKBOX);
    EXPECT_EQ(box->controlId(), 101);
    FormControl* label = Place(cmd::DefineText, "Name:");
    EXPECT_EQ(label->style(), kChildVisible);
    FormControl* photo = Place(cmd::DefineBitmap, "Photo");
    EXPECT_EQ(photo->style(), kChildVisible | WS_TABSTOP);
    EXPECT_EQ(prompter_.dialogs().back(), "dialog309");
    EXPECT_FALSE(edit->selectionMark());
    EXPECT_EQ(Controls().size(), 4u);
}

TEST_F(DesignerTest, CheckBoxNeedsANameAndCancelTakesItAway) {
    prompter_.WorkNextDialog([](QDialog& d) {
        auto& dialog = static_cast<ItemDialog&>(d);
        dialog.clickItem(IDOK);  // no name: refused, the dialog stays
        EXPECT_TRUE(dialog.isVisible());
        dialog.clickItem(IDCANCEL);
    });
    Command(cmd::DefineCheckBox);
    ASSERT_EQ(prompter_.boxes().size(), 1u);
    EXPECT_EQ(prompter_.boxes()[0].text, "Field text is required");
    EXPECT_EQ(prompter_.boxes()[0].caption, " WARNING ");
    EXPECT_EQ(prompter_.boxes()[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(Controls().empty());

    // Cancelling the dialog of a control that was not just placed leaves it as it was.
    FormControl* label = Place(cmd::DefineText, "Name:");
    label->setGeometry(7, 8, 60, 20);
    prompter_.WorkNextDialog([](QDialog& d) {
        auto& dialog = static_cast<ItemDialog&>(d);
        dialog.setItemText(IDC_TEXT, "Other");
        dialog.clickItem(IDC_BLACKRECT);
        dialog.clickItem(IDCANCEL);
    });
    Command(cmd::Styles);
    ASSERT_EQ(Controls().size(), 1u);
    EXPECT_EQ(Controls()[0], label);
    EXPECT_EQ(label->text(), "Name:");
    EXPECT_EQ(label->geometry(), QRect(7, 8, 60, 20));
}

TEST_F(DesignerTest, EveryZoneDragsItsEdgesAndTheMiddleMoves) {
    // The control is at (40, 40), 100 x 50; press and release points are in its coordinates.
    // An edge follows the pointer, 2 pixels inside the outline.
    struct Case {
        QPoint press;
        QPoint release;
        Qt::CursorShape cursor;
        QRect result;
    };
    const Case cases[] = {
        {{2, 20}, {-10, 20}, Qt::SizeHorCursor, {32, 40, 108, 50}},
        {{1, 1}, {-20, -10}, Qt::SizeFDiagCursor, {22, 32, 118, 58}},
        {{50, 3}, {50, -20}, Qt::SizeVerCursor, {40, 22, 100, 68}},
        {{97, 2}, {120, 10}, Qt::SizeBDiagCursor, {40, 52, 118, 38}},
        {{98, 25}, {130, 25}, Qt::SizeHorCursor, {40, 40, 128, 50}},
        {{99, 49}, {110, 60}, Qt::SizeFDiagCursor, {40, 40, 108, 58}},
        {{50, 46}, {50, 70}, Qt::SizeVerCursor, {40, 40, 100, 68}},
        {{3, 47}, {10, 60}, Qt::SizeBDiagCursor, {52, 40, 88, 58}},
        {{30, 20}, {60, 30}, Qt::SizeAllCursor, {70, 50, 100, 50}},
        // Exactly 5 pixels inside the left edge is a point of the middle: a move.
        {{5, 20}, {15, 20}, Qt::SizeAllCursor, {50, 40, 100, 50}},
    };
    FormControl* edit = Placed(cmd::DefineEdit, "Name");
    for (const Case& c : cases) {
        edit->setGeometry(40, 40, 100, 50);
        Active()->info().changed = false;
        Mouse(edit, QEvent::MouseMove, c.press, Qt::NoButton);
        EXPECT_EQ(edit->cursor().shape(), c.cursor) << c.press.x() << "," << c.press.y();
        Drag(edit, c.press, c.release);
        EXPECT_EQ(edit->geometry(), c.result) << c.press.x() << "," << c.press.y();
        EXPECT_TRUE(Active()->info().changed);
    }
}

TEST_F(DesignerTest, DragsKeepAPixelAndMayLeaveTheSurface) {
    FormControl* label = Placed(cmd::DefineText, "Name:");
    Drag(label, {2, 20}, {400, 20});  // the left edge past the right one
    EXPECT_EQ(label->geometry(), QRect(139, 40, 1, 50));
    label->setGeometry(40, 40, 100, 50);
    Drag(label, {50, 45}, {50, -300});  // the bottom edge past the top one
    EXPECT_EQ(label->geometry(), QRect(40, 40, 100, 1));
    label->setGeometry(40, 40, 100, 50);
    Drag(label, {30, 20}, {-20, -30});
    EXPECT_EQ(label->geometry(), QRect(-10, -10, 100, 50));
    // A click that moves nothing still marks the form changed.
    Active()->info().changed = false;
    Drag(label, {30, 20}, {30, 20});
    EXPECT_EQ(label->geometry(), QRect(-10, -10, 100, 50));
    EXPECT_TRUE(Active()->info().changed);
}

TEST_F(DesignerTest, ArrowKeysNudgeAndNothingIsTyped) {
    FormControl* edit = Placed(cmd::DefineEdit, "Name");
    Drag(edit, {30, 20}, {30, 20});  // selects it where it stands
    Active()->info().changed = false;
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->pos(), QPoint(39, 38));
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->pos(), QPoint(40, 39));
    EXPECT_TRUE(Active()->info().changed);
    QTest::keyClicks(edit, "xyz");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->text(), "Name");
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(DesignerTest, SelectionFollowsTheFocusAndAPressRaises) {
    FormControl* first = Placed(cmd::DefineEdit, "First");
    FormControl* second = Placed(cmd::DefineEdit, "Second");
    second->move(200, 40);
    ASSERT_EQ(Controls().front(), first);  // a new control goes under the others
    Drag(second, {30, 20}, {30, 20});
    EXPECT_EQ(Active()->info().selectedControl, second);
    EXPECT_TRUE(second->selectionMark());
    EXPECT_FALSE(first->selectionMark());
    EXPECT_EQ(Controls().front(), second);
    EXPECT_EQ(designerState.selectionRect, (SideRect{198, 38, 302, 92}));
    Drag(first, {30, 20}, {30, 20});
    EXPECT_EQ(Active()->info().selectedControl, first);
    EXPECT_FALSE(second->selectionMark());
}

TEST_F(DesignerTest, DeleteRemovesOnlyTheSelectedControl) {
    FormControl* a = Placed(cmd::DefineEdit, "A");
    FormControl* b = Placed(cmd::DefineEdit, "B");
    FormControl* c = Placed(cmd::DefineCheckBox, "C");
    Drag(b, {30, 20}, {30, 20});
    Command(cmd::DefineDelete);
    ASSERT_EQ(Controls().size(), 2u);
    EXPECT_EQ(Active()->info().selectedControl, nullptr);
    EXPECT_EQ(a->controlId(), 100);
    EXPECT_EQ(c->controlId(), 102);
    Command(cmd::DefineDelete);  // nothing selected: nothing goes
    EXPECT_EQ(Controls().size(), 2u);
}

TEST_F(DesignerTest, StaticStylesKeepPlaceOrderIdAndText) {
    Placed(cmd::DefineText, "Under");
    FormControl* label = Placed(cmd::DefineText, "Name:");
    Placed(cmd::DefineText, "Over");
    label->setGeometry(12, 14, 80, 30);
    label->setFocus();
    // The static control is made again in its new style: the old one is destroyed, and its
    // address may come back for the new one, so the replacement is told by what it is.
    const QPointer<FormControl> old = label;
    const std::vector<FormControl*> before = Controls();
    std::vector<uint16_t> idsBefore;
    for (FormControl* control : before) idsBefore.push_back(control->controlId());
    const uint16_t id = label->controlId();
    bool leftChecked = false;
    prompter_.WorkNextDialog([&](QDialog& d) {
        auto& dialog = static_cast<ItemDialog&>(d);
        leftChecked = dialog.isChecked(IDC_LEFTALIGNTEXT);
        dialog.clickItem(IDC_BLACKFRAME);
        dialog.clickItem(IDOK);
    });
    Command(cmd::Styles);
    EXPECT_TRUE(leftChecked);
    EXPECT_TRUE(old.isNull());
    label = nullptr;
    FormControl* framed = Active()->info().selectedControl;
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->style(), kChildVisible | SS_BLACKFRAME);
    EXPECT_EQ(framed->text(), "Name:");  // kept, though a frame does not show it
    EXPECT_EQ(framed->geometry(), QRect(12, 14, 80, 30));
    EXPECT_EQ(framed->controlId(), id);
    // Every control keeps its place in the order; the others are the same controls as before.
    std::vector<FormControl*> after = Controls();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]->controlId(), idsBefore[i]) << i;
        if (idsBefore[i] != id) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }

    // The dialog opens on the style it is given.
    bool frameChecked = false;
    prompter_.WorkNextDialog([&](QDialog& d) {
        frameChecked = static_cast<ItemDialog&>(d).isChecked(IDC_BLACKFRAME);
    });
    Command(cmd::Styles);
    EXPECT_TRUE(frameChecked);
}

TEST_F(DesignerTest, EditOptionsBecomeStyleBits) {
    struct Case {
        std::vector<int> clicks;
        uint32_t style;
    };
    const uint32_t base = kChildVisible | WS_BORDER | WS_TABSTOP;
    const Case cases[] = {
        {{}, base},
        {{IDC_PASSWORD, IDC_UPPERCASE, IDC_BORDER}, base | ES_PASSWORD | ES_UPPERCASE |
                                                         ES_BORDEROPTION},
        {{IDC_MULTILINE, IDC_CENTERED, IDC_VSCROLL, IDC_LOWERCASE},
         base | ES_MULTILINE | ES_CENTER | ES_AUTOVSCROLL | WS_VSCROLL | ES_LOWERCASE},
        {{IDC_MULTILINE, IDC_HSCROLL}, base | ES_MULTILINE | ES_AUTOHSCROLL | WS_HSCROLL},
        // The horizontal scroll bar needs left alignment.
        {{IDC_MULTILINE, IDC_RIGHTALIGNED, IDC_HSCROLL}, base | ES_MULTILINE | ES_RIGHT},
        // Turning Multiple Lines off clears its options and aligns left.
        {{IDC_MULTILINE, IDC_RIGHTALIGNED, IDC_VSCROLL, IDC_MULTILINE}, base},
        // Tab Stop off: the designer puts it back on every edit.
        {{IDC_TABSTOP}, base},
    };
    for (const Case& c : cases) {
        Place(cmd::DefineEdit, "Field", [&](ItemDialog& dialog) {
            for (int id : c.clicks) dialog.clickItem(id);
        });
        EXPECT_EQ(Active()->info().selectedControl->style(), c.style) << c.clicks.size();
    }

    // Reopened, the dialog shows the options of a multi-line field.
    Place(cmd::DefineEdit, "Notes", [](ItemDialog& dialog) {
        for (int id : {IDC_MULTILINE, IDC_RIGHTALIGNED, IDC_VSCROLL, IDC_BORDER}) {
            dialog.clickItem(id);
        }
    });
    std::vector<bool> shown;
    prompter_.WorkNextDialog([&](QDialog& d) {
        auto& dialog = static_cast<ItemDialog&>(d);
        for (int id : {IDC_MULTILINE, IDC_RIGHTALIGNED, IDC_VSCROLL, IDC_BORDER, IDC_LEFTALIGNED,
                       IDC_HSCROLL}) {
            shown.push_back(dialog.isChecked(id));
        }
        shown.push_back(dialog.item(IDC_CENTERED)->isEnabled());
    });
    Command(cmd::Styles);
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, false, false, true}));
}

TEST_F(DesignerTest, ButtonAndBitmapStyles) {
    FormControl* box = Place(cmd::DefineCheckBox, "Member", [](ItemDialog& dialog) {
        dialog.clickItem(IDC_LEFTTEXT);
        dialog.clickItem(IDC_TABSTOP);  // off; the designer puts it back
    });
    EXPECT_EQ(box->style(), kChildVisible | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT);
    EXPECT_EQ(qobject_cast<QCheckBox*>(box->view())->text(), "Member");

    // A group box from an older file stays a group box, so no field is made of it.
    FormControl* group =
        CreateDesignControl(Active()->surface(), "button", 0x5000, BS_GROUPBOX, true);
    group->setText("Address");
    group->setFocus();
    prompter_.WorkNextDialog([](QDialog& d) { static_cast<ItemDialog&>(d).clickItem(IDOK); });
    Command(cmd::Styles);
    EXPECT_EQ(Active()->info().selectedControl->style() & BS_KINDMASK, BS_GROUPBOX);

    FormControl* photo = Place(cmd::DefineBitmap, "Photo");
    Active()->info().changed = false;
    prompter_.WorkNextDialog([](QDialog& d) {
        auto& dialog = static_cast<ItemDialog&>(d);
        dialog.setItemText(IDC_TEXT, "Portrait");
        dialog.clickItem(IDOK);
    });
    Command(cmd::Styles);
    EXPECT_EQ(Active()->info().selectedControl, photo);  // renamed in place
    EXPECT_EQ(photo->text(), "Portrait");
    EXPECT_TRUE(Active()->info().changed);
}

TEST_F(DesignerTest, TitleEditsTheCaption) {
    QString shown;
    prompter_.WorkNextDialog([&](QDialog& d) {
        auto& dialog = static_cast<ItemDialog&>(d);
        shown = dialog.itemText(IDC_TITLE);
        dialog.setItemText(IDC_TITLE, "Friends (old)");
        dialog.clickItem(IDOK);
    });
    Active()->info().changed = false;
    Command(cmd::Title);
    EXPECT_EQ(shown, "Untitled");
    EXPECT_EQ(Active()->windowTitle(), "Friends (old)(Database Definition)");
    EXPECT_TRUE(Active()->info().changed);
    prompter_.WorkNextDialog([&](QDialog& d) {
        shown = static_cast<ItemDialog&>(d).itemText(IDC_TITLE);
    });
    Command(cmd::Title);  // cancelled
    EXPECT_EQ(shown, "Friends ");
    EXPECT_EQ(Active()->windowTitle(), "Friends (old)(Database Definition)");
}

TEST_F(DesignerTest, FontGoesToEveryControlAndTheBlock) {
    FormControl* edit = Place(cmd::DefineEdit, "Name");
    FormControl* label = Place(cmd::DefineText, "Name:");
    QFont chosen(QFontDatabase::families().first());
    chosen.setPixelSize(23);
    chosen.setItalic(true);
    prompter_.ChooseNextFont(chosen);
    Active()->info().changed = false;
    Command(cmd::Font);
    EXPECT_EQ(Active()->info().fontBlock.lfHeight, -23);
    EXPECT_EQ(Active()->info().fontBlock.lfItalic, 1);
    ASSERT_TRUE(Active()->info().font.has_value());
    for (FormControl* control : {edit, label}) {
        EXPECT_EQ(control->view()->font().pixelSize(), 23);
        EXPECT_TRUE(control->view()->font().italic());
    }
    EXPECT_TRUE(Active()->info().changed);
    // Later controls take the form font too; a cancelled dialog changes nothing.
    EXPECT_EQ(Place(cmd::DefineText, "Later")->view()->font().pixelSize(), 23);
    Command(cmd::Font);
    EXPECT_EQ(Active()->info().fontBlock.lfHeight, -23);
}

TEST_F(DesignerTest, FormHoldsAtMostNinetyNineFields) {
    for (int i = 0; i < 99; ++i) {
        CreateDesignControl(Active()->surface(), "edit", 0, 0, true);
    }
    isamerrno = 0;
    Command(cmd::DefineEdit);
    EXPECT_EQ(Controls().size(), 99u);
    ASSERT_EQ(prompter_.boxes().size(), 1u);
    EXPECT_EQ(prompter_.boxes()[0].text, "Could not create control");
    EXPECT_EQ(prompter_.boxes()[0].caption, " ERROR!! ");
    Place(cmd::DefineText, "A label still fits");
    EXPECT_EQ(Controls().size(), 100u);
}

TEST_F(DesignerTest, PrinterDefinitionTakesLabelsAndBitmapsOnly) {
    Active()->info().kind = PrinterDefinitionWindow;
    Command(cmd::DefineEdit);
    Command(cmd::DefineCheckBox);
    EXPECT_TRUE(Controls().empty());
    FormControl* label = Place(cmd::DefineText, "Name:");
    ASSERT_NE(label, nullptr);
    Command(cmd::DefineDelete);  // Delete does nothing in a printer definition
    EXPECT_EQ(Controls().size(), 1u);
}

}  // namespace
