/*
 * Turns a printer layout and the form's current values into painter calls. LayoutExtent unions the
 * controls' rectangles, and PrintScale turns that extent and the page size into one factor.
 * DrawPrintedPage applies the factor as a painter transform and hands each control to a drawer
 * chosen by its class name. The drawers read values through ShownBy, so a control absent from the
 * map draws as an empty one.
 */
#include "printed_page.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/model/definitions/form_fields.h"
#include "base/window_styles.h"
#include "platform/display_text.h"

namespace {

// Room kept free at the page's right edge, in device units.
constexpr int kRightMargin = 100;
// Gap between a check box's box and its label.
constexpr int kBoxGap = 5;

// Returns either a reference into the map or one to a function-local static default, so the result
// stays valid after the call. An unknown id reads as empty text, unchecked, no picture,
// stretching.
const ControlShows& ShownBy(const FormShows& shows, uint16_t controlId) {
    static const ControlShows kEmpty;
    const auto found = shows.find(controlId);
    return found == shows.end() ? kEmpty : found->second;
}

// Each line end becomes a single LF, which drawText takes as one line break.
QString PrintedText(const std::string& bytes) {
    return DisplayText(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// A frame one unit outside `r` on every side, its lines on the units just outside r.
void DrawOuterFrame(QPainter& painter, const QRect& r) {
    // With the cosmetic pen this puts lines on x - 1 and x + width. For R (10, 10, 60, 20) they
    // fall on 9 and 70 across and on 9 and 30 down, leaving R's own pixels untouched.
    painter.drawRect(QRectF(r.x() - 1, r.y() - 1, r.width() + 1, r.height() + 1));
}

void DrawEdit(QPainter& painter, const QRect& r, const LayoutRecord& record,
              const ControlShows& shown) {
    DrawOuterFrame(painter, r);
    // The CR LF conversion happens before the password fill, so each line end in a password counts
    // as one asterisk.
    QString text = PrintedText(shown.text);
    // A password field prints as the form shows it.
    if (record.style & ES_PASSWORD) text.fill('*');
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

void DrawCheckBox(QPainter& painter, const QRect& r, const LayoutRecord& record,
                  const ControlShows& shown) {
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, PrintedText(record.text));
    // Metrics come from the painter's font in layout units, so the scale transform enlarges the
    // box along with the text. With an average width of 6 and R at x 40, the box spans 29 to 35.
    const QFontMetrics metrics = painter.fontMetrics();
    const int width = metrics.averageCharWidth();
    const QRectF box(r.x() - kBoxGap - width, r.y(), width, metrics.height());
    painter.drawRect(box);
    // Any nonzero state draws the X, the third state included.
    if (shown.checkState != 0) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.bottomLeft(), box.topRight());
    }
}

void DrawBitmap(QPainter& painter, const QRect& r, const ControlShows& shown) {
    DrawOuterFrame(painter, r);
    // Without a picture only the frame prints.
    if (shown.picture.isNull()) return;
    if (shown.stretch) {
        // Stretched, the picture is resized into R. Otherwise it is drawn at one pixel a layout
        // unit from R's top-left corner, unclipped.
        painter.drawImage(QRectF(r), shown.picture);
    } else {
        painter.drawImage(QPointF(r.topLeft()), shown.picture);
    }
}

}  // namespace

// The first control seeds the extent, and later ones only widen it. With x, y, w, h of (10, 20,
// 30, 40) and (-5, 70, 10, 5), the result is (-5, 20, 40, 75).
std::optional<LayoutBounds> LayoutExtent(const Layout& layout) {
    std::optional<LayoutBounds> extent;
    for (const LayoutRecord& c : layout.controls) {
        const LayoutBounds r{c.x, c.y, c.x + c.width, c.y + c.height};
        if (!extent) {
            extent = r;
            continue;
        }
        extent->left = std::min(extent->left, r.left);
        extent->top = std::min(extent->top, r.top);
        extent->right = std::max(extent->right, r.right);
        extent->bottom = std::max(extent->bottom, r.bottom);
    }
    return extent;
}

double PrintScale(const LayoutBounds& extent, QSize page) {
    const int room = page.width() - kRightMargin;
    if (room <= 0) return 0;
    const int width = extent.width();
    double scale = 0;
    // room / width is integer division, so 299 / 100 gives 2. When the layout is wider than room
    // the quotient is 0, and the next branch divides by the right edge: 700 / 1000 gives 0.7.
    if (width > 0 && room / width >= 1) {
        scale = room / width;
    } else if (extent.right > 0) {
        // Too wide for the page at one unit a unit: shrunk until its right edge fits.
        scale = double(room) / extent.right;
    } else {
        // No positive width fits and nothing lies right of x 0, so no factor can place the layout.
        return 0;
    }
    // Nothing may fall off the page's bottom.
    if (extent.bottom > 0 && scale * extent.bottom > page.height()) {
        const int whole = page.height() / extent.bottom;
        scale = whole >= 1 ? whole : double(page.height()) / extent.bottom;
    }
    return scale;
}

bool DrawPrintedPage(QPainter& painter, const Layout& layout, const FormShows& shows,
                     const QFont& font, const QRect& page) {
    const std::optional<LayoutBounds> extent = LayoutExtent(layout);
    if (!extent) return false;
    const double scale = PrintScale(*extent, page.size());
    if (scale <= 0) return false;

    // save and restore keep this page's transform, font, pen and brush from reaching later pages
    // drawn with the same painter.
    painter.save();
    painter.translate(page.topLeft());
    painter.scale(scale, scale);
    painter.setFont(font);
    // Width 0 is a cosmetic pen, one device pixel wide at any scale. NoBrush keeps frames and
    // boxes unfilled.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (const LayoutRecord& record : layout.controls) {
        // Controls keep their own coordinates; the extent sets only the scale. A control at
        // negative x therefore lands left of the page origin.
        const QRect r(record.x, record.y, record.width, record.height);
        const ControlShows& shown = ShownBy(shows, record.controlId);
        // Every button-class control draws as a check box, whatever its style. Classes matching
        // none of the four branches draw nothing.
        if (SameClassName(record.className, kEditClass)) {
            DrawEdit(painter, r, record, shown);
        } else if (SameClassName(record.className, kButtonClass)) {
            DrawCheckBox(painter, r, record, shown);
        } else if (SameClassName(record.className, kStaticClass)) {
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, PrintedText(record.text));
        } else if (SameClassName(record.className, kBitmapClass)) {
            DrawBitmap(painter, r, shown);
        }
    }
    painter.restore();
    return true;
}
