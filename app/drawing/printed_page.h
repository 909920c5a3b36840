// One printed page: a record as the form shows it, drawn through a printer layout.
//
// A printer layout is a second layout of a form's fields with its own places, sizes and labels
// (a ".prn" file beside the definition, or the definition itself when there is none). Its edits,
// check boxes and bitmap fields show what the form's control with the same id shows; its labels
// print their own text. A control whose id names no control of the form prints as if that
// control were empty.
//
// Page and units. One layout unit becomes `scale` device units in both directions, from the
// page's top-left corner (the page rectangle's origin). With A the page's width less 100 units
// and E the layout's extent (the union of its controls' rectangles):
//   - a layout that fits (A / E.width() >= 1) is enlarged by the largest whole factor that fits,
//     A / E.width() truncated;
//   - a wider layout is shrunk so that its right edge stands at A: scale A / E.right();
//   - a layout that would then reach past the page's bottom is made smaller until it ends on
//     the page: by the largest whole factor that fits its bottom edge, or, when not even one
//     unit a unit fits, by page height / E.bottom().
//
// What each control prints, R being its rectangle in layout units:
//   edit     a frame one unit outside R; the text inside R, wrapped at word boundaries,
//            centred vertically; a password field (ES_PASSWORD) an asterisk for each character
//   button   its label in R, centred vertically; left of it a box as wide as the font's average
//            character and as high as the font, its right edge 5 units left of R, its top at
//            R's top; an X through the box when the form's box is checked
//   static   its text in R, centred vertically
//   Bitmap   a frame one unit outside R; the picture stretched into R, or, when the field does
//            not stretch, at its own size (one pixel a layout unit) from R's top-left corner,
//            where it may reach past R
// Texts are drawn in the form font, which scales with the page.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/model/definitions/layout.h"

class QPainter;

// What a form control shows at the moment of printing.
struct ControlShows {
    std::string text;         // an edit's text, as bytes; lines end in CR LF
    uint16_t checkState = 0;  // a check box: 0 unchecked, 1 checked, 2 the third state
    QImage picture;           // a bitmap field's picture; null when it shows none
    bool stretch = true;      // a bitmap field's stretch flag
};

// What the form shows, by control id.
using FormShows = std::map<uint16_t, ControlShows>;

// A rectangle in layout units, its right and bottom edges outside it.
struct LayoutBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    bool operator==(const LayoutBounds&) const = default;
};

// The union of the controls' rectangles (x, y, x + width, y + height); none for no control.
std::optional<LayoutBounds> LayoutExtent(const Layout& layout);

// Device units per layout unit for a layout of `extent` on a page of `page` units (the rule
// above); 0 when nothing can be printed (a page narrower than 100 units, or a layout with nothing
// right of its origin).
double PrintScale(const LayoutBounds& extent, QSize page);

// Draws one page: `layout` filled from `shows`, on `page` (device units) of the painter's
// device. Answers false, drawing nothing, when the layout has no control or PrintScale gives 0.
bool DrawPrintedPage(QPainter& painter, const Layout& layout, const FormShows& shows,
                     const QFont& font, const QRect& page);
