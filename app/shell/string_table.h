// The program's numbered texts: messages, captions, status-line texts. Every message box and the
// status line take their texts from here by number.
#pragma once

#include <string>

// Messages and captions named where they are used.
namespace msg {

inline constexpr int CantReadFile = 2;             // "Can't read the file '%s'"
inline constexpr int CantWriteFile = 4;            // "Can't write the file %s"
inline constexpr int RecordChanged = 7;            // "%s record has been changed. ..."
inline constexpr int CantDeleteFile = 10;          // "Can't delete the file '%s'"
inline constexpr int ProductName = 18;             // "Quorvane"
inline constexpr int CantCreateWindow = 30;        // "Could not create the MDI window"
inline constexpr int CantCreateControl = 32;       // "Could not create control"
inline constexpr int FieldTextRequired = 33;       // "Field text is required"
inline constexpr int Confirmation = 42;            // " CONFIRMATION "
inline constexpr int Error = 43;                   // " ERROR "
inline constexpr int PrinterSetupFileError = 44;   // "Error creating printer setup file"
inline constexpr int ErrorOpening = 45;            // "Error %d opening %s."
inline constexpr int AlreadyOpen = 46;             // "File: %s already open."
inline constexpr int NoMemory = 47;                // "Could not allocate memory"
inline constexpr int CantSaveLayout = 49;          // "Could not save the layout"
inline constexpr int CantOpenDatabase = 50;        // "Could not open the Database"
inline constexpr int NoMoreMemory = 51;            // "Could not reallocate memory"
inline constexpr int CantCreateDatabase = 52;      // "Could not create the Database files"
inline constexpr int CantDeleteDatabase = 53;      // "Could not delete the Database files"
inline constexpr int NoDataFields = 54;            // "Could not save the layout. No data ..."
inline constexpr int RecordAdded = 61;             // "Record added."
inline constexpr int RecordModified = 62;          // "Record modified."
inline constexpr int RecordDeleted = 63;           // "Record deleted."
inline constexpr int DefinitionSaved = 65;         // "Definition saved successfully."
inline constexpr int PrinterError = 66;            // "Printer error."
inline constexpr int CantChangeFont = 71;          // "Unable to change the font."
inline constexpr int AreYouSure = 73;              // "Are you sure?"
inline constexpr int Warning = 74;                 // " WARNING "
inline constexpr int DefinitionChanged = 75;       // "%s has been changed. ..."
inline constexpr int Reindexing = 76;              // "Reindexing the database..."
inline constexpr int ReindexDone = 77;             // "Reindex successful."
inline constexpr int CantAddRecord = 80;           // "Could not add the record"
inline constexpr int CantModifyRecord = 81;        // "Could not modify the record"
inline constexpr int CantDeleteRecord = 82;        // "Could not delete the record"
inline constexpr int EndOfFile = 83;               // "End of file."
inline constexpr int BeginningOfFile = 84;         // "Beginning of file."
inline constexpr int DiscardChanges = 85;          // "A field has changed. Are you sure ..."
inline constexpr int NoRecordMatches = 86;         // "No stored record matches the form."
inline constexpr int CantModifyPhysical = 87;      // "Can not modify the Physical Index"
inline constexpr int IndexExists = 88;             // "Index already exists"
inline constexpr int NoItemsSelected = 89;         // "No items have been selected"
inline constexpr int IndexDefined = 90;            // "Index successful"
inline constexpr int IndexFailed = 91;             // "Index failed"
inline constexpr int ReindexFailed = 92;           // "Re-Index failed. Exit and restart ..."
inline constexpr int ChangeNotWritten = 231;       // "Could not write the change to the ..."
inline constexpr int ReplaceDatabase = 233;        // "These files of a database exist: ..."
inline constexpr int CantOpenFile = 234;           // "Can't open the file '%s': %s"
inline constexpr int KeyTooLong = 235;             // "The field '%s' is too long for ..."
inline constexpr int RecordTooLong = 236;          // "The record is too long: %d bytes, ..."
inline constexpr int OfferRepair = 8801;           // "The database %s is damaged (%s). ..."
inline constexpr int RepairFailed = 8802;          // "The database could not be repaired: %s"
inline constexpr int Repairing = 8803;             // "Repairing the database..."
inline constexpr int NothingFound = 3020;          // "No record holds \"%s\"."
inline constexpr int CantStoreLayout = 9101;       // "Could not store the layout"
inline constexpr int NothingToPrint = 9102;        // "The printer definition has no ..."
inline constexpr int NoRecordsToPrint = 9103;      // "There are no records to print."
inline constexpr int PreviewAllFirst = 9104;       // "Print %d records, one on each ..."
inline constexpr int PrintingRecords = 9105;       // "Printing the records..."
inline constexpr int CantReadRecords = 9106;       // "Could not read the records"

}  // namespace msg

// Text number `number`; empty for a number that has none.
std::string StringText(int number);
