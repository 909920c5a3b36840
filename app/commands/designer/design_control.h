// Design controls: the controls of a form being designed (a definition or a printer
// definition). They take no input as fields; they are selected (by the focus, with a dotted
// rectangle inside), moved and sized with the mouse through their zones (drag_geometry.h),
// nudged a pixel at a time with the arrow keys, and deleted.
//
// Every mouse press and every key on a design control marks the document window changed.
#pragma once

#include <cstdint>
#include <string_view>

class FormControl;
class FormSurface;

// A new design control of `className` on `surface`: at (0, 0), 50 x 25, no text, the window's form
// font, control id the window's `nextControlId` (moved on when `handOutId`). The style is
// high * 65536 + low, with WS_CHILD and WS_VISIBLE added, WS_BORDER and WS_TABSTOP for an edit,
// WS_TABSTOP for a button or "Bitmap". Marks the window changed.
FormControl* CreateDesignControl(FormSurface* surface, std::string_view className, uint16_t high,
                                 uint16_t low, bool handOutId);

// The name of the handler that makes a control a design control.
class QEvent;
bool CONTROLSUBCLASS(FormControl* control, QEvent* event);
