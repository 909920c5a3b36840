/*
 * Saves and opens form definitions and printer definitions. `SaveCommand` collects a window's
 * controls into a `Layout` with `CollectLayout` and passes it on by window kind to the definition
 * save or the printer definition save. Both saves sort the records; a definition's first save also
 * numbers them, creates the database files and writes the ".qv". Opening goes through
 * `ReadWindowLayout`, which refuses an already-open file or one with more than `kMaxFormControls`
 * controls before `BuildWindowFromLayout` makes the window. Page Setup builds a printer definition
 * window whose `ownerWindow` is the database window, and its Save stores the layout on that owner.
 */
#include "definition_commands.h"

#include "app/commands/designer/define_commands.h"
#include "app/commands/printing/printing_commands.h"
#include "app/model/definitions/database_files.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/mdi_client.h"
#include "app/windows/message_boxes.h"
#include "app/windows/program_settings.h"
#include "platform/display_text.h"
#include "platform/form_control.h"
#include "document_builder.h"

namespace {

constexpr char kDefinitionExtension[] = ".qv";
constexpr char kPrinterExtension[] = ".PRN";
constexpr char kDefinitionPattern[] = "*.qv";

void ShowFileFailure(const LayoutFileStatus& status) {
    ShowMessageText(status.text, msg::Error, kErrorBox);
}

bool WriteWindowLayout(const std::string& target, DocumentWindow* window, Layout* layout) {
    // The window's rectangle goes into the header, so the window reopens at this size and place.
    layout->header.windowRect = window->windowRect();
    const LayoutFileStatus status = WriteLayoutFile(target, *layout);
    if (!status.ok()) ShowFileFailure(status);
    return status.ok();
}

// Asks before the files of an existing database are replaced, naming each; true when there are
// none or the user agrees.
bool MayReplace(const std::vector<std::string>& files) {
    if (files.empty()) return true;
    std::string list;
    // Each file goes on its own line of the message.
    for (const std::string& file : files) list += "\n" + file;
    const BoxStyle question{BoxButtons::YesNo, BoxIcon::Warning, 1};
    return ShowMessageFormatted(msg::ReplaceDatabase, msg::Warning, question, {list}) ==
           BoxAnswer::Yes;
}

void SaveDefinition(DocumentWindow* window, Layout* layout,
                    const std::vector<FormControl*>& controls) {
    ChildInfo& info = window->info();
    // Only a never-saved definition chooses a name, checks for an open file, asks about replacing
    // and creates the database; later saves go straight to writing the file.
    const bool first = info.definitionState == kDefinitionNew;
    // The dialog's own question would name only the definition file, and before ".qv" is added.
    if (first && !ChooseFileName(true, kDefinitionPattern, false)) return;
    appState.lastFileName = ReplaceExtension(appState.lastFileName, kDefinitionExtension);
    const std::string chosen = HostFileName(appState.lastFileName);
    // Two windows must not write one definition file, nor recreate the database of another.
    if (first && IsFileOpen(chosen)) {
        ShowMessageFormatted(msg::AlreadyOpen, msg::Warning, kWarningBox, {chosen});
        return;
    }
    // Numbering comes before the replace question and the creation, so both see the final field
    // ids.
    if (!SortAndNumberControls(window, layout, controls)) return;
    if (first && !MayReplace(FilesReplacedByFirstSave(chosen, *layout))) return;
    if (first) {
        const DatabaseFilesResult created = CreateDatabaseFiles(chosen, *layout);
        // A detailed message, when there is one, comes before the general one, and the definition
        // stays new, so the next save tries again.
        if (!created.ok) {
            if (created.message != 0) ShowMessageText(created.text, msg::Error, kErrorBox);
            ShowMessage(msg::CantCreateDatabase, msg::Error, kErrorBox);
            return;
        }
        info.hasBitmapStore = created.hasBitmapStore;
        // The state turns saved as soon as the database exists, so if writing the definition then
        // fails, the next save does not create the database again.
        info.definitionState = kDefinitionSaved;
    }
    // A saved definition keeps its own file name; only the first save writes to the chosen name
    // and then remembers it.
    const std::string target = info.fileName ? *info.fileName : chosen;
    if (!WriteWindowLayout(target, window, layout)) return;
    if (!info.fileName) info.fileName = target;
    if (first) RememberRecentFile({target, DefinitionWindow});
    ShowMessage(msg::DefinitionSaved, msg::Confirmation, kInformationBox);
    // The changed flag clears only after the file is written; every failure above returns with it
    // still set.
    info.changed = false;
}

// The printer definition file of a database window: its definition file's name with ".PRN".
bool WritePrinterLayoutFile(DocumentWindow* database, Layout* layout) {
    const std::optional<std::string> target = SiblingFileName(database, kPrinterExtension);
    if (!target) {
        ShowMessage(msg::PrinterSetupFileError, msg::Error, kErrorBox);
        return false;
    }
    return WriteWindowLayout(HostFileName(*target), database, layout);
}

void SavePrinterDefinition(DocumentWindow* window, Layout* layout,
                           const std::vector<FormControl*>& controls) {
    // The window Page Setup opens is in state `kPrinterDefinition`, so this only sorts the records
    // and keeps their ids.
    SortAndNumberControls(window, layout, controls);
    DocumentWindow* owner = window->info().ownerWindow;
    if (owner == nullptr) {
        ShowMessage(msg::PrinterSetupFileError, msg::Error, kErrorBox);
        return;
    }
    // Printing takes the layout from here, even when the file cannot be written.
    layout->header.windowRect = owner->windowRect();
    owner->info().printerLayout = std::make_unique<Layout>(*layout);
    if (!WritePrinterLayoutFile(owner, layout)) return;
    ShowMessage(msg::DefinitionSaved, msg::Confirmation, kInformationBox);
    window->info().changed = false;
}

// A database window opens where the user left it last time, when that place is still on view.
void RestoreWindowPlace(DocumentWindow* window) {
    if (window->info().kind != DatabaseWindow || !window->info().fileName) return;
    const std::optional<QRect> place = WindowPlace(*window->info().fileName);
    // A remembered place that does not overlap the client area's visible rectangle is ignored, and
    // the window keeps its default place.
    if (place && appState.mdiClient &&
        place->intersects(appState.mdiClient->viewport()->rect())) {
        window->setGeometry(*place);
    }
}

}  // namespace

