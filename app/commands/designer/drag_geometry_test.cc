/*
 * Checks the drag geometry on fixed rectangles. It tries points on both sides of the band's inner
 * and outer edges against the zone they fall in, the cursor of each zone, and how the outline
 * moves or sizes, including the 5-pixel clamp when an edge is pulled past the opposite one.
 */
#include "drag_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(DragGeometryTest, BorderBandIsPartedIntoEightZones) {
    // Inside R is i = {15, 25, 105, 65}, so x 14 is still the left band and x 15 is the middle. x
    // 110 and y 70 lie on R's excluded right and bottom edges and are moves, as is x 9 just
    // outside.
    const SideRect r{10, 20, 110, 70};
    struct Case {
        int x, y;
        DragMode mode;
    };
    const Case cases[] = {
        {10, 40, kDragLeft},        {14, 40, kDragLeft},          {15, 40, kDragMove},
        {10, 20, kDragTopLeft},     {14, 24, kDragTopLeft},       {50, 20, kDragTop},
        {15, 24, kDragTop},         {105, 20, kDragTopRight},     {109, 40, kDragRight},
        {105, 40, kDragRight},      {104, 40, kDragMove},         {109, 69, kDragBottomRight},
        {50, 69, kDragBottom},      {50, 65, kDragBottom},        {10, 65, kDragBottomLeft},
        {110, 40, kDragMove},       {50, 70, kDragMove},          {9, 40, kDragMove},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitZone(r, c.x, c.y), c.mode) << c.x << "," << c.y;
    }
}

TEST(DragGeometryTest, ZonesShowTheirSizingCursors) {
    EXPECT_EQ(ZoneCursor(kDragLeft, Qt::SizeAllCursor), Qt::SizeHorCursor);
    EXPECT_EQ(ZoneCursor(kDragBottomRight, Qt::SizeAllCursor), Qt::SizeFDiagCursor);
    EXPECT_EQ(ZoneCursor(kDragTopRight, Qt::SizeAllCursor), Qt::SizeBDiagCursor);
    EXPECT_EQ(ZoneCursor(kDragBottom, Qt::SizeAllCursor), Qt::SizeVerCursor);
    EXPECT_EQ(ZoneCursor(kDragMove, Qt::SizeAllCursor), Qt::SizeAllCursor);
}

TEST(DragGeometryTest, OutlineFollowsTheMouseAndKeepsFivePixels) {
    // The outline of a control at (10, 20), 100 x 50.
    const SideRect o{8, 18, 112, 72};
    struct Case {
        DragMode mode;
        int x, y;
        SideRect result;
    };
    // The outline is 104 x 54. A move to (3, 4) with anchor (5, 5) gives left 3 - 5 - 2 = -4 and
    // right -4 + 104 = 100. A left drag to 500 stops at 112 - 5 = 107, and a right drag to -50
    // stops at 8 + 5 = 13.
    const Case cases[] = {
        {kDragMove, 3, 4, {-4, -3, 100, 51}},  // anchor (5, 5): may go off the surface
        {kDragLeft, 30, 999, {30, 18, 112, 72}},
        {kDragLeft, 500, 0, {107, 18, 112, 72}},  // stops 5 pixels before the right edge
        {kDragTopLeft, 0, 0, {0, 0, 112, 72}},
        {kDragTop, 0, 100, {8, 67, 112, 72}},
        {kDragTopRight, 150, 10, {8, 10, 150, 72}},
        {kDragRight, -50, 0, {8, 18, 13, 72}},
        {kDragBottomRight, 200, 200, {8, 18, 200, 200}},
        {kDragBottom, 0, 30, {8, 18, 112, 30}},
        {kDragBottomLeft, 50, 90, {50, 18, 112, 90}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DragOutline(o, c.mode, c.x, c.y, 5, 5), c.result) << c.mode;
    }
}

}  // namespace
