/*
 * Replaces a document window's form font with one chosen in the font dialog, which opens on the
 * window's current block, and applies the new font to every control on the window's surface.
 */
#include "font_command.h"

#include <QMainWindow>

#include "app_state.h"
#include "document_window.h"
#include "font_mapping.h"
#include "form_font.h"
#include "form_control.h"
#include "form_surface.h"
#include "prompter.h"

void FontCommand(DocumentWindow* window) {
    if (window == nullptr) return;
    ChildInfo& info = window->info();
    std::optional<QFont> chosen =
        CurrentPrompter().ChooseFont(FontFromBlock(info.fontBlock), appState.frame);
    // A cancelled dialog changes nothing, not even the changed flag.
    if (!chosen) return;
    info.font = CreateFormFont(window, BlockFromFont(*chosen));
    for (FormControl* control : window->surface()->controls()) control->setFormFont(*info.font);
    // The font reaches the file only at the next save.
    info.changed = true;
}
