// What a document window is and what it owns: one `ChildInfo` per document window, made when the
// window is created and released with it (document_window.h).
#pragma once

#include <QFont>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/model/definitions/font_block.h"
#include "app/model/definitions/layout.h"

class DocumentWindow;
class FormControl;
class FormSurface;
struct IsamDatabase;
struct IsamIndex;

enum WindowKind : int16_t {
    DefinitionWindow = 1,         // "Untitled(Database Definition)" or "<title>(Database Definition)"
    DatabaseWindow = 2,           // "<title>"
    PrinterDefinitionWindow = 3,  // "<title>(Printer Definition)", with scroll bars
};

// `definitionState` values.
inline constexpr int16_t kDefinitionNew = 1;    // never saved, or opened with Open As...
inline constexpr int16_t kDefinitionSaved = 2;  // its database exists
inline constexpr int16_t kPrinterDefinition = 3;

inline constexpr uint16_t kFirstNewControlId = 100;

struct ChildInfo {
    int16_t kind = 0;  // a WindowKind once set; 0 while the window is being made
    int16_t definitionState = 0;
    // The designer's selected control; none when no control has the focus.
    QPointer<FormControl> selectedControl;
    QPointer<FormSurface> formSurface;
    // The open database of a database window, closed when the window goes.
    IsamDatabase* database = nullptr;
    IsamIndex* currentIndex = nullptr;
    // 1: the form holds a new record; 2: it shows a stored record.
    int16_t recordMode = 0;
    // Data entry's count of the database's records (-1: not counted), the place of the current
    // record in the current index (0: not known), and the text the status line shows of them
    // ("12 of 36 - Primary").
    int32_t recordCount = -1;
    int32_t recordNumber = 0;
    std::string recordPlace;
    // Data entry's Find: the text sought, the field slot it is sought in (-1: any field), and
    // the number of records that held it when it was last counted (-1: not counted).
    std::string findText;
    int findField = -1;
    int32_t findMatches = -1;
    // The full path of the window's definition file; none for a definition never saved.
    std::optional<std::string> fileName;
    // A database window's cached printer layout.
    std::unique_ptr<Layout> printerLayout;
    // A printer-definition window's database window.
    QPointer<DocumentWindow> ownerWindow;
    uint16_t nextControlId = 0;
    bool changed = false;
    // Set while the window's import or export dialog is open.
    bool busy = false;
    bool hasBitmapStore = false;
    FontBlock fontBlock;
    // The form font made from `fontBlock`; none: controls show the desktop's font.
    std::optional<QFont> font;
};
