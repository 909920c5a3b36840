/*
 * Decides which menu items are enabled for the active document window each time a popup is about
 * to open. UpdateMenuState reads appState.activeDocument and picks one rule function by the
 * popup's position on the bar. Each rule enables or grays items by command number through
 * EnableMenuItem, which also walks submenus, so the File rules reach the items inside its Database
 * Definition and Index submenus. The window's ChildInfo (kind, busy, definitionState,
 * selectedControl) decides the outcome, and for Edit so does the focused form control. Nothing
 * here keeps state between calls.
 */
#include "menu_state.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <initializer_list>

#include "app/commands/dataentry/record_menu.h"
#include "app/model/definitions/form_fields.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "platform/form_control.h"
#include "menu_table.h"

namespace {

// Gives every listed command the same state. Each command rescans the whole popup tree.
void Enable(QMenu* popup, std::initializer_list<int> commands, bool enable) {
    for (int command : commands) EnableMenuItem(popup, command, enable);
}

// Paste in a text field depends on this. Null mime data counts as no text.
bool ClipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasText();
}

// With no window, kind is 0 and idle is false, so only Repair and the always group stay enabled. A
// definition window that is not busy gets Save but none of the database items.
void FileRules(QMenu* popup, const DocumentWindow* w) {
    const int kind = w != nullptr ? w->info().kind : 0;
    const bool idle = w != nullptr && !w->info().busy;
    EnableMenuItem(popup, cmd::Save,
                   idle && (kind == DefinitionWindow || kind == PrinterDefinitionWindow));
    Enable(popup,
           {cmd::Export, cmd::PageSetup, cmd::Print, cmd::PrintPreview, cmd::PrintAll,
            cmd::DefineIndex},
           idle && kind == DatabaseWindow);
    // The index dialog still picks the index to browse by; its Define is grayed there.
    Enable(popup, {cmd::DeleteDatabase, cmd::DeleteAllRecords, cmd::Import, cmd::Reindex},
           idle && kind == DatabaseWindow && !IsReadOnlyDatabase(w));
    // Repair closes the window on the database first: not while its import or export runs.
    EnableMenuItem(popup, cmd::RepairDatabase, w == nullptr || !w->info().busy);
    Enable(popup, {cmd::New, cmd::OpenDatabase, cmd::Open, cmd::OpenAs, cmd::PrinterSetup,
                   cmd::SyncEveryChange, cmd::Exit},
           true);
}

// Edit items exist only for a database window that is not busy; otherwise all seven are grayed.
// Paste from file is grayed first, so a text field never offers it.
void EditRules(QMenu* popup, const DocumentWindow* w) {
    const std::initializer_list<int> all = {cmd::Undo,          cmd::Cut,   cmd::Copy, cmd::Paste,
                                            cmd::PasteFromFile, cmd::Clear, cmd::SelectAll};
    if (w == nullptr || w->info().kind != DatabaseWindow || w->info().busy) {
        Enable(popup, all, false);
        return;
    }
    EnableMenuItem(popup, cmd::PasteFromFile, false);
    FormControl* f = FocusControl();
    // In a text field, Cut, Copy and Clear need a non-empty selection, Paste needs text on the
    // clipboard, and Select All is always offered.
    if (f != nullptr && f->isClass(kEditClass)) {
        EnableMenuItem(popup, cmd::Undo, f->canUndo());
        Enable(popup, {cmd::Cut, cmd::Copy, cmd::Clear}, !f->selection().empty());
        EnableMenuItem(popup, cmd::Paste, ClipboardHasText());
        EnableMenuItem(popup, cmd::SelectAll, true);
        return;
    }
    // Any other focus, or none, starts with everything grayed. A bitmap field then reopens Paste
    // from file, and the picture items follow the field's own answers.
    Enable(popup, all, false);
    if (f != nullptr && f->isClass(kBitmapClass)) {
        EnableMenuItem(popup, cmd::PasteFromFile, true);
        Enable(popup, {cmd::Cut, cmd::Copy, cmd::Clear}, f->hasPicture());
        EnableMenuItem(popup, cmd::Paste, f->canPastePicture());
    }
}

