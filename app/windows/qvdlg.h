// Numbers of the program's dialogs and of the items in them.
#pragma once

// Dialogs.
inline constexpr int IDD_ABOUT = 300;
inline constexpr int IDD_STATICSTYLE = 301;
inline constexpr int IDD_BUTTONSTYLE = 302;
inline constexpr int IDD_EDITSTYLE = 303;
inline constexpr int IDD_TITLE = 306;
inline constexpr int IDD_INDEX = 308;
inline constexpr int IDD_BITMAPSTYLE = 309;
inline constexpr int IDD_TRANSFER = 310;

// Items of every dialog.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The Styles dialogs (301, 302, 303, 309).
inline constexpr int IDC_TEXT = 1500;
inline constexpr int IDC_LEFTALIGNTEXT = 1501;
inline constexpr int IDC_LEFTALIGNED = 1502;
inline constexpr int IDC_CENTEREDTEXT = 1503;
inline constexpr int IDC_CENTERED = 1504;
inline constexpr int IDC_RIGHTALIGNTEXT = 1505;
inline constexpr int IDC_RIGHTALIGNED = 1506;
inline constexpr int IDC_BLACKRECT = 1507;
inline constexpr int IDC_GRAYRECT = 1508;
inline constexpr int IDC_WHITERECT = 1509;
inline constexpr int IDC_BLACKFRAME = 1510;
inline constexpr int IDC_GRAYFRAME = 1511;
inline constexpr int IDC_WHITEFRAME = 1512;
inline constexpr int IDC_LEFTTEXT = 1516;
inline constexpr int IDC_MULTILINE = 1517;
inline constexpr int IDC_VSCROLL = 1518;
inline constexpr int IDC_HSCROLL = 1519;
inline constexpr int IDC_BORDER = 1520;
inline constexpr int IDC_PASSWORD = 1521;
inline constexpr int IDC_LOWERCASE = 1522;
inline constexpr int IDC_UPPERCASE = 1523;
inline constexpr int IDC_TABSTOP = 1531;

// The Title dialog (306).
inline constexpr int IDC_TITLE = 1530;

// The Define Index dialog (308).
inline constexpr int IDC_INDEXNAMES = 1533;
inline constexpr int IDC_INDEXNAME = 1534;
inline constexpr int IDC_DEFINITION = 1535;
inline constexpr int IDC_DEFINE = 1536;
inline constexpr int IDC_SETDEFAULT = 1537;

// The Export Data and Import Data dialog (310). Item 2 is "Done".
inline constexpr int IDC_TRANSFER = 1541;  // "Export" or "Import"
inline constexpr int IDC_OTHERTEXT = 1542;
inline constexpr int IDC_SKIP = 1543;
inline constexpr int IDC_SPACE = 1545;
inline constexpr int IDC_TAB = 1546;
inline constexpr int IDC_OTHER = 1547;
inline constexpr int IDC_CRLF = 1548;
inline constexpr int IDC_SINGLE = 1549;
inline constexpr int IDC_ALL = 1550;
inline constexpr int IDC_PART = 1551;
inline constexpr int IDC_PARTCOUNT = 1552;
inline constexpr int IDC_STOP = 1553;  // "Cancel", in place of "Done" while All runs
inline constexpr int IDC_TERMINATOR = 1554;
inline constexpr int IDC_RESETFILE = 1555;
inline constexpr int IDC_CSV = 1556;
