/*
 * Drives a FormControl of class Bitmap, 120 x 60 at 10,10 on a 300 x 200 surface, with a
 * FakeSource whose returned image each test sets. The tests count edited signals, check the
 * clipboard, read painted pixels from a grab of the view, compare menus as text lists and send
 * drag and drop events straight to the view.
 */
#include "bitmap_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "base/window_styles.h"
#include "form_control.h"
#include "picture_source.h"
#include "test_application.h"

namespace {

constexpr uint32_t kShown = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Hands out the pictures a test gives it and remembers what it was asked.
class FakeSource : public PictureSource {
public:
    // Each call returns next, which is null by default and which the field takes as a cancelled or
    // refused picture. The counters and path list show whether the field asked the source at all.
    QImage chooseFile() override {
        ++chosen;
        return next;
    }
    QImage readFile(const QString& path) override {
        readPaths.push_back(path);
        return next;
    }
    QImage readClipboard() override {
        ++pasted;
        return next;
    }

    QImage next;
    int chosen = 0;
    int pasted = 0;
    QStringList readPaths;
};

QImage Filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Four quadrants: red, green on top, blue, yellow below.
QImage Quadrants(int width, int height) {
    // Quadrants are found by halving. In a 4 x 2 image, x 2 and 3 are right and y 1 is low, so the
    // top row reads red, red, green, green.
    QImage image = Filled(width, height, Qt::red);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool low = y >= height / 2;
            image.setPixelColor(x, y, low ? (right ? Qt::yellow : Qt::blue)
                                          : (right ? Qt::green : Qt::red));
        }
    }
    return image;
}

QStringList Items(QMenu* menu) {
    QStringList items;
    for (QAction* action : menu->actions()) {
        // Each action becomes its text, or "-" for a separator, plus " [x]" when checked and "
        // (gray)" when disabled, so a whole menu is compared as one list.
        QString item = action->isSeparator() ? "-" : action->text();
        if (action->isCheckable() && action->isChecked()) item += " [x]";
        if (!action->isEnabled()) item += " (gray)";
        items << item;
    }
    return items;
}

QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

class BitmapFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface_.resize(300, 200);
        field_ = new FormControl("Bitmap", kShown, 101, &surface_);
        field_->setGeometry(10, 10, 120, 60);
        field_->setPictureSource(&source_);
        // With the clipboard empty canPastePicture is false, which the gray Paste item of the
        // right-button menu depends on.
        QGuiApplication::clipboard()->clear();
    }
    // The pixel positions in the tests take the view to cover the whole 120 x 60 field, so (119,
    // 59) is its bottom right corner.
    QImage Shown() { return field_->view()->grab().toImage(); }
    BitmapView* View() { return qobject_cast<BitmapView*>(field_->view()); }

    // Declared first, so the application exists before the surface and field are built, as members
    // are initialised in declaration order.
    QApplication& app_ = TestApplication();
    QWidget surface_;
    FakeSource source_;
    FormControl* field_ = nullptr;
};

TEST_F(BitmapFieldTest, EveryChangeOfItsStateIsReported) {
    QSignalSpy edited(field_, &FormControl::edited);
    EXPECT_FALSE(field_->hasPicture());
    EXPECT_EQ(field_->pictureId(), 0);
    EXPECT_FALSE(field_->pictureModified());
    EXPECT_TRUE(field_->stretch());

    const QImage picture = Quadrants(4, 2);
    // setPicture, setPictureModified and setPictureId each emit edited once, giving the count of 3
    // checked below.
    field_->setPicture(picture);
    EXPECT_EQ(field_->picture(), picture);
    EXPECT_TRUE(field_->pictureModified());
    field_->setPictureModified(false);
    EXPECT_FALSE(field_->pictureModified());
    field_->setPictureId(1733990512);
    EXPECT_EQ(field_->pictureId(), 1733990512);
    EXPECT_TRUE(field_->pictureModified());
    EXPECT_EQ(edited.count(), 3);

    field_->setStretch(false);  // a way of showing it, no change of the record
    field_->copy();
    EXPECT_EQ(edited.count(), 3);
    EXPECT_EQ(QGuiApplication::clipboard()->image(), picture);
    EXPECT_TRUE(field_->canPastePicture());

    // Cut drops the picture but keeps the identifier, so that Modify replaces what is stored.
    QGuiApplication::clipboard()->clear();
    field_->setPictureModified(false);
    field_->cut();
    // The count goes from 3 to 5: one for setPictureModified(false) and one for cut.
    EXPECT_EQ(edited.count(), 5);
    EXPECT_FALSE(field_->hasPicture());
    EXPECT_EQ(field_->pictureId(), 1733990512);
    EXPECT_FALSE(field_->pictureModified());  // nothing to store without a picture
    EXPECT_EQ(QGuiApplication::clipboard()->image(), picture);

    // Paste takes the source's reading of the clipboard, the identifier kept.
    source_.next = Filled(3, 3, Qt::cyan);
    field_->paste();
    EXPECT_EQ(source_.pasted, 1);
    EXPECT_EQ(field_->picture(), source_.next);
    EXPECT_EQ(field_->pictureId(), 1733990512);
    EXPECT_TRUE(field_->pictureModified());
    EXPECT_EQ(edited.count(), 6);

    // Clear drops picture and identifier.
    field_->clear();
    EXPECT_FALSE(field_->hasPicture());
    EXPECT_EQ(field_->pictureId(), 0);
    EXPECT_EQ(edited.count(), 7);
    field_->clear();  // nothing to clear
    field_->cut();
    // Neither clear nor cut emits on a field without a picture, so the count stays at 7.
    EXPECT_EQ(edited.count(), 7);
}

