/*
 * Opens an empty definition window captioned with the Untitled text followed by the definition
 * caption. It marks the window as a new definition and gives it the desktop's default font block,
 * or shows an error and stops when the window cannot be made.
 */
#include "new_definition.h"

#include "app/drawing/font_mapping.h"
#include "app/model/strings/string_table.h"
#include "app/windows/document_window.h"
#include "app/windows/message_boxes.h"

void NewDefinition() {
    const QString caption = QString::fromStdString(StringText(msg::Untitled) +
                                                   StringText(msg::DefinitionCaption));
    DocumentWindow* window = CreateDocumentWindow(caption, std::nullopt);
    if (window == nullptr) {
        ShowError(msg::CantCreateWindow);
        return;
    }
    ChildInfo& info = window->info();
    info.kind = DefinitionWindow;
    info.definitionState = kDefinitionNew;
    info.fontBlock = DesktopDefaultFontBlock();
}
