// qvtool export and import: records to and from delimited text, as the Export and Import dialog
// moves them, and CSV.
//
// The delimited format (delimited.h) carries each field string byte for byte followed by the
// delimiter: TAB (the default), a blank, CR LF, or another text of up to 9 bytes; export may end
// every record with CR LF. CSV (csv.h) has a header row of field names and the readable form of
// field_display.h. Export writes every record in the order of an index, Primary by default.
//
// Import reads the whole file before it adds anything: a file that cannot be read as records of
// the database's fields adds nothing. Pictures are captured as record_input.h says.
#pragma once

#include "command_line.h"

int RunExport(const Invocation& invocation, Io& io);
int RunImport(const Invocation& invocation, Io& io);