TEST_F(BitmapFieldTest, PicturesFromTheSourceKeepTheIdentifier) {
    QSignalSpy edited(field_, &FormControl::edited);
    field_->setPictureId(55);
    source_.next = Filled(5, 5, Qt::magenta);
    field_->pasteFromFile();
    EXPECT_EQ(source_.chosen, 1);
    EXPECT_EQ(field_->picture(), source_.next);
    EXPECT_EQ(field_->pictureId(), 55);
    EXPECT_TRUE(field_->pictureModified());
    EXPECT_EQ(edited.count(), 2);

    // Cancel, or a refused file: the picture stays and nothing is reported.
    const QImage kept = field_->picture();
    source_.next = QImage();
    field_->pasteFromFile();
    // Each call reaches the source but gets a null image back. Paste runs because the clipboard
    // now holds an image, so readClipboard is asked too.
    field_->pasteFile("/nowhere/x.png");
    QGuiApplication::clipboard()->setImage(Filled(1, 1, Qt::black));
    field_->paste();
    EXPECT_EQ(field_->picture(), kept);
    EXPECT_EQ(edited.count(), 2);

    // A form being designed has no source: nothing comes in.
    field_->setPictureSource(nullptr);
    source_.next = Filled(2, 2, Qt::black);
    field_->pasteFromFile();
    field_->paste();
    // The count stays at the 2 calls made while the source was set; the null source is never
    // asked.
    EXPECT_EQ(source_.chosen, 2);
    EXPECT_EQ(field_->picture(), kept);
}

TEST_F(BitmapFieldTest, StretchedIntoTheBoxOrAtItsOwnSizeFromTheTopLeft) {
    // A 2 x 2 picture stretched to 120 x 60 makes each pixel a 60 x 30 block, so (30, 15) is in
    // the top left block and (90, 45) in the bottom right one.
    field_->setPicture(Quadrants(2, 2));
    QImage shown = Shown();
    // Scaled in both directions, proportions not kept.
    EXPECT_EQ(shown.pixelColor(30, 15), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(90, 15), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(30, 45), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(90, 45), QColor(Qt::yellow));

    // Larger than the box: its top left part, cut at the edges.
    field_->setStretch(false);
    field_->setPicture(Quadrants(400, 200));
    shown = Shown();
    // The red top left quadrant of a 400 x 200 picture is 200 x 100 pixels and covers the whole
    // view, so even (110, 55), near the bottom right inside the frame, is red.
    EXPECT_EQ(shown.pixelColor(110, 55), QColor(Qt::red));
    // Smaller: at the top left corner, the rest the window colour.
    field_->setPicture(Filled(10, 10, Qt::green));
    shown = Shown();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(60, 30), field_->view()->palette().color(QPalette::Base));
}

TEST_F(BitmapFieldTest, AnEmptyFieldShowsItsNameAtTheTopLeftInAFrame) {
    field_->setText("Photo");
    const QImage shown = Shown();
    const QColor background = field_->view()->palette().color(QPalette::Base);
    const auto inked = [&](QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shown.pixelColor(x, y) != background) return true;
            }
        }
        return false;
    };
    // Some pixel in the top left area differs from the background, since the name is drawn there.
    EXPECT_TRUE(inked(QRect(1, 1, 50, 25)));
    // The area from x 40 to 118 and y 30 to 58 lies inside the one-pixel frame and below the name,
    // and stays background.
    EXPECT_FALSE(inked(QRect(40, 30, 79, 29)));
    for (QPoint corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 59), QPoint(119, 59)}) {
        EXPECT_EQ(shown.pixelColor(corner), QColor(Qt::black));
    }
    EXPECT_EQ(shown.pixelColor(1, 58), background);
}

