// Command numbers: the numbers of the menu items, which the accelerators issue too.
#pragma once

namespace cmd {

inline constexpr int New = 1001;
inline constexpr int OpenDatabase = 1002;
inline constexpr int DeleteDatabase = 1003;
inline constexpr int Reindex = 1004;
inline constexpr int Print = 1005;
inline constexpr int Exit = 1006;
inline constexpr int PrinterSetup = 1008;
inline constexpr int Open = 1010;
inline constexpr int Save = 1011;
inline constexpr int PageSetup = 1013;
inline constexpr int Import = 1014;
inline constexpr int Export = 1015;
inline constexpr int DeleteAllRecords = 1016;
inline constexpr int Font = 1017;
inline constexpr int OpenAs = 1018;
// The File menu's list of recent files: the first one, and those after it.
inline constexpr int FirstRecentFile = 1100;
inline constexpr int PrintPreview = 1050;
inline constexpr int PrintAll = 1051;
inline constexpr int RepairDatabase = 1060;
// A checked item: every change of a database synced to the disk before it ends.
inline constexpr int SyncEveryChange = 1061;

inline constexpr int Undo = 2001;
inline constexpr int Cut = 2002;
inline constexpr int Copy = 2003;
inline constexpr int Paste = 2004;
inline constexpr int PasteFromFile = 2005;
inline constexpr int Clear = 2006;
inline constexpr int SelectAll = 2007;

inline constexpr int RecordAdd = 3001;
inline constexpr int RecordModify = 3002;
inline constexpr int RecordDelete = 3003;
inline constexpr int RecordSearch = 3004;
inline constexpr int RecordNext = 3005;
inline constexpr int RecordPrevious = 3006;
inline constexpr int RecordClear = 3007;
inline constexpr int RecordFirst = 3008;
inline constexpr int RecordLast = 3009;
inline constexpr int RecordFind = 3010;
inline constexpr int RecordFindNext = 3011;
inline constexpr int RecordFindPrevious = 3012;

inline constexpr int Tile = 4001;
inline constexpr int Cascade = 4002;
inline constexpr int CloseAll = 4003;
inline constexpr int ArrangeIcons = 4004;
inline constexpr int CloseWindow = 4005;
inline constexpr int TableView = 4006;
// The Window menu's list of document windows: the first one, and those after it.
inline constexpr int FirstDocumentWindow = 4100;

inline constexpr int HelpIndex = 5001;
inline constexpr int About = 5002;

inline constexpr int DefineText = 6001;
inline constexpr int DefineEdit = 6002;
inline constexpr int DefineCheckBox = 6003;
inline constexpr int Styles = 6005;
inline constexpr int DefineDelete = 6006;
inline constexpr int Title = 6007;
inline constexpr int DefineBitmap = 6008;

inline constexpr int DefineIndex = 7001;

}  // namespace cmd
