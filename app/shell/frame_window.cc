/*
 * Builds the menu bar from the menu table and sends every menu item, listed window, recent file
 * and accelerator key to DispatchCommand, which hands the command to its handler along with the
 * active document from appState. Popups are partly rebuilt each time they open: their enabling
 * rules run first, then the Window and File popups replace their generated items. Generated items
 * carry an object name, so the next listing can delete them and FindItem passes over them. An
 * application-wide event filter turns accelerator keys into commands before the focus widget sees
 * them. The constructor fills appState, so no command can be dispatched before a frame exists.
 */
#include "frame_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

#include "app/commands/dataentry/database_commands.h"
#include "app/commands/dataentry/indexing.h"
#include "app/commands/dataentry/record_find.h"
#include "app/commands/dataentry/record_menu.h"
#include "app/commands/dataentry/table_view.h"
#include "app/commands/designer/define_commands.h"
#include "app/commands/designer/font_command.h"
#include "app/commands/designer/new_definition.h"
#include "app/commands/designer/styles_dialog.h"
#include "app/commands/designer/title_dialog.h"
#include "app/commands/printing/printing_commands.h"
#include "app/commands/transfer/transfer_dialog.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/mdi_client.h"
#include "app/windows/program_settings.h"
#include "platform/display_text.h"
#include "platform/form_control.h"
#include "platform/prompter.h"
#include "about_dialog.h"
#include "definition_commands.h"
#include "durability_commands.h"
#include "help_window.h"
#include "menu_state.h"
#include "menu_table.h"

namespace {

// Object names that mark the items added on each opening of the Window and File popups, separators
// included.
constexpr char kWindowListItem[] = "windowlist";
constexpr char kRecentFileItem[] = "recentfile";

// A hovered submenu clears the status line (id 0). A plain item shows the help text for the
// command number kept in its data.
void ShowItemHelp(QAction* action) {
    SetStatusText(action->menu() != nullptr ? 0 : StatusTextForCommand(action->data().toInt()));
}

// Recursive: an entry with null text becomes a separator, one with children becomes a submenu
// filled the same way, and any other becomes an action. The action's data holds the command number
// that FindItem and ShowItemHelp read, and triggering it dispatches that command. Every menu level
// gets its own hovered connection.
void AddItems(QMenu* menu, const std::vector<MenuItem>& items, FrameWindow* frame) {
    QObject::connect(menu, &QMenu::hovered, frame, ShowItemHelp);
    for (const MenuItem& item : items) {
        if (item.text == nullptr) {
            menu->addSeparator();
        } else if (!item.items.empty()) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(item.text));
            AddItems(sub, item.items, frame);
        } else {
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            action->setData(item.command);
            // Copied by value so the lambda does not refer to the loop's item after the loop moves
            // on.
            const int command = item.command;
            QObject::connect(action, &QAction::triggered, frame,
                             [frame, command] { frame->DispatchCommand(command); });
        }
    }
}

// Depth-first through submenus, returning the first fixed item whose data equals `command`.
// Generated window and recent-file items are skipped even if their number matches. Returns null
// when nothing matches.
QAction* FindItem(QMenu* menu, int command) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            if (QAction* found = FindItem(action->menu(), command)) return found;
        } else if (action->data().toInt() == command && action->objectName() != kWindowListItem &&
                   action->objectName() != kRecentFileItem) {
            return action;
        }
    }
    return nullptr;
}

// The edit commands go to the control that has the focus in a database window.
void OnFocusControl(void (FormControl::*operation)()) {
    // Does nothing unless the active document is a database window and some control has the focus.
    const DocumentWindow* w = appState.activeDocument;
    if (w == nullptr || w->info().kind != DatabaseWindow) return;
    if (FormControl* control = FocusControl()) (control->*operation)();
}

}  // namespace

// The frame takes four fifths of the available screen, two pixels in from its corner. For example,
// a 1920 by 1040 area gives a 1536 by 832 frame.
FrameWindow::FrameWindow() : client_(new MdiClient(this)) {
    Q_INIT_RESOURCE(quorvane);
    setObjectName("mpframe");
    setWindowTitle(DisplayText(StringText(msg::ProductName)));
    setWindowIcon(QIcon(":/icons/quorvane-64.png"));
    setCentralWidget(client_);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    setGeometry(screen.x() + 2, screen.y() + 2, screen.width() * 4 / 5, screen.height() * 4 / 5);
    // Starts from a fresh state, so a frame built after an earlier one (as a restart is) begins
    // with no active document and no status text.
    appState = AppState{};
    appState.frame = this;
    appState.mdiClient = client_;
    appState.dispatchCommand = [this](int command) { DispatchCommand(command); };
    // The menus must exist before the sync item is looked up below.
    buildMenus();
    // Applying the stored setting at every start means the engine and the bitmap store follow it
    // whatever they were left at, and the check mark then shows the same value.
    ApplySyncSetting();
    QAction* sync = menuItem(cmd::SyncEveryChange);
    sync->setCheckable(true);
    sync->setChecked(SyncEveryChange());
    qApp->installEventFilter(this);
}

