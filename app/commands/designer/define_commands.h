// The Define commands that place a control on the active form, and Delete.
//
//   6001 Text       static, left-aligned text        definition and printer definition
//   6002 Edit       edit, left-aligned               definition
//   6003 Check Box  button, automatic check box (3)  definition
//   6008 Bitmap     "Bitmap"                         definition and printer definition
//
// A placed control stands at the surface's top-left corner, 50 x 25, without text; it gets the
// focus (which selects it) and its Styles dialog opens at once; cancelling that dialog removes
// it again. A form holds at most 105 controls and 99 fields (what a layout and a database hold):
// placing one more is refused with "Could not create control".
//
// Delete removes the selected control of a definition; the other controls keep their places and
// their ids.
#pragma once

class DocumentWindow;

inline constexpr int kMaxFormControls = 105;

void PlaceControl(DocumentWindow* window, int command);
void DeleteSelectedControl(DocumentWindow* window);
