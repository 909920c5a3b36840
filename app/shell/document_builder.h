// Document windows made from a layout read from a file.
#pragma once

#include <string>

#include "app/model/definitions/layout.h"
#include "app/windows/child_info.h"

class DocumentWindow;

// A window of `kind` showing `layout`, read from the definition file `path` (a full path): a
// definition "<title>(Database Definition)", or a printer definition "<title>(Printer
// Definition)" laid out over the printer page (message "Printer error." when there is none). The
// controls are made in the layout's order, with their rectangles, texts, styles and ids; new
// controls get ids after the highest field id. The window starts unchanged. Null when the window
// cannot be made; database windows are made by data entry.
DocumentWindow* BuildWindowFromLayout(const Layout& layout, WindowKind kind,
                                      const std::string& path);
