// About... (5002): the product's name, icon and credits, with an OK button.
#pragma once

#include "platform/item_dialog.h"

// The dialog procedure ABOUTDLGPROC.
class AboutDialog : public ItemDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* frame);
};
