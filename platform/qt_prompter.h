// The prompter of the running program: QMessageBox, QFileDialog, QFontDialog and QDialog::exec.
#pragma once

#include "prompter.h"

class QtPrompter : public Prompter {
public:
    BoxAnswer ShowBox(const MessageBoxRequest& box, QWidget* owner) override;
    std::optional<std::string> ChooseFile(const FileRequest& request, QWidget* owner) override;
    std::optional<QFont> ChooseFont(const QFont& initial, QWidget* owner) override;
    int RunDialog(QDialog& dialog) override;
};
