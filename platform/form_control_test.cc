/*
 * Tests FormControl by building each control on a 300 by 200 surface and checking three things:
 * the Qt view its class and style bits produce, the bytes its text keeps, and how it answers user
 * input, the Edit menu, check states and design mode. Each control is made with the same id and
 * rectangle, and typing goes through QTest to the view, as the user's keys would.
 */
#include "form_control.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include <QClipboard>
#include <QMenu>
#include <QMimeData>

#include "base/window_styles.h"
#include "bitmap_view.h"
#include "picture_source.h"
#include "test_application.h"

namespace {

// Every control needs WS_VISIBLE to be shown; the tests that check hiding leave it out on purpose.
constexpr uint32_t kShown = WS_CHILD | WS_VISIBLE;

class FormControlTest : public ::testing::Test {
protected:
    void SetUp() override { surface_.resize(300, 200); }
    // Each control gets id 100 and the rectangle 120 by 60 at (10, 10). As a child of `surface_`
    // it is deleted with the fixture, so the tests need not free it.
    FormControl* Make(const char* className, uint32_t style) {
        auto* control = new FormControl(className, style, 100, &surface_);
        control->setGeometry(10, 10, 120, 60);
        return control;
    }
    // Declared before `surface_` so that the application exists when the widget is built, as Qt
    // requires.
    QApplication& app_ = TestApplication();
    QWidget surface_;
};

TEST_F(FormControlTest, EditStylesBecomeLineEditProperties) {
    // WS_TABSTOP gives Qt::StrongFocus (Tab and click). Without it, as in `styled` below, the view
    // takes only Qt::ClickFocus.
    auto* plain = qobject_cast<QLineEdit*>(Make("edit", kShown | WS_BORDER | WS_TABSTOP)->view());
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->hasFrame());
    EXPECT_EQ(plain->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(plain->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(plain->focusPolicy(), Qt::StrongFocus);

    // The class name in capitals still makes a line edit; without WS_BORDER there is no frame.
    auto* styled = qobject_cast<QLineEdit*>(Make("EDIT", kShown | ES_RIGHT | ES_PASSWORD)->view());
    ASSERT_NE(styled, nullptr);
    EXPECT_FALSE(styled->hasFrame());
    EXPECT_EQ(styled->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(styled->echoMode(), QLineEdit::Password);
    EXPECT_EQ(styled->focusPolicy(), Qt::ClickFocus);

    auto* centred = qobject_cast<QLineEdit*>(Make("edit", kShown | ES_CENTER)->view());
    EXPECT_EQ(centred->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(FormControlTest, EditTakesTheCaseOfItsStyleAsTyped) {
    FormControl* upper = Make("edit", kShown | ES_UPPERCASE);
    // Only typed characters are converted: "Smith b" comes out as "SMITH B", the space kept.
    QTest::keyClicks(upper->view(), "Smith b");
    EXPECT_EQ(upper->text(), "SMITH B");

    FormControl* lower = Make("edit", kShown | ES_MULTILINE | ES_LOWERCASE);
    QTest::keyClicks(lower->view(), "ABC");
    EXPECT_EQ(lower->text(), "abc");
}

TEST_F(FormControlTest, MultiLineCaseTouchesOnlyWhatWasTyped) {
    FormControl* upper = Make("edit", kShown | ES_MULTILINE | ES_UPPERCASE);
    upper->setText("ab\r\ncd");  // stored text stays as it is
    auto* edit = qobject_cast<QPlainTextEdit*>(upper->view());
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "ef");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "g");
    // Only the typed "ef" and "g" are raised to capitals, and Return is stored as CR LF, so the
    // text grows from "ab\r\ncd" by "EF\r\nG".
    EXPECT_EQ(upper->text(), "ab\r\ncdEF\r\nG");
    // The edits stay the user's: Undo takes back what was typed.
    EXPECT_TRUE(upper->canUndo());
    edit->undo();
    // The first six bytes ("ab", CR, LF, "cd") are the text set by the program, which Undo must
    // leave whole.
    EXPECT_EQ(upper->text().substr(0, 6), "ab\r\ncd");
}

// Typing "abc" leaves room for two of the five pasted characters ("de"), and "ij" is then refused.
// With ES_UPPERCASE the paste is raised as well, giving "ABCDE".
TEST_F(FormControlTest, EditsTakeNoMoreThanTheirLimitFromTheUser) {
    for (uint32_t style : {kShown, kShown | ES_MULTILINE, kShown | ES_MULTILINE | ES_UPPERCASE}) {
        FormControl* edit = Make("edit", style);
        edit->setTextLimit(5);
        QTest::keyClicks(edit->view(), "abc");
        QApplication::clipboard()->setText("defgh");
        edit->paste();
        QTest::keyClicks(edit->view(), "ij");
        const std::string expected = (style & ES_UPPERCASE) ? "ABCDE" : "abcde";
        EXPECT_EQ(edit->text(), expected) << style;
        // A longer stored text is kept whole.
        edit->setText("0123456789");
        // The ten bytes set by the program are over the limit, so the typed "x" is refused rather
        // than the text being cut.
        QTest::keyClicks(edit->view(), "x");
        EXPECT_EQ(edit->text(), "0123456789") << style;
    }
}

TEST_F(FormControlTest, MultiLineEditShowsItsScrollBarsAndWraps) {
    auto* both = qobject_cast<QPlainTextEdit*>(
        Make("edit", kShown | ES_MULTILINE | WS_VSCROLL | WS_BORDER)->view());
    ASSERT_NE(both, nullptr);
    // WS_VSCROLL alone shows only the vertical bar. With neither WS_HSCROLL nor ES_AUTOHSCROLL,
    // lines wrap at the widget's width.
    EXPECT_EQ(both->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(both->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(both->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(both->frameShape(), QFrame::Box);

    auto* wide = qobject_cast<QPlainTextEdit*>(
        Make("edit", kShown | ES_MULTILINE | ES_AUTOHSCROLL | WS_HSCROLL)->view());
    // WS_HSCROLL shows the horizontal bar and turns wrapping off; without WS_BORDER there is no
    // frame.
    EXPECT_EQ(wide->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(wide->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(wide->frameShape(), QFrame::NoFrame);
}

TEST_F(FormControlTest, ButtonsAreCheckBoxesOrGroupBoxes) {
    auto* box = qobject_cast<QCheckBox*>(Make("button", kShown | BS_AUTOCHECKBOX)->view());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isTristate());
    EXPECT_EQ(box->layoutDirection(), Qt::LeftToRight);
    auto* left = qobject_cast<QCheckBox*>(
        Make("Button", kShown | BS_AUTO3STATE | BS_LEFTTEXT)->view());
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->isTristate());
    // BS_LEFTTEXT lays the box out right to left, which puts its text on the left of the box.
    EXPECT_EQ(left->layoutDirection(), Qt::RightToLeft);
    FormControl* group = Make("button", kShown | BS_GROUPBOX);
    group->setText("Address");
    auto* frame = qobject_cast<QGroupBox*>(group->view());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Address");
}

TEST_F(FormControlTest, StaticRectanglesAndFramesArePainted) {
    struct Case {
        uint32_t kind;
        QColor centre;
        QColor corner;
    };
    // The frames' centres are left invalid (QColor()), so only their corner pixel is checked.
    const Case cases[] = {
        {SS_BLACKRECT, Qt::black, Qt::black}, {SS_WHITERECT, Qt::white, Qt::white},
        {SS_GRAYRECT, Qt::gray, Qt::gray},    {SS_BLACKFRAME, QColor(), Qt::black},
        {SS_WHITEFRAME, QColor(), Qt::white},
    };
    for (const Case& c : cases) {
        FormControl* control = Make("static", kShown | c.kind);
        control->setText("hidden by the shape");
        // The grab is 120 by 60, so (60, 30) is the centre and (0, 0) a pixel of the frame or
        // rectangle.
        const QImage image = control->grab().toImage();
        EXPECT_EQ(image.pixelColor(0, 0), c.corner) << c.kind;
        if (c.centre.isValid()) {
            EXPECT_EQ(image.pixelColor(60, 30), c.centre) << c.kind;
        }
        delete control;
    }
}

TEST_F(FormControlTest, TextKeepsItsBytesUntilTheUserTypes) {
    FormControl* edit = Make("edit", kShown);
    edit->setText("Caf\xE9");  // an old file's Windows-1252
    // The byte 0xE9 is shown as U+00E9, yet text() below still returns the single stored byte.
    EXPECT_EQ(qobject_cast<QLineEdit*>(edit->view())->text(), QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(edit->text(), "Caf\xE9");
    QTest::keyClicks(edit->view(), "s");
    // Once the user types, the text is the view's text as UTF-8: the é becomes the two bytes C3
    // A9, followed by the typed "s".
    EXPECT_EQ(edit->text(), "Caf\xC3\xA9s");

    FormControl* lines = Make("edit", kShown | ES_MULTILINE);
    lines->setText("one\r\ntwo");
    // The view holds LF line ends, while text() answers with the CR LF it was given.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(lines->view())->toPlainText(), "one\ntwo");
    EXPECT_EQ(lines->text(), "one\r\ntwo");
    // Ctrl+End puts the caret at the end, so Return appends a line end rather than splitting a
    // line.
    QTest::keyClick(lines->view(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(lines->view(), Qt::Key_Return);
    EXPECT_EQ(lines->text(), "one\r\ntwo\r\n");

    FormControl* label = Make("static", kShown);
    label->setText("Name:");
    EXPECT_EQ(label->text(), "Name:");
}

TEST_F(FormControlTest, UserChangesAreSignalled) {
    FormControl* edit = Make("edit", kShown);
    QSignalSpy edited(edit, &FormControl::edited);
    // A change made by the program is not signalled; each typed key is, so "ab" gives two signals.
    edit->setText("set by the program");
    EXPECT_EQ(edited.count(), 0);
    QTest::keyClicks(edit->view(), "ab");
    EXPECT_EQ(edited.count(), 2);

    FormControl* box = Make("button", kShown | BS_AUTOCHECKBOX);
    QSignalSpy clicked(box, &FormControl::clicked);
    qobject_cast<QCheckBox*>(box->view())->click();
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(FormControlTest, EditFieldsAnswerTheEditMenu) {
    for (uint32_t lines : {0u, ES_MULTILINE}) {
        FormControl* edit = Make("edit", kShown | lines);
        QTest::keyClicks(edit->view(), "Anna");
        EXPECT_TRUE(edit->canUndo()) << lines;
        // The end 32767 is clamped to the length of "Anna", giving the selection 1 to 4.
        edit->setSelection(1, 32767);
        EXPECT_EQ(edit->selection(), (TextSelection{1, 4})) << lines;
        // Clear deletes the selected "nna" and leaves the caret after "A".
        edit->clear();
        EXPECT_EQ(edit->text(), "A") << lines;
        EXPECT_TRUE(edit->selection().empty()) << lines;
        edit->undo();
        EXPECT_EQ(edit->text(), "Anna") << lines;
        edit->selectAll();
        // Cut puts "Anna" on the clipboard, which the two pastes below insert twice.
        edit->cut();
        EXPECT_EQ(edit->text(), "") << lines;
        edit->paste();
        edit->paste();
        EXPECT_EQ(edit->text(), "AnnaAnna") << lines;
    }
    // On a check box the edit operations answer their empty values.
    FormControl* box = Make("button", kShown | BS_AUTOCHECKBOX);
    EXPECT_FALSE(box->canUndo());
    EXPECT_EQ(box->selection(), TextSelection{});
}

TEST_F(FormControlTest, CheckBoxesHoldTheirState) {
    FormControl* box = Make("button", kShown | BS_AUTOCHECKBOX);
    FormControl* three = Make("button", kShown | BS_AUTO3STATE);
    for (FormControl* control : {box, three}) {
        EXPECT_EQ(control->checkState(), 0);
        control->setCheckState(1);
        EXPECT_EQ(control->checkState(), 1);
        // 49 is neither 0, 1 nor 2, so it checks the box.
        control->setCheckState(49);  // any other value checks
        EXPECT_EQ(control->checkState(), 1);
        control->setCheckState(0);
        EXPECT_EQ(control->checkState(), 0);
    }
    // A two-state box has no third state, so 2 checks it; the three-state box below keeps 2.
    box->setCheckState(2);
    EXPECT_EQ(box->checkState(), 1);
    three->setCheckState(2);
    EXPECT_EQ(three->checkState(), 2);
    EXPECT_EQ(Make("edit", kShown)->checkState(), 0);
}

TEST_F(FormControlTest, DesignModeTakesInputAwayFromTheView) {
    FormControl* edit = Make("edit", kShown | WS_TABSTOP);
    edit->enterDesignMode();
    // In design mode the view ignores the mouse and takes no focus. The control itself takes focus
    // on click, with no focus proxy, so keys reach it and not the view.
    EXPECT_TRUE(edit->view()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(edit->view()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(edit->focusProxy(), nullptr);
    EXPECT_FALSE(edit->selectionMark());
    edit->setSelectionMark(true);
    EXPECT_TRUE(edit->selectionMark());
}

TEST_F(FormControlTest, VisibleAndDisabledBits) {
    // isVisible() is true only while every ancestor is shown, so the surface must be shown first.
    surface_.show();
    EXPECT_FALSE(Make("static", WS_CHILD)->isVisible());
    FormControl* disabled = Make("edit", kShown | WS_DISABLED);
    EXPECT_TRUE(disabled->isVisible());
    EXPECT_FALSE(disabled->isEnabled());
}

}  // namespace
