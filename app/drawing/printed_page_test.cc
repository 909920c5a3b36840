/*
 * Checks PrintScale against a table of extents and pages, and LayoutExtent on a few controls.
 * Checks DrawPrintedPage by rendering onto a white 400 by 400 image and counting dark pixels where
 * each control's text, frame, box or picture should fall. Most drawing tests wrap their controls
 * in FramedLayout, which fixes the extent at 100 by 60 units and so the factor at kScale.
 * Positions are then checked as layout units times 3, inset by a pixel so that frame lines stay
 * out of interior counts.
 */
#include "printed_page.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "app/model/definitions/form_fields.h"
#include "base/window_styles.h"
#include "platform/test_application.h"

namespace {

// Pages are drawn into an image at 96 dots per inch, 400 units wide: a layout 100 units wide is
// enlarged three times ((400 - 100) / 100).
constexpr int kDotsPerMetre = 3780;  // 96 dpi
constexpr int kPageWidth = 400;
constexpr int kPageHeight = 400;
// At 3, 60 units high becomes 180, within the 400-unit page, so the bottom limit never lowers this
// factor for a framed layout.
constexpr int kScale = 3;

LayoutRecord Control(const char* className, const char* text, int x, int y, int width,
                     int height, uint16_t id) {
    // The class name passed here selects the drawer in DrawPrintedPage.
    LayoutRecord record = MakeLayoutRecord(className, text);
    record.style = WS_CHILD | WS_VISIBLE;
    record.x = int16_t(x);
    record.y = int16_t(y);
    record.width = int16_t(width);
    record.height = int16_t(height);
    record.controlId = id;
    return record;
}

// The layout's extent is (0, 0) .. (100, 60) wherever its controls are, through a label in the
// top-left corner and one in the bottom-right corner.
Layout FramedLayout(std::vector<LayoutRecord> controls) {
    Layout layout;
    // Both corner labels have empty text, so they draw nothing but still fix the extent at (0,
    // 0)..(100, 60). No test gives their ids any shows.
    layout.controls.push_back(Control("static", "", 0, 0, 1, 1, 65535));
    layout.controls.push_back(Control("static", "", 99, 59, 1, 1, 65534));
    for (LayoutRecord& record : controls) layout.controls.push_back(std::move(record));
    return layout;
}

QFont TestFont() {
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    return font;
}

bool Dark(QRgb pixel) { return qGray(pixel) < 128; }

class PrintedPageTest : public ::testing::Test {
protected:
    QImage Draw(const Layout& layout, const FormShows& shows) {
        // Page units equal image pixels, because page.rect() is passed as the page.
        QImage page(kPageWidth, kPageHeight, QImage::Format_RGB32);
        // The check-box test sets the same resolution on its probe image, so font metrics measured
        // there match those on the page.
        page.setDotsPerMeterX(kDotsPerMetre);
        page.setDotsPerMeterY(kDotsPerMetre);
        page.fill(Qt::white);
        QPainter painter(&page);
        // drawn_ keeps the result for tests that assert drawing took place or was refused.
        drawn_ = DrawPrintedPage(painter, layout, shows, TestFont(), page.rect());
        return page;
    }

    // Dark pixels inside `r` (page units).
    static int DarkIn(const QImage& page, const QRect& r) {
        int dark = 0;
        // QRect reports bottom() and right() inclusive, so these loops count exactly the
        // rectangle's pixels.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) dark += Dark(page.pixel(x, y)) ? 1 : 0;
        }
        return dark;
    }

    // A QApplication must exist before fonts are measured or text is drawn.
    QApplication& app_ = TestApplication();
    bool drawn_ = false;
};