// Clearing dispatchCommand means code holding appState cannot call into a frame that is being
// destroyed.
FrameWindow::~FrameWindow() {
    qApp->removeEventFilter(this);
    appState.dispatchCommand = nullptr;
}

// The position indexes popups_ and is passed to UpdateMenuState; it is also how the Window and
// File popups are recognised for their lists.
void FrameWindow::buildMenus() {
    const std::vector<MenuItem>& bar = MenuBar();
    for (size_t position = 0; position < bar.size(); ++position) {
        QMenu* popup = menuBar()->addMenu(QString::fromUtf8(bar[position].text));
        AddItems(popup, bar[position].items, this);
        popups_.push_back(popup);
        connect(popup, &QMenu::aboutToShow, this, [this, popup, position] {
            UpdateMenuState(popup, static_cast<int>(position));
            if (position == kWindowPopup) listDocumentWindows(popup);
            if (position == kFilePopup) listRecentFiles(popup);
        });
        // Removes the help text that hovering left on the status line.
        connect(popup, &QMenu::aboutToHide, this, [] { SetStatusText(0); });
    }
}

QAction* FrameWindow::menuItem(int command) const {
    for (QMenu* popup : popups_) {
        if (QAction* found = FindItem(popup, command)) return found;
    }
    return nullptr;
}

// The Window menu lists the document windows after its own items, the active one checked.
void FrameWindow::listDocumentWindows(QMenu* popup) {
    // Drops the previous listing, its separator included, before adding the current one.
    for (QAction* action : popup->actions()) {
        if (action->objectName() == kWindowListItem) delete action;
    }
    const QList<QMdiSubWindow*> windows = client_->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    popup->addSeparator()->setObjectName(kWindowListItem);
    // Creation order keeps each window's number stable while activation changes. The third window
    // gets FirstDocumentWindow + 2, which activateListedWindow maps back to index 2.
    for (int i = 0; i < windows.size(); ++i) {
        QAction* action =
            popup->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(windows[i]->windowTitle()));
        action->setObjectName(kWindowListItem);
        action->setData(cmd::FirstDocumentWindow + i);
        action->setCheckable(true);
        action->setChecked(windows[i] == client_->currentSubWindow());
        const int command = cmd::FirstDocumentWindow + i;
        connect(action, &QAction::triggered, this, [this, command] { DispatchCommand(command); });
    }
}

// The File menu lists the recent files above Exit, the newest first.
void FrameWindow::listRecentFiles(QMenu* popup) {
    // Each file is inserted just before Exit, so the items keep the order RecentFiles returns. The
    // separator is added last, between the list and Exit.
    for (QAction* action : popup->actions()) {
        if (action->objectName() == kRecentFileItem) delete action;
    }
    const std::vector<RecentFile> files = RecentFiles();
    if (files.empty()) return;
    QAction* exit = FindItem(popup, cmd::Exit);
    for (size_t i = 0; i < files.size(); ++i) {
        const QString kind = files[i].kind == DatabaseWindow ? QStringLiteral("database")
                                                             : QStringLiteral("definition");
        auto* action = new QAction(QStringLiteral("&%1 %2 (%3)")
                                       .arg(i + 1)
                                       .arg(QString::fromStdString(files[i].path), kind),
                                   popup);
        action->setObjectName(kRecentFileItem);
        action->setData(cmd::FirstRecentFile + static_cast<int>(i));
        const int command = cmd::FirstRecentFile + static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, command] { DispatchCommand(command); });
        popup->insertAction(exit, action);
    }
    popup->insertSeparator(exit)->setObjectName(kRecentFileItem);
}

void FrameWindow::openRecentFile(int command) {
    const std::vector<RecentFile> files = RecentFiles();
    // A number from a menu built before the list shrank gives an index past its end and is
    // ignored.
    const size_t index = static_cast<size_t>(command - cmd::FirstRecentFile);
    if (index < files.size()) OpenDefinitionFile(files[index].path, files[index].kind, false);
}

void FrameWindow::activateListedWindow(int command) {
    // Reads the same creation-order list as listDocumentWindows, so the index matches the number
    // shown in the menu.
    const QList<QMdiSubWindow*> windows = client_->subWindowList(QMdiArea::CreationOrder);
    const int index = command - cmd::FirstDocumentWindow;
    if (index >= 0 && index < windows.size()) client_->setActiveSubWindow(windows[index]);
}

