// The one place where the program asks the user something: message boxes, file dialogs, the font
// dialog and the program's own modal dialogs all go through the current `Prompter`.
//
// The program runs with a `QtPrompter` (qt_prompter.h); tests install a `ScriptedPrompter`
// (scripted_prompter.h), which records every question and answers from a script, so that no test
// ever blocks on a modal window. `SetPrompter` replaces the current one; the caller keeps
// ownership, and null brings back the Qt prompter.
#pragma once

#include <QFont>
#include <optional>
#include <string>

class QDialog;
class QWidget;

enum class BoxIcon { None, Error, Warning, Information, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
// The numbers of the buttons as the message-box call answers them.
enum class BoxAnswer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    // Index of the default button among `buttons`, 0 the first.
    int defaultButton = 0;

    bool operator==(const MessageBoxRequest&) const = default;
};

// The buttons of a box in the order they stand, and the default one.
BoxAnswer DefaultAnswer(const MessageBoxRequest& box);

struct FileRequest {
    // Save: the path must exist and an existing file is only taken after asking. Open: path and
    // file must exist.
    bool save = false;
    // What the file-name field starts with, for instance "*.qv".
    std::string initialText;
    std::string directory;
    // Save: false when the caller asks itself before it replaces anything.
    bool confirmOverwrite = true;

    bool operator==(const FileRequest&) const = default;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    virtual BoxAnswer ShowBox(const MessageBoxRequest& box, QWidget* owner) = 0;
    // The full path chosen, or nothing on Cancel.
    virtual std::optional<std::string> ChooseFile(const FileRequest& request, QWidget* owner) = 0;
    // The font chosen, or nothing on Cancel.
    virtual std::optional<QFont> ChooseFont(const QFont& initial, QWidget* owner) = 0;
    // Runs one of the program's own dialogs modally; answers its result code.
    virtual int RunDialog(QDialog& dialog) = 0;
};

Prompter& CurrentPrompter();
void SetPrompter(Prompter* prompter);
