// The enabling rules of the menus, applied to a popup as it opens (and to the Record popup
// before an accelerator issues its command). They go by command number, so the File rules also
// reach the items of File's two submenus.
//
// `position` is the popup's place on the menu bar, File 0 to Help 5. A maximized document
// window puts its window controls in the menu bar's corner, not in front of File, so the
// positions stay the same then.
#pragma once

class FormControl;
class QMenu;

void UpdateMenuState(QMenu* popup, int position);

// Enables or grays every item of `popup` and its submenus that issues `command`.
void EnableMenuItem(QMenu* popup, int command, bool enable);

// The form control that has the keyboard focus (through its view), if any.
FormControl* FocusControl();