// Minimized windows in a row along the bottom of the client, in their order.
void FrameWindow::arrangeIcons() {
    // x advances by each window's width. Two minimized windows 160 wide sit at 0 and 160, their
    // bottoms on the viewport's bottom.
    int x = 0;
    const int bottom = client_->viewport()->height();
    for (QMdiSubWindow* window : client_->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized()) continue;
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

void FrameWindow::showHelp() {
    // The window is built once and reused; help_ is a QPointer, so it reads null again after the
    // window is deleted and a new one is made.
    if (!help_) help_ = new HelpWindow(this);
    help_->showIndex();
}

void FrameWindow::DispatchCommand(int command) {
    // Emitted before the command is carried out, so listeners see it first.
    emit commandIssued(command);
    // Read once here, before any handler can change the active window.
    DocumentWindow* w = appState.activeDocument;
    switch (command) {
    case cmd::New:
        NewDefinition();
        break;
    case cmd::OpenDatabase:
    case cmd::Open:
    case cmd::OpenAs:
        OpenDefinitionCommand(command);
        break;
    case cmd::Save:
        SaveCommand(w);
        break;
    case cmd::DeleteDatabase:
    case cmd::DeleteAllRecords:
        DatabaseFileCommand(w, command);
        break;
    case cmd::RepairDatabase:
        RepairDatabaseCommand(w);
        break;
    case cmd::SyncEveryChange:
        // The toggle returns the new state, and the check mark is set to match it.
        menuItem(command)->setChecked(ToggleSyncEveryChange());
        break;
    case cmd::DefineIndex:
    case cmd::Reindex:
        IndexCommand(w, command);
        break;
    case cmd::Import:
    case cmd::Export:
        TransferCommand(w, command);
        break;
    case cmd::PageSetup:
        PageSetupCommand(w);
        break;
    case cmd::Print:
    case cmd::PrintPreview:
    case cmd::PrintAll:
    case cmd::PrinterSetup:
        PrintingCommand(w, command);
        break;
    case cmd::Exit:
        close();
        break;
    case cmd::Undo:
        OnFocusControl(&FormControl::undo);
        break;
    case cmd::Cut:
        OnFocusControl(&FormControl::cut);
        break;
    case cmd::Copy:
        OnFocusControl(&FormControl::copy);
        break;
    case cmd::Paste:
        OnFocusControl(&FormControl::paste);
        break;
    case cmd::Clear:
        OnFocusControl(&FormControl::clear);
        break;
    case cmd::PasteFromFile:
        OnFocusControl(&FormControl::pasteFromFile);
        break;
    case cmd::SelectAll:
        OnFocusControl(&FormControl::selectAll);
        break;
    case cmd::RecordAdd:
    case cmd::RecordModify:
    case cmd::RecordDelete:
    case cmd::RecordSearch:
    case cmd::RecordNext:
    case cmd::RecordPrevious:
    case cmd::RecordClear:
    case cmd::RecordFirst:
    case cmd::RecordLast:
        RecordCommand(w, command);
        break;
    case cmd::RecordFind:
    case cmd::RecordFindNext:
    case cmd::RecordFindPrevious:
        FindCommand(w, command);
        break;
    case cmd::DefineText:
    case cmd::DefineEdit:
    case cmd::DefineCheckBox:
    case cmd::DefineBitmap:
        PlaceControl(w, command);
        break;
    case cmd::DefineDelete:
        DeleteSelectedControl(w);
        break;
    case cmd::Styles:
        StylesCommand(w);
        break;
    case cmd::Title:
        TitleCommand(w);
        break;
    case cmd::Font:
        FontCommand(w);
        break;
    case cmd::Tile:
        client_->tileDocuments();
        break;
    case cmd::Cascade:
        client_->cascadeDocuments();
        break;
    case cmd::ArrangeIcons:
        arrangeIcons();
        break;
    case cmd::CloseAll:
        if (QueryCloseAll()) DestroyAllDocuments();
        break;
    case cmd::CloseWindow:
        if (w != nullptr) w->close();
        break;
    case cmd::TableView:
        ToggleTableView(w);
        break;
    case cmd::HelpIndex:
        showHelp();
        break;
    case cmd::About: {
        AboutDialog about(this);
        CurrentPrompter().RunDialog(about);
        break;
    }
    default:
        // Numbers in the recent-file range open files. Every other unknown number goes to the
        // window list, which ignores numbers outside its range.
        if (command >= cmd::FirstRecentFile && command < cmd::FirstRecentFile + kMaxRecentFiles) {
            openRecentFile(command);
        } else {
            activateListedWindow(command);
        }
        break;
    }
}

// A popup's rules normally run only when it opens, so they are run here for the popup holding the
// item, so that the enabled state is current before the key acts.
bool FrameWindow::accelerate(int command) {
    QAction* item = menuItem(command);
    if (item == nullptr) return false;
    for (size_t position = 0; position < popups_.size(); ++position) {
        if (FindItem(popups_[position], command) == item) {
            UpdateMenuState(popups_[position], static_cast<int>(position));
        }
    }
    // A grayed item still returns true, so the key is consumed without doing anything.
    if (item->isEnabled()) DispatchCommand(command);
    return true;
}

void FrameWindow::closeEvent(QCloseEvent* event) {
    if (QueryCloseAll()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool FrameWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses aimed at widgets are considered.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Keys for other top-level windows, such as the help window, and any key while a modal dialog
    // is up or the frame is disabled, are left to their widget.
    if (widget->window() != this || !isEnabled() || QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const Accelerator& accelerator : Accelerators()) {
        // Returning true stops the key before the focus widget gets it.
        if (accelerator.keys == pressed) return accelerate(accelerator.command);
    }
    return false;
}
