// The designer's state: one for the program, since one control at a time is selected and
// dragged.
#pragma once

#include <QPointer>

#include "drag_geometry.h"

class FormControl;

struct DesignerState {
    // The selected control's outer rectangle enlarged by 2 pixels, in its surface's coordinates;
    // during a drag the outline being dragged. Empty when no control has the focus.
    SideRect selectionRect;
    DragMode dragMode = kDragMove;
    // Where the left button went down, in the control's coordinates.
    int dragAnchorX = 0;
    int dragAnchorY = 0;
    // The control that holds the mouse from press to release, if any.
    QPointer<FormControl> captured;
    // Set when a Define command has just placed a control and opened its Styles dialog.
    bool newControlPending = false;
};

extern DesignerState designerState;
