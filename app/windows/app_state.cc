/*
 * Holds the one shared AppState and the helpers that act on it: queued commands, the status line
 * and the shared file dialog. The helpers reach the frame and the MDI client only through
 * appState's guarded pointers, so none of them does anything visible before the frame has filled
 * those in.
 */
#include "app_state.h"

#include <QMainWindow>
#include <QTimer>
#include <filesystem>

#include "platform/prompter.h"
#include "mdi_client.h"
#include "program_settings.h"

AppState appState;

void PostCommand(int command) {
    if (!appState.frame) return;
    // A zero-delay timer runs the command from the event loop once the current handler returns;
    // with the frame as context, the command is dropped if the frame goes first.
    QTimer::singleShot(0, appState.frame, [command] {
        if (appState.dispatchCommand) appState.dispatchCommand(command);
    });
}

void SetStatusText(int number) {
    // The same text again (an import adds record after record) needs no painting.
    if (appState.statusTextId == number && appState.statusMessage.empty()) return;
    appState.statusTextId = number;
    appState.statusMessage.clear();
    if (appState.mdiClient) appState.mdiClient->repaintStatusLine();
}

void SetStatusMessage(const std::string& text) {
    appState.statusTextId = 0;
    appState.statusMessage = text;
    if (appState.mdiClient) appState.mdiClient->repaintStatusLine();
}

bool ChooseFileName(bool save, const std::string& initialText, bool confirmOverwrite) {
    std::error_code error;
    FileRequest request;
    request.save = save;
    request.initialText = initialText;
    request.confirmOverwrite = confirmOverwrite;
    request.directory = LastFolder();
    if (request.directory.empty()) request.directory = std::filesystem::current_path(error).string();
    std::optional<std::string> chosen = CurrentPrompter().ChooseFile(request, appState.frame);
    if (!chosen) return false;
    RememberFolderOf(*chosen);
    appState.lastFileName = *chosen;
    appState.lastFileTitle = std::filesystem::path(*chosen).filename().string();
    return true;
}
