/*
 * Answers every Prompter question from queues a test fills in advance, recording each question
 * before it answers. Each queued answer is used once, front first. The constructor installs the
 * object as the current prompter and the destructor puts the Qt one back, so the object must
 * outlive every question the test expects it to answer.
 */
#include "scripted_prompter.h"

#include <QApplication>
#include <QDialog>

ScriptedPrompter::ScriptedPrompter() { SetPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() { SetPrompter(nullptr); }

// Only the four queues count; the records play no part.
bool ScriptedPrompter::scriptUsedUp() const {
    return answers_.empty() && files_.empty() && fonts_.empty() && steps_.empty();
}

// Forgets what was asked; queued answers stay queued.
void ScriptedPrompter::ClearRecords() {
    boxes_.clear();
    fileRequests_.clear();
    fontRequests_ = 0;
    dialogs_.clear();
    dialogsLeftOpen_ = 0;
}

BoxAnswer ScriptedPrompter::ShowBox(const MessageBoxRequest& box, QWidget*) {
    boxes_.push_back(box);
    if (answers_.empty()) return DefaultAnswer(box);
    const BoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPrompter::ChooseFile(const FileRequest& request, QWidget*) {
    fileRequests_.push_back(request);
    // A queued nullopt and an empty queue both answer Cancel; only the queued one uses up an
    // entry.
    if (files_.empty()) return std::nullopt;
    std::optional<std::string> path = std::move(files_.front());
    files_.pop_front();
    return path;
}

std::optional<QFont> ScriptedPrompter::ChooseFont(const QFont&, QWidget*) {
    ++fontRequests_;
    if (fonts_.empty()) return std::nullopt;
    std::optional<QFont> font = std::move(fonts_.front());
    fonts_.pop_front();
    return font;
}

int ScriptedPrompter::RunDialog(QDialog& dialog) {
    dialogs_.push_back(dialog.objectName().toStdString());
    QWidget* previous = QApplication::activeWindow();
    // Starts as Rejected, so a step that closes the dialog without accepting it answers Rejected.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (!steps_.empty()) {
        std::function<void(QDialog&)> step = std::move(steps_.front());
        steps_.pop_front();
        step(dialog);
    }
    // A dialog still visible was not answered by its step; reject closes it, and it is counted.
    if (dialog.isVisible()) {
        ++dialogsLeftOpen_;
        dialog.reject();
    }
    // As after a modal dialog, the window that was active is again, with its focus.
    if (previous != nullptr) previous->activateWindow();
    return dialog.result();
}
