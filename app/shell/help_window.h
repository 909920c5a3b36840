// Help (5001): the program's help page, shipped in its resources, opened at its index. Esc and
// Ctrl+W close it.
#pragma once

#include <QTextBrowser>

class HelpWindow : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* frame);

    // Shows the window at the index of the page.
    void showIndex();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
