// The prompter of tests: every question is recorded, and answered from a script given in advance.
//
// Message boxes take the next scripted answer, or their default button when none is left. File
// dialogs take the next scripted file name (nothing: Cancel), or Cancel when none is left; fonts
// likewise. The program's own dialogs are shown without a modal loop and handed to the next
// scripted step, which works them as a user would (fills in fields, clicks buttons); a dialog
// still open after its step, or one without a step, is cancelled. While installed it is the
// current prompter.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "prompter.h"

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void AnswerNextBox(BoxAnswer answer) { answers_.push_back(answer); }
    void ChooseNextFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }
    void ChooseNextFont(std::optional<QFont> font) { fonts_.push_back(std::move(font)); }
    void WorkNextDialog(std::function<void(QDialog&)> step) { steps_.push_back(std::move(step)); }

    // Everything asked so far, in order.
    const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }
    const std::vector<FileRequest>& fileRequests() const { return fileRequests_; }
    int fontRequests() const { return fontRequests_; }
    // Object names of the dialogs run, in order.
    const std::vector<std::string>& dialogs() const { return dialogs_; }
    // Dialogs that their step left open.
    int dialogsLeftOpen() const { return dialogsLeftOpen_; }
    // Scripted answers not yet used.
    bool scriptUsedUp() const;
    void ClearRecords();

    BoxAnswer ShowBox(const MessageBoxRequest& box, QWidget* owner) override;
    std::optional<std::string> ChooseFile(const FileRequest& request, QWidget* owner) override;
    std::optional<QFont> ChooseFont(const QFont& initial, QWidget* owner) override;
    int RunDialog(QDialog& dialog) override;

private:
    std::deque<BoxAnswer> answers_;
    std::deque<std::optional<std::string>> files_;
    std::deque<std::optional<QFont>> fonts_;
    std::deque<std::function<void(QDialog&)>> steps_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<FileRequest> fileRequests_;
    int fontRequests_ = 0;
    std::vector<std::string> dialogs_;
    int dialogsLeftOpen_ = 0;
};