TEST_F(BitmapFieldTest, TheFrameIsFourPixelsWideWhileTheFieldHasTheFocus) {
    // The surface must be shown and active for a click to give the view the focus.
    surface_.show();
    surface_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&surface_));
    QTest::mouseClick(field_->view(), Qt::LeftButton, {}, QPoint(60, 30));
    ASSERT_TRUE(field_->view()->hasFocus());
    QImage shown = Shown();
    // The focused frame covers columns 0 to 3 on row 30; column 4 is inside it.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(shown.pixelColor(x, 30), QColor(Qt::black)) << x;
    EXPECT_NE(shown.pixelColor(4, 30), QColor(Qt::black));
    field_->view()->clearFocus();
    shown = Shown();
    EXPECT_EQ(shown.pixelColor(0, 30), QColor(Qt::black));
    EXPECT_NE(shown.pixelColor(1, 30), QColor(Qt::black));
}

TEST_F(BitmapFieldTest, DoubleClickMenuChoosesTheStretchAndPastesFromAFile) {
    surface_.show();
    QTest::mouseDClick(field_->view(), Qt::LeftButton, {}, QPoint(20, 20));
    auto* menu = field_->view()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Items(menu),
              (QStringList{"Stretch to Fit [x]", "Do Not Stretch", "Paste From File..."}));
    Item(menu, "Do Not Stretch")->trigger();
    EXPECT_FALSE(field_->stretch());
    menu->close();
    // Closing a menu made with WA_DeleteOnClose only schedules its deletion. Sending the deferred
    // deletes removes it now, before the next menu is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Built directly rather than by a second double click; the check marks now follow the stretch
    // flag set through the first menu.
    QMenu* again = View()->makeMenu(false);
    EXPECT_EQ(Items(again),
              (QStringList{"Stretch to Fit", "Do Not Stretch [x]", "Paste From File..."}));
    source_.next = Filled(2, 2, Qt::red);
    Item(again, "Paste From File...")->trigger();
    EXPECT_EQ(source_.chosen, 1);
    EXPECT_TRUE(field_->hasPicture());
    Item(again, "Stretch to Fit")->trigger();
    EXPECT_TRUE(field_->stretch());
}

TEST_F(BitmapFieldTest, RightButtonMenuHoldsTheEditCommands) {
    QMenu* empty = View()->makeMenu(true);
    // With a source but no picture and an empty clipboard, only Paste From File and the stretch
    // items are enabled.
    EXPECT_EQ(Items(empty),
              (QStringList{"Cu&t (gray)", "&Copy (gray)", "&Paste (gray)", "Paste From File...",
                           "C&lear (gray)", "-", "Stretch to Fit [x]", "Do Not Stretch"}));
    field_->setPicture(Filled(2, 2, Qt::red));
    field_->setPictureId(9);
    QGuiApplication::clipboard()->setImage(Filled(1, 1, Qt::blue));
    QMenu* full = View()->makeMenu(true);
    EXPECT_EQ(Items(full), (QStringList{"Cu&t", "&Copy", "&Paste", "Paste From File...", "C&lear",
                                        "-", "Stretch to Fit [x]", "Do Not Stretch"}));
    Item(full, "C&lear")->trigger();
    EXPECT_FALSE(field_->hasPicture());
    EXPECT_EQ(field_->pictureId(), 0);

    // Without a source only Copy and the stretch items are offered.
    field_->setPicture(Filled(2, 2, Qt::red));
    field_->setPictureSource(nullptr);
    EXPECT_EQ(Items(View()->makeMenu(true)),
              (QStringList{"Cu&t (gray)", "&Copy", "&Paste (gray)", "Paste From File... (gray)",
                           "C&lear (gray)", "-", "Stretch to Fit [x]", "Do Not Stretch"}));
}

TEST_F(BitmapFieldTest, APictureFileDroppedOnTheFieldIsPasted) {
    QWidget* view = field_->view();
    QMimeData data;
    // The web URL comes first, so the view must pass over it to reach the local file.
    data.setUrls({QUrl("https://example.org/a.png"), QUrl::fromLocalFile("/pictures/cat.jpg")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    source_.next = Filled(3, 2, Qt::green);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_EQ(source_.readPaths, QStringList{"/pictures/cat.jpg"});
    EXPECT_EQ(field_->picture(), source_.next);

    // Text, or a field without a source, takes no drop.
    QMimeData text;
    text.setText("words");
    QDragEnterEvent words(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    // Each enter event is marked refused before it is sent, so an accepted result can only come
    // from the view.
    words.setAccepted(false);
    QCoreApplication::sendEvent(view, &words);
    EXPECT_FALSE(words.isAccepted());
    field_->setPictureSource(nullptr);
    QDragEnterEvent designed(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    designed.setAccepted(false);
    QCoreApplication::sendEvent(view, &designed);
    EXPECT_FALSE(designed.isAccepted());
}

}  // namespace
