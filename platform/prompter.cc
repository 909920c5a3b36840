/*
 * Keeps the process's prompter: the one given to SetPrompter or, while none is set, a QtPrompter
 * made on first use. DefaultAnswer gives the answer of a box's default button.
 */
#include "prompter.h"

#include "qt_prompter.h"

namespace {

Prompter* current = nullptr;

}  // namespace

BoxAnswer DefaultAnswer(const MessageBoxRequest& box) {
    const int d = box.defaultButton;
    switch (box.buttons) {
    case BoxButtons::Ok:
        return BoxAnswer::Ok;
    case BoxButtons::OkCancel:
        // defaultButton counts from 0, so 1 is the second button; any other value answers the
        // first.
        return d == 1 ? BoxAnswer::Cancel : BoxAnswer::Ok;
    case BoxButtons::YesNo:
        return d == 1 ? BoxAnswer::No : BoxAnswer::Yes;
    case BoxButtons::YesNoCancel:
        // Here 2 is the third button, Cancel.
        return d == 2 ? BoxAnswer::Cancel : d == 1 ? BoxAnswer::No : BoxAnswer::Yes;
    }
    return BoxAnswer::Ok;
}

Prompter& CurrentPrompter() {
    static QtPrompter qt;
    // SetPrompter(nullptr) goes back to the Qt prompter.
    return current != nullptr ? *current : qt;
}

void SetPrompter(Prompter* prompter) { current = prompter; }
