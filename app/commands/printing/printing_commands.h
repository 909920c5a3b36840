// Printing from the program, for the active database window:
//
//   Print (1005)              the record the form shows, unsaved edits included, on one page
//   Print Preview             that page as it will print, printable from the preview
//   Print All Records         every record of the current index, read from the database, one a
//                             page, with a progress bar and Cancel; a preview first when asked
//   Printer Setup... (1008)   paper, orientation and margins, remembered across runs
//
// Pages go to the printer picked in the print dialog (which offers PDF too); on a machine
// without printers they go to a PDF file that the user names. Every page is laid out by the
// window's printer layout (printed_page.h).
#pragma once

#include <optional>
#include <string>

class DocumentWindow;

void PrintingCommand(DocumentWindow* window, int command);

// The file a database window's printer layout is read from: the ".prn" beside its definition
// when there is one, else the definition itself; none without a file name.
std::optional<std::string> PrinterLayoutFile(const DocumentWindow* window);

// Fills the window's printer layout cache from `PrinterLayoutFile` when it is empty. False after
// "Could not store the layout" when neither file can be read.
bool LoadPrinterLayout(DocumentWindow* window);
