// The frame (its handler QVFRAMEWNDPROC): the program's main window ("Quorvane") with the menu
// bar and the MDI client.
//
// Every menu item and accelerator reaches `DispatchCommand` with its command number. The
// enabling rules run as a popup opens; an accelerator first runs the rules of its item's popup
// and issues nothing while the item is grayed. Accelerators are taken before the focus window
// sees the key, so Ctrl+C is Record Clear even in an edit field (the clipboard copy is
// Ctrl+Ins). The status line shows the help text of the menu item under the mouse and is
// cleared when the menu closes. Closing the frame asks every document window first.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "help_window.h"

class MdiClient;
class QMenu;

class FrameWindow : public QMainWindow {
    Q_OBJECT

public:
    FrameWindow();
    ~FrameWindow() override;

    MdiClient* client() const { return client_; }
    // The popup at `position` on the menu bar, File 0 to Help 5.
    QMenu* popup(int position) const { return popups_.at(static_cast<size_t>(position)); }
    // The menu item that issues `command`; null when there is none.
    QAction* menuItem(int command) const;

    void DispatchCommand(int command);
    // An accelerator's command: issued only when its menu item is enabled. True when `command`
    // has an item.
    bool accelerate(int command);

    HelpWindow* helpWindow() const { return help_; }

signals:
    // A command is about to be carried out.
    void commandIssued(int command);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void listDocumentWindows(QMenu* popup);
    void listRecentFiles(QMenu* popup);
    void openRecentFile(int command);
    void activateListedWindow(int command);
    void arrangeIcons();
    void showHelp();

    MdiClient* client_;
    std::vector<QMenu*> popups_;
    QPointer<HelpWindow> help_;
};