TEST(PrintScale, NarrowLayoutsGrowByWholeFactorsWideOnesShrinkAndNoneFallsOffThePage) {
    struct Case {
        LayoutBounds extent;
        QSize page;
        double scale;
    };
    // Each row gives the extent as left, top, right, bottom, then the page size and the expected
    // factor. The -50 row shows that the width counts even when the right edge is 0.
    const Case cases[] = {
        {{0, 0, 100, 50}, {400, 1000}, 3},            // (400 - 100) / 100
        {{0, 0, 100, 50}, {399, 1000}, 2},            // 299 / 100, truncated
        {{50, 0, 150, 50}, {400, 1000}, 3},           // the extent's width counts
        {{0, 0, 300, 50}, {400, 1000}, 1},            // just fits
        {{0, 0, 1000, 50}, {800, 1000}, 0.7},         // too wide: right edge at 700
        {{100, 0, 1100, 50}, {800, 1000}, 700.0 / 1100},
        {{0, 0, 100, 50}, {100, 1000}, 0},            // no room at all
        {{-50, 0, 0, 50}, {800, 1000}, 14},           // (800 - 100) / 50
        {{0, 0, 100, 400}, {800, 1000}, 2},           // 7 would reach 2800 down: 1000 / 400
        {{0, 0, 100, 400}, {800, 1200}, 3},           // 1200 fits 3 exactly
        {{0, 0, 100, 2000}, {800, 1000}, 0.5},        // taller than the page: shrunk to it
        {{0, 0, 1000, 2000}, {800, 1000}, 0.5},       // too wide and too tall
    };
    for (const Case& c : cases) {
        // EXPECT_DOUBLE_EQ absorbs rounding in fractional factors such as 700.0 / 1100.
        EXPECT_DOUBLE_EQ(PrintScale(c.extent, c.page), c.scale)
            << c.extent.left << ".." << c.extent.right << " x " << c.extent.bottom << " on "
            << c.page.width() << " x " << c.page.height();
    }
}

TEST(PrintScale, ExtentIsTheUnionOfTheControls) {
    Layout layout;
    EXPECT_FALSE(LayoutExtent(layout));
    layout.controls.push_back(Control("edit", "", 10, 20, 30, 40, 100));
    layout.controls.push_back(Control("static", "", -5, 70, 10, 5, 65535));
    // The union runs from the second control's x of -5 and the first's y of 20, out to 10 + 30 =
    // 40 across and 70 + 5 = 75 down.
    EXPECT_EQ(LayoutExtent(layout), (LayoutBounds{-5, 20, 40, 75}));
}

TEST_F(PrintedPageTest, EditPrintsTheFormsTextInsideItsScaledFrame) {
    const Layout layout = FramedLayout({Control("edit", "Name", 10, 10, 60, 20, 100)});
    FormShows shows;
    shows[100].text = "MMMM";
    const QImage page = Draw(layout, shows);
    ASSERT_TRUE(drawn_);
    // The interior, 31..208 across and 31..88 down, skips one pixel on each side, so only text can
    // darken it.
    const QRect inside(10 * kScale + 1, 10 * kScale + 1, 60 * kScale - 2, 20 * kScale - 2);
    EXPECT_GT(DarkIn(page, inside), 50);
    // The frame stands one unit outside the box: its left line at x = 9 units.
    EXPECT_TRUE(Dark(page.pixel(9 * kScale, 20 * kScale)));
    EXPECT_TRUE(Dark(page.pixel(20 * kScale, 9 * kScale)));
    // Nothing but the frame between the box and the rest of the page.
    EXPECT_EQ(DarkIn(page, QRect(0, 35 * kScale, kPageWidth, 10 * kScale)), 0);
    // The label text "Name" of the layout is not printed, only the form's text.
    shows[100].text.clear();
    // The same layout is redrawn with only the form's text changed.
    EXPECT_EQ(DarkIn(Draw(layout, shows), inside), 0);
}

TEST_F(PrintedPageTest, PasswordFieldPrintsAsterisksAsTheFormShowsIt) {
    LayoutRecord secret = Control("edit", "PIN", 10, 10, 60, 20, 100);
    secret.style |= ES_PASSWORD;
    FormShows shows;
    shows[100].text = "||||";
    // With "||||" behind ES_PASSWORD, the page must match an unmasked edit showing "****" pixel
    // for pixel. It must also differ from the bars drawn plain.
    const QImage masked = Draw(FramedLayout({secret}), shows);
    const QImage clear = Draw(FramedLayout({Control("edit", "PIN", 10, 10, 60, 20, 100)}), shows);
    shows[100].text = "****";
    const QImage asterisks = Draw(FramedLayout({Control("edit", "PIN", 10, 10, 60, 20, 100)}),
                                  shows);
    EXPECT_EQ(masked, asterisks);
    EXPECT_NE(masked, clear);
}

