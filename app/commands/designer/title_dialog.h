// Title (6007): dialog 306 " Database Title " edits a definition's title, the part of its
// caption before the first "(". OK makes the caption the title followed by
// "(Database Definition)"; the title reaches the file at the next save.
#pragma once

#include <QPointer>

#include "platform/item_dialog.h"

class DocumentWindow;

// The dialog procedure TITLEDLGPROC.
class TitleDialog : public ItemDialog {
    Q_OBJECT

public:
    explicit TitleDialog(DocumentWindow* window);

protected:
    void command(int id) override;

private:
    QPointer<DocumentWindow> window_;
};

void TitleCommand(DocumentWindow* window);
