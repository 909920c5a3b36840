// The geometry of moving and sizing a design control with the mouse.
//
// A control's outer rectangle R has a 5-pixel band along its inside edges, parted into eight
// zones; pressing in a zone drags that edge or corner, pressing anywhere else moves the control.
// While the mouse is dragged, an outline 2 pixels outside the control follows it; it never gets
// narrower or lower than 5 pixels, so a control ends at least 1 pixel wide and high. Positions
// are not limited to the surface: a control can end with negative coordinates.
//
// Rectangles hold their right and bottom edges just outside: a point on them does not belong.
#pragma once

#include <Qt>

struct SideRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    SideRect inflated(int d) const { return {left - d, top - d, right + d, bottom + d}; }
    bool operator==(const SideRect&) const = default;
};

// `dragMode`: what a press in a zone drags.
enum DragMode {
    kDragMove = 0,
    kDragLeft = 1,
    kDragTopLeft = 2,
    kDragTop = 3,
    kDragTopRight = 4,
    kDragRight = 5,
    kDragBottomRight = 6,
    kDragBottom = 7,
    kDragBottomLeft = 8,
};

inline constexpr int kBorderBand = 5;
inline constexpr int kOutlineMargin = 2;
inline constexpr int kMinimumOutline = 5;

// The zone of point (x, y) of a control whose outer rectangle is `outer`: one of the eight in its
// border band, tested left edge, top-left, top, top-right, right, bottom-right, bottom, then
// bottom-left; kDragMove anywhere else.
DragMode HitZone(const SideRect& outer, int x, int y);

// The cursor of a zone; `moveCursor` for kDragMove.
Qt::CursorShape ZoneCursor(DragMode mode, Qt::CursorShape moveCursor);

// The outline after the mouse moved to (x, y) of the surface; (anchorX, anchorY) is where the
// button went down, in the control's own coordinates.
SideRect DragOutline(const SideRect& outline, DragMode mode, int x, int y, int anchorX,
                     int anchorY);