TEST_F(PrintedPageTest, LabelPrintsItsOwnText) {
    const Layout layout = FramedLayout({Control("static", "Phone", 10, 10, 60, 20, 65000)});
    const QImage page = Draw(layout, {});
    // More than 20 dark pixels stands for "Phone" drawn. The label's id 65000 has no entry in the
    // empty shows, so only its own text can appear.
    EXPECT_GT(DarkIn(page, QRect(10 * kScale, 10 * kScale, 60 * kScale, 20 * kScale)), 20);
    // A label has no frame.
    EXPECT_FALSE(Dark(page.pixel(9 * kScale, 20 * kScale)));
}

TEST_F(PrintedPageTest, CheckBoxPrintsABoxLeftOfItsLabelWithAnXWhenChecked) {
    const Layout layout = FramedLayout({Control("button", "Member", 40, 20, 50, 20, 101)});
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(kDotsPerMetre);
    probe.setDotsPerMeterY(kDotsPerMetre);
    // Metrics come from a 1-pixel probe at the page's resolution, matching what the painter
    // measures before the factor of 3 applies.
    const QFontMetrics onPage(TestFont(), &probe);
    const int width = onPage.averageCharWidth();
    const int height = onPage.height();
    // The box: right edge 5 units left of the control, top at its top.
    const QPoint centre((40 - 5 - width / 2.0) * kScale, (20 + height / 2.0) * kScale);
    // A 5 by 5 square around the centre stays clear of the box's edges, so only the X can darken
    // it.
    const QRect middle(centre - QPoint(2, 2), QSize(5, 5));

    FormShows shows;
    shows[101].checkState = 0;
    QImage page = Draw(layout, shows);
    EXPECT_EQ(DarkIn(page, middle), 0) << "unchecked: an empty box";
    // The right edge lies at layout 35, device 105, and the top edge at device y 60.
    EXPECT_TRUE(Dark(page.pixel((40 - 5) * kScale, centre.y()))) << "the box's right edge";
    EXPECT_TRUE(Dark(page.pixel(centre.x(), 20 * kScale))) << "the box's top edge";
    EXPECT_GT(DarkIn(page, QRect(40 * kScale, 20 * kScale, 50 * kScale, 20 * kScale)), 20)
        << "the label";

    shows[101].checkState = 1;
    page = Draw(layout, shows);
    // State 1 adds the two diagonals, which cross at the box's centre.
    EXPECT_GT(DarkIn(page, middle), 0) << "checked: the X crosses the box's middle";
}

TEST_F(PrintedPageTest, StretchedPictureFillsTheBoxCornerToCorner) {
    const Layout layout = FramedLayout({Control("Bitmap", "Photo", 20, 10, 40, 30, 102)});
    // Four distinct corner colours identify each quadrant of the stretched picture on the page.
    QImage picture(2, 2, QImage::Format_RGB888);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::green);
    picture.setPixelColor(0, 1, Qt::blue);
    picture.setPixelColor(1, 1, Qt::yellow);
    FormShows shows;
    shows[102].picture = picture;
    shows[102].stretch = true;
    const QImage page = Draw(layout, shows);
    // R spans device 60..179 across and 30..119 down. One pixel is dropped on each side, so the
    // sampled corners come from the picture, not the frame.
    const int left = 20 * kScale + 1, right = 60 * kScale - 2;
    const int top = 10 * kScale + 1, bottom = 40 * kScale - 2;
    EXPECT_EQ(page.pixelColor(left, top), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(right, top), QColor(Qt::green));
    EXPECT_EQ(page.pixelColor(left, bottom), QColor(Qt::blue));
    EXPECT_EQ(page.pixelColor(right, bottom), QColor(Qt::yellow));
    // The frame's left line lies at layout 19, device 57, checked at mid-height, device 75.
    EXPECT_TRUE(Dark(page.pixel(19 * kScale, 25 * kScale))) << "the frame outside the box";
}

