// New (1001): a definition window to draw a form in.
#pragma once

// Opens an empty definition "Untitled(Database Definition)", never saved, with the default form
// font block; its controls show the desktop's font until a font is chosen. Shows "Could not
// create the MDI window" when the window cannot be made.
void NewDefinition();