bool ReadWindowLayout(const std::string& path, bool checkOpen, Layout* layout,
                      std::string* fullPath) {
    const std::string full = HostFileName(path);
    Layout read;
    LayoutFileStatus status = ReadLayoutFile(full, &read);
    // A file that cannot be opened is reported before the already-open test; other read failures
    // wait until after it, so an open file is named as open rather than unreadable.
    if (status.message == msg::ErrorOpening) {
        ShowFileFailure(status);
        return false;
    }
    if (checkOpen && IsFileOpen(full)) {
        ShowMessageFormatted(msg::AlreadyOpen, msg::Warning, kWarningBox, {full});
        return false;
    }
    // A damaged or hostile file must not make thousands of windows.
    if (status.ok() && read.controls.size() > kMaxFormControls) {
        // A good read with too many controls, such as 500, is turned into an unreadable-file
        // status under the full name.
        status = LayoutFileStatus{msg::CantReadFile, StringText(msg::CantReadFile, {full})};
    }
    if (!status.ok()) {
        ShowFileFailure(status);
        return false;
    }
    *layout = std::move(read);
    *fullPath = full;
    return true;
}

bool CollectLayout(DocumentWindow* window, Layout* layout, std::vector<FormControl*>* controls) {
    // The records follow the surface's control order, which `controls` keeps for
    // `SortAndNumberControls`.
    layout->header.title = TitleFromCaption(TextBytes(window->windowTitle()));
    layout->header.font = window->info().fontBlock;
    layout->controls.clear();
    *controls = window->surface()->controls();
    for (const FormControl* control : *controls) {
        LayoutRecord record = MakeLayoutRecord(control->className(), control->text());
        const QRect g = control->geometry();
        record.style = control->style();
        record.x = static_cast<int16_t>(g.x());
        record.y = static_cast<int16_t>(g.y());
        record.width = static_cast<int16_t>(g.width());
        record.height = static_cast<int16_t>(g.height());
        record.controlId = control->controlId();
        layout->controls.push_back(std::move(record));
    }
    // An empty form yields false, which `SaveCommand` reports as having no data fields.
    return !layout->controls.empty();
}

