// The program's state shared by every window: the frame and its MDI client, the active document
// window, the file chosen last, the status line's text. One instance for the process; the frame
// fills it in when it is made and clears it when it goes.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

class DocumentWindow;
class MdiClient;
class QMainWindow;
class QWidget;

struct AppState {
    QPointer<QMainWindow> frame;
    QPointer<MdiClient> mdiClient;
    QPointer<DocumentWindow> activeDocument;
    // The form surface of the active document window when that is a database window: Tab moves
    // between its fields.
    QPointer<QWidget> dialogTarget;
    // The import or export dialog while one is open.
    QPointer<QWidget> modelessDialog;
    int appBusy = 0;
    // The number of the text in the status line; 0 shows an empty line, or `statusMessage`.
    int statusTextId = 0;
    // A text made for the occasion, shown while `statusTextId` is 0.
    std::string statusMessage;
    // The file chosen in the last file dialog, and its name without the directory.
    std::string lastFileName;
    std::string lastFileTitle;
    // Carries out one command; set by the frame.
    std::function<void(int)> dispatchCommand;
};

extern AppState appState;

// Queues `command` for the frame, to be carried out when the current work is done.
void PostCommand(int command);

// Shows text number `number` in the status line (0 clears it) and repaints the line at once.
void SetStatusText(int number);
// Shows `text` in the status line in the same way.
void SetStatusMessage(const std::string& text);

// Asks for a file with the program's shared set-up (no filter list, the initial text in the name
// field), in the folder of the file chosen last or, the first time, the current directory. On a
// choice `lastFileName` and `lastFileTitle` take it and the answer is true; on Cancel they stay as
// they were. Without `confirmOverwrite` a save takes an existing file without asking: the caller
// asks.
bool ChooseFileName(bool save, const std::string& initialText, bool confirmOverwrite = true);
