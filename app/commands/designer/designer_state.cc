/*
 * Defines the single program-wide designer state that designer_state.h declares extern.
 */
#include "designer_state.h"

DesignerState designerState;