bool SortAndNumberControls(DocumentWindow* window, Layout* layout,
                           const std::vector<FormControl*>& controls) {
    // A definition that is not new keeps its controls' ids; its records are only put in reading
    // order.
    if (window->info().definitionState != kDefinitionNew) {
        ::SortAndNumberControls(layout, false);
        return true;
    }
    // Each record carries its control's place in `controls` through the sort, which keeps the
    // order of equal positions, so that sorting again and numbering leaves every record where
    // the first sort put it.
    for (size_t k = 0; k < layout->controls.size(); ++k) {
        // Example: controls A at y 40 and B at y 10 get ids 0 and 1; the sort gives records B(1),
        // A(0), so `sorted` becomes B, A, and after numbering B takes the first record's new id.
        layout->controls[k].controlId = static_cast<uint16_t>(k);
    }
    ::SortAndNumberControls(layout, false);
    std::vector<FormControl*> sorted;
    for (const LayoutRecord& record : layout->controls) {
        sorted.push_back(controls[record.controlId]);
    }
    // This sort numbers the records; false means no field was found.
    const bool fields = ::SortAndNumberControls(layout, true);
    if (!fields) {
        ShowMessage(msg::NoDataFields, msg::Error, kErrorBox);
        return false;
    }
    for (size_t k = 0; k < sorted.size(); ++k) {
        sorted[k]->setControlId(layout->controls[k].controlId);
    }
    return true;
}

void SaveCommand(DocumentWindow* window) {
    if (window == nullptr) return;
    Layout layout;
    std::vector<FormControl*> controls;
    if (!CollectLayout(window, &layout, &controls)) {
        ShowMessage(msg::NoDataFields, msg::Error, kErrorBox);
        return;
    }
    // Only definition and printer definition windows save; any other kind collects its layout and
    // stops.
    if (window->info().kind == DefinitionWindow) {
        SaveDefinition(window, &layout, controls);
    } else if (window->info().kind == PrinterDefinitionWindow) {
        SavePrinterDefinition(window, &layout, controls);
    }
}

void OpenDefinitionCommand(int command) {
    if (!ChooseFileName(false, kDefinitionPattern)) return;
    // Open Database makes a database window; Open and Open As make a definition window.
    const WindowKind kind = command == cmd::OpenDatabase ? DatabaseWindow : DefinitionWindow;
    OpenDefinitionFile(appState.lastFileName, kind, command == cmd::OpenAs);
}

DocumentWindow* OpenDefinitionFile(const std::string& path, WindowKind kind, bool openAs) {
    // Any file of the database, whatever its extension, leads to its ".qv".
    appState.lastFileName = ReplaceExtension(path, kDefinitionExtension);
    Layout layout;
    std::string full;
    if (!ReadWindowLayout(appState.lastFileName, true, &layout, &full)) return nullptr;
    DocumentWindow* window = BuildWindowFromLayout(layout, kind, full);
    if (window != nullptr) {
        // The recent-file list gets the real name even for Open As, whose window then forgets it.
        RememberRecentFile({full, kind});
        RestoreWindowPlace(window);
    }
    if (window != nullptr && openAs) {
        // As a new definition, its next save asks for a name and creates a second database.
        window->info().definitionState = kDefinitionNew;
        window->info().fileName.reset();
    }
    return window;
}

void PageSetupCommand(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DatabaseWindow) return;
    if (!LoadPrinterLayout(window)) return;
    // With no printer layout file name, the message and the window get an empty name.
    const std::string file = PrinterLayoutFile(window).value_or(std::string());
    // A damaged or hostile file must not make thousands of design controls.
    if (window->info().printerLayout->controls.size() > kMaxFormControls) {
        ShowMessageFormatted(msg::CantReadFile, msg::Error, kErrorBox, {file});
        return;
    }
    DocumentWindow* printer =
        BuildWindowFromLayout(*window->info().printerLayout, PrinterDefinitionWindow, file);
    if (printer == nullptr) return;
    printer->info().definitionState = kPrinterDefinition;
    // `SavePrinterDefinition` uses this link to give the saved layout to the database window and
    // to write the ".PRN" beside it.
    printer->info().ownerWindow = window;
}