// Each record command is decided on its own by RecordCommandOffered for the active window, which
// may be null.
void RecordRules(QMenu* popup, DocumentWindow* w) {
    for (int command : {cmd::RecordAdd, cmd::RecordModify, cmd::RecordDelete, cmd::RecordClear,
                        cmd::RecordSearch, cmd::RecordNext, cmd::RecordPrevious, cmd::RecordFirst,
                        cmd::RecordLast, cmd::RecordFind, cmd::RecordFindNext,
                        cmd::RecordFindPrevious}) {
        EnableMenuItem(popup, command, RecordCommandOffered(w, command));
    }
}

// A definition window that is not busy offers its editing items, and offers the placement items
// only while its state is kDefinitionNew. A printer definition takes only text labels and offers
// Styles when the selected control is a static. Any other window, or none, grays the whole popup.
void DefineRules(QMenu* popup, const DocumentWindow* w) {
    const int kind = w != nullptr ? w->info().kind : 0;
    if (kind == DefinitionWindow && !w->info().busy) {
        Enable(popup, {cmd::DefineText, cmd::Styles, cmd::Title, cmd::Font}, true);
        Enable(popup, {cmd::DefineEdit, cmd::DefineCheckBox, cmd::DefineBitmap, cmd::DefineDelete},
               w->info().definitionState == kDefinitionNew);
    } else if (kind == PrinterDefinitionWindow) {
        EnableMenuItem(popup, cmd::DefineText, true);
        Enable(popup,
               {cmd::DefineEdit, cmd::DefineCheckBox, cmd::DefineBitmap, cmd::DefineDelete,
                cmd::Title, cmd::Font},
               false);
        const FormControl* selected = w->info().selectedControl;
        EnableMenuItem(popup, cmd::Styles, selected != nullptr && selected->isClass(kStaticClass));
    } else {
        Enable(popup,
               {cmd::DefineText, cmd::DefineEdit, cmd::DefineCheckBox, cmd::DefineBitmap,
                cmd::Styles, cmd::DefineDelete, cmd::Title, cmd::Font},
               false);
    }
}

}  // namespace

// Recurses through every submenu instead of stopping at the first match, because a command may sit
// in a nested popup. Items are matched by the int stored in the action's data.
void EnableMenuItem(QMenu* popup, int command, bool enable) {
    for (QAction* action : popup->actions()) {
        if (action->menu() != nullptr) {
            EnableMenuItem(action->menu(), command, enable);
        } else if (action->data().toInt() == command) {
            action->setEnabled(enable);
        }
    }
}

// Walks up from the focused widget through its parents, so focus on a widget inside a FormControl
// still finds the control. Returns null when nothing has focus or no ancestor is a FormControl.
FormControl* FocusControl() {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* control = qobject_cast<FormControl*>(w)) return control;
    }
    return nullptr;
}

void UpdateMenuState(QMenu* popup, int position) {
    DocumentWindow* w = appState.activeDocument;
    switch (position) {
    case kFilePopup:
        FileRules(popup, w);
        break;
    case kEditPopup:
        EditRules(popup, w);
        break;
    case kRecordPopup:
        RecordRules(popup, w);
        break;
    case kDefinePopup:
        DefineRules(popup, w);
        break;
    case kWindowPopup:
        // Arranging and closing windows needs an open document. The table view needs a database
        // window.
        Enable(popup, {cmd::Tile, cmd::Cascade, cmd::ArrangeIcons, cmd::CloseAll, cmd::CloseWindow},
               w != nullptr);
        EnableMenuItem(popup, cmd::TableView, w != nullptr && w->info().kind == DatabaseWindow);
        break;
    // The Help popup (position 5) and any unknown position land here and are left as they are.
    default:
        break;
    }
}
