/*
 * Maps a point of a control's outer rectangle to the edge or corner it drags, gives each zone its
 * sizing cursor, and moves the drag outline as the mouse goes. HitZone and ZoneCursor read a point
 * against the 5-pixel band. DragOutline works on the outline 2 pixels outside the control, moving
 * it whole or setting only the dragged edges. Sizing is clamped so each dragged edge stays
 * kMinimumOutline from the edge opposite.
 */
#include "drag_geometry.h"

#include <algorithm>

DragMode HitZone(const SideRect& r, int x, int y) {
    // i is R shrunk by the band. For R {10, 20, 110, 70}, i is {15, 25, 105, 65}. A point outside
    // R, or inside i, is a move.
    const SideRect i = r.inflated(-kBorderBand);
    if (!r.contains(x, y) || i.contains(x, y)) return kDragMove;
    // The zones are the eight outer cells of the 3 x 3 grid that i cuts R into. The cells do not
    // overlap, so the order of the table does not change the result.
    const struct {
        SideRect zone;
        DragMode mode;
    } zones[] = {
        {{r.left, i.top, i.left, i.bottom}, kDragLeft},
        {{r.left, r.top, i.left, i.top}, kDragTopLeft},
        {{i.left, r.top, i.right, i.top}, kDragTop},
        {{i.right, r.top, r.right, i.top}, kDragTopRight},
        {{i.right, i.top, r.right, i.bottom}, kDragRight},
        {{i.right, i.bottom, r.right, r.bottom}, kDragBottomRight},
        {{i.left, i.bottom, i.right, r.bottom}, kDragBottom},
        {{r.left, i.bottom, i.left, r.bottom}, kDragBottomLeft},
    };
    for (const auto& z : zones) {
        if (z.zone.contains(x, y)) return z.mode;
    }
    // When i is well formed the eight cells cover the whole band, so a point lands here only when
    // R is so small that the shrunk rectangle turns inside out.
    return kDragMove;
}

Qt::CursorShape ZoneCursor(DragMode mode, Qt::CursorShape moveCursor) {
    switch (mode) {
    case kDragLeft:
    case kDragRight:
        return Qt::SizeHorCursor;
    case kDragTop:
    case kDragBottom:
        return Qt::SizeVerCursor;
    case kDragTopLeft:
    case kDragBottomRight:
        return Qt::SizeFDiagCursor;
    case kDragTopRight:
    case kDragBottomLeft:
        return Qt::SizeBDiagCursor;
    case kDragMove:
        break;
    }
    return moveCursor;
}

// For a move the outline keeps its size, and its top-left is placed so the anchor lies under (x,
// y), less the margin. For sizing, only the dragged edges follow the mouse.
SideRect DragOutline(const SideRect& outline, DragMode mode, int x, int y, int anchorX,
                     int anchorY) {
    SideRect r = outline;
    // Each clamp reads the opposite edge as it stands. A corner sets one edge on each axis, so the
    // order of the two calls does not matter.
    const auto dragLeft = [&] { r.left = std::min(x, r.right - kMinimumOutline); };
    const auto dragTop = [&] { r.top = std::min(y, r.bottom - kMinimumOutline); };
    const auto dragRight = [&] { r.right = std::max(x, r.left + kMinimumOutline); };
    const auto dragBottom = [&] { r.bottom = std::max(y, r.top + kMinimumOutline); };
    switch (mode) {
    case kDragMove: {
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        // With anchor (5, 5) and the mouse at (3, 4): left = 3 - 5 - 2 = -4 and top = -3. Nothing
        // limits these to the surface.
        r.left = x - anchorX - kOutlineMargin;
        r.top = y - anchorY - kOutlineMargin;
        r.right = r.left + width;
        r.bottom = r.top + height;
        break;
    }
    case kDragLeft:
        dragLeft();
        break;
    case kDragTopLeft:
        dragLeft();
        dragTop();
        break;
    case kDragTop:
        dragTop();
        break;
    case kDragTopRight:
        dragTop();
        dragRight();
        break;
    case kDragRight:
        dragRight();
        break;
    case kDragBottomRight:
        dragRight();
        dragBottom();
        break;
    case kDragBottom:
        dragBottom();
        break;
    case kDragBottomLeft:
        dragBottom();
        dragLeft();
        break;
    }
    return r;
}
