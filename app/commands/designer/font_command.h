// Font... (1017): the font dialog chooses the form font of the active window; every control of
// the form takes it (SETFONT), and the window's font block keeps it for the next save.
#pragma once

class DocumentWindow;

void FontCommand(DocumentWindow* window);
