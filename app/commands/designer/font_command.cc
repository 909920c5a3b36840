/*
 * Runs Font. The font dialog opens on the window's font block. A chosen font becomes the window's
 * form font, is set on each control now on the surface, and marks the window changed.
 */
#include "font_command.h"

#include <QMainWindow>

#include "app/drawing/font_mapping.h"
#include "app/windows/app_state.h"
#include "app/windows/document_window.h"
#include "app/windows/form_font.h"
#include "app/windows/form_surface.h"
#include "platform/form_control.h"
#include "platform/prompter.h"

void FontCommand(DocumentWindow* window) {
    if (window == nullptr) return;
    ChildInfo& info = window->info();
    std::optional<QFont> chosen =
        CurrentPrompter().ChooseFont(FontFromBlock(info.fontBlock), appState.frame);
    // A cancelled dialog leaves the font, the controls and the changed flag as they were.
    if (!chosen) return;
    info.font = CreateFormFont(window, BlockFromFont(*chosen));
    for (FormControl* control : window->surface()->controls()) control->setFormFont(*info.font);
    // The font reaches the file only at the next save.
    info.changed = true;
}