TEST_F(PrintedPageTest, UnstretchedPictureKeepsItsOwnSizeFromTheBoxCorner) {
    const Layout layout = FramedLayout({Control("Bitmap", "Photo", 20, 10, 40, 30, 102)});
    // At one pixel a layout unit, 10 by 50 pixels covers x 20..30 and y 10..60, reaching 20 units
    // below R's bottom at 40.
    QImage picture(10, 50, QImage::Format_RGB888);
    picture.fill(Qt::red);
    FormShows shows;
    shows[102].picture = picture;
    shows[102].stretch = false;
    const QImage page = Draw(layout, shows);
    // One pixel a layout unit: 10 units wide, reaching 50 units down, past the box's bottom.
    EXPECT_EQ(page.pixelColor(25 * kScale, 20 * kScale), QColor(Qt::red));
    // Device 89 is the last column before x 30 units, and 165 lies past R's bottom at device 120.
    // Device 91 across and 181 down fall outside the picture.
    EXPECT_EQ(page.pixelColor(30 * kScale - 1, 55 * kScale), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(30 * kScale + 1, 20 * kScale), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(25 * kScale, 60 * kScale + 1), QColor(Qt::white));
}

TEST_F(PrintedPageTest, FieldWithoutPictureOrUnknownIdPrintsAnEmptyFrame) {
    const Layout layout = FramedLayout({Control("Bitmap", "Photo", 20, 10, 40, 30, 102),
                                        Control("edit", "Gone", 20, 45, 40, 10, 177)});
    // With empty shows, the bitmap has no picture and id 177 is absent, so both controls draw from
    // ShownBy's empty default.
    const QImage page = Draw(layout, {});
    ASSERT_TRUE(drawn_);
    EXPECT_EQ(DarkIn(page, QRect(20 * kScale + 1, 10 * kScale + 1, 40 * kScale - 2,
                                 30 * kScale - 2)),
              0);
    EXPECT_EQ(DarkIn(page, QRect(20 * kScale + 1, 45 * kScale + 1, 40 * kScale - 2,
                                 10 * kScale - 2)),
              0);
    // The edit frame's left line lies at layout 19, device 57, checked midway down its 45..55
    // span.
    EXPECT_TRUE(Dark(page.pixel(19 * kScale, 50 * kScale))) << "the edit's frame";
}

TEST_F(PrintedPageTest, TooWideLayoutIsShrunkOntoThePage) {
    // 1000 units wide on a 400-unit page: shrunk to 300 / 1000.
    Layout layout;
    layout.controls.push_back(Control("edit", "", 0, 0, 1000, 100, 100));
    FormShows shows;
    // Forty-five capitals leave enough ink to count after shrinking.
    shows[100].text = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
    // Room of 400 - 100 = 300 is below the width of 1000, so the factor is 300 / 1000 = 0.3. At
    // that factor the 100 units of height become 30, well inside the page.
    const QImage page = Draw(layout, shows);
    ASSERT_TRUE(drawn_);
    int inked = 0;
    // Row 15 runs through the middle of the 30-pixel edit. Any non-white pixel counts here, since
    // shrunk text may stay lighter than Dark's threshold.
    for (int x = 1; x < 299; ++x) inked += page.pixelColor(x, 15) != QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(inked, 20) << "the text, shrunk";
    EXPECT_TRUE(Dark(page.pixel(300, 15))) << "the frame's right line at 1000 * 0.3";
    // The frame's right line lies at 1000 * 0.3 = 300, so from 302 rightward the page must be
    // blank.
    EXPECT_EQ(DarkIn(page, QRect(302, 0, kPageWidth - 302, kPageHeight)), 0);
}

TEST_F(PrintedPageTest, LayoutWithoutControlsDrawsNothing) {
    // Without controls LayoutExtent has no value, so DrawPrintedPage returns false before touching
    // the painter.
    const QImage page = Draw(Layout{}, {});
    EXPECT_FALSE(drawn_);
    EXPECT_EQ(DarkIn(page, page.rect()), 0);
}

}  // namespace
