/*
 * Keeps the program's user-visible texts in one table keyed by number, and fills the `%s` and `%d`
 * slots of a looked-up text with typed arguments. StringText(number) finds the raw text.
 * FormatMessage fills its slots from a list of strings and longs, left to right. The two-argument
 * StringText chains the lookup and the fill. CountedText also picks between a singular and a
 * plural text by the count. A number absent from the table yields an empty text at every step,
 * never an error.
 */
#include "string_table.h"

#include <map>

namespace {

// Menu-help texts carry the number of their menu item.
const std::map<int, const char*> kStrings = {
    {2, "Can't read the file '%s'"},
    {4, "Can't write the file %s"},
    {7, "%s record has been changed. Do you want to continue?"},
    {10, "Can't delete the file '%s'"},
    {18, "Quorvane"},
    {30, "Could not create the MDI window"},
    {32, "Could not create control"},
    {33, "Field text is required"},
    {42, " CONFIRMATION "},
    {43, " ERROR "},
    {44, "Error creating printer setup file"},
    {45, "Error %d opening %s."},
    {46, "File: %s already open."},
    {47, "Could not allocate memory"},
    {49, "Could not save the layout"},
    {50, "Could not open the Database"},
    {51, "Could not reallocate memory"},
    {52, "Could not create the Database files"},
    {53, "Could not delete the Database files"},
    {54, "Could not save the layout. No data fields exist."},
    {61, "Record added."},
    {62, "Record modified."},
    {63, "Record deleted."},
    {65, "Definition saved successfully."},
    {66, "Printer error."},
    {71, "Unable to change the font."},
    {73, "Are you sure?"},
    {74, " WARNING "},
    {75, "%s has been changed. Do you want to continue?"},
    {76, "Reindexing the database..."},
    {77, "Reindex successful."},
    {80, "Could not add the record"},
    {81, "Could not modify the record"},
    {82, "Could not delete the record"},
    {83, "End of file."},
    {84, "Beginning of file."},
    {85, "A field has changed. Are you sure you want to discard the changes?"},
    {86, "No stored record matches the form."},
    {87, "Can not modify the Physical Index"},
    {88, "Index already exists"},
    {89, "No items have been selected"},
    {90, "Index successful"},
    {91, "Index failed"},
    {92, "Re-Index failed. Exit and restart Quorvane"},
    {231, "Could not write the change to the database files"},
    {233, "These files of a database exist:%s\n\nReplace them with an empty database?"},
    {234, "Can't open the file '%s': %s"},
    {235, "The field '%s' is too long for the index '%s': its key would take %d bytes, at most "
          "%d fit."},
    {236, "The record is too long: it would take %d bytes, at most %d fit."},
    {9101, "Could not store the layout"},
    {9102, "The printer definition has no controls to print."},
    {9103, "There are no records to print."},
    {9104, "Print %d records, one on each page. Show them in a preview first?"},
    {9105, "Printing the records..."},
    {9106, "Could not read the records"},
    {9301, "Could not create the bitmap."},
    {9302, "Could not save the bitmap."},
    {9303, "File is not in bitmap format."},
    {9304, "Are You Sure?"},
    {9305, " Warning "},
    {9311, "The database holds no record."},
    {9312, "The count of records is not a number."},
    {9313, "Type the Other delimiter first."},
    {9314, "The end of the file is reached."},
    {9315, "It is a directory."},
    {9316, "It is not a plain file."},
    {9317, "The file is empty."},
    {9320, "The record at byte %d is longer than 512 bytes; it was skipped."},
    {9321, "The text from byte %d on is not a whole record; it was skipped."},
    {9322, "The file cannot be read at byte %d."},
    {9323, "A quoted field is not closed"},
    {9324, "Text follows a closing quote"},
    {9325, "%s on line %d."},
    {9326, "%s at byte %d."},
    {9327, "The record at byte %d is longer than %d bytes."},
    {9328, "The file has no header row."},
    {9329, "Line %d has %d fields; the header row has %d."},
    {9330, "the header row has no column %s"},
    {9331, "the header row's column %s is no field of the database"},
    {9332, "The file cannot be read."},
    {9333, "The file is not text: it holds a NUL byte at byte %d."},
    {9334, "The header row cannot be read: %s"},
    {9335, "In the header row: %s."},
    {9336, "%s The rest of the file was skipped."},
    {9337, "The record at byte %d has %d fields; the header row has %d. It was skipped."},
    {9338, "the value for %s holds a NUL byte"},
    {9339, "%s is a check box: give 0 or 1, not '%s'"},
    {9340, "Could not read the record to export: %s"},
    {9341, "%s: not UTF-8, read as Windows-1252"},
    {9342, "%s: read as UTF-8"},
    {9343, "%s; it was skipped."},
    {9344, "Record %d: %s"},
    {9345, "Import: %s, %d skipped, %d refused."},
    {9346, "%d record added"},
    {9347, "%d records added"},
    {9348, "%s written to %s."},
    {9349, "%d record is"},
    {9350, "%d records are"},
    {9351, "%s longer than 512 bytes: Import reads such records only from CSV."},
    {9352, "Export: %s written."},
    {9353, "It is a file of this database."},
    {9354, "It is not a text file: it holds a NUL byte at byte %d."},
    {8801, "The database %s is damaged (%s). Repair it now? Every record that can still be read is "
           "kept, and the damaged files stay beside it."},
    {8802, "The database could not be repaired: %s"},
    {8803, "Repairing the database..."},
    {8804, "cannot remove %s: %s"},
    {8805, "cannot keep %s: %s"},
    {8806, "cannot put the new file in place of %s: %s"},
    {8807, "cannot make %s: %s"},
    {8808, "cannot make the new files: %s"},
    {8809, "cannot build the new files: %s"},
    {8810, "cannot close the new files: %s"},
    {8811, "cannot name the files: %s"},
    {8812, "nothing can be salvaged: %s"},
    {8813, "cannot name the new files: %s"},
    {8814, "the new files are in place, but cannot sync the folder of %s: %s"},
    {8815, "salvaged %d records"},
    {8816, "; dropped %d damaged bytes at %s"},
    {8817, "%d place"},
    {8818, "%d places"},
    {8819, "kept %d pictures"},
    {8820, "; %d could not be read"},
    {8821, "indexes:"},
    {8822, "the damaged files are kept with \".damaged\" added to their names"},
    {8901, "quorvane: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set).\nStart it "
           "from a desktop session, or under a virtual X server: xvfb-run quorvane FILE"},
    {8902, "A form-based flat-file database"},
    {8903, "Quorvane Help"},
    {8904, "Untitled"},
    {8905, "(Database Definition)"},
    {8906, "(Printer Definition)"},
    {1001, "Create a new database definition."},
    {1002, "Open a database."},
    {1003, "Delete a database."},
    {1004, "Reindex a database."},
    {1005, "Print a record."},
    {1006, "Exit Quorvane."},
    {1008, "Setup a printer."},
    {1010, "Open a database definition."},
    {1011, "Save a database definition."},
    {1013, "Setup a printer page."},
    {1014, "Import data from a file."},
    {1015, "Export data to a file."},
    {1050, "Show the record's page as it will print."},
    {1051, "Print every record, one on each page."},
    {1060, "Build a damaged database anew from every record that can be read."},
    {1061, "Make every change reach the disk before it ends."},
    {2001, "Undo the last edit."},
    {2002, "Cut the selected item."},
    {2003, "Copy the selected item."},
    {2004, "Paste the selected item."},
    {2005, "Paste a bitmap from a file."},
    {2006, "Clear an edit field."},
    {2007, "Select all text in the field."},
    {3001, "Add a record."},
    {3002, "Modify a record."},
    {3003, "Delete a record."},
    {3004, "Search for a record."},
    {3005, "Go to the next record."},
    {3006, "Go to the previous record."},
    {3007, "Clear the current record."},
    {3008, "Go to the first record."},
    {3009, "Go to the last record."},
    {3010, "Find the records that hold a text."},
    {3011, "Go to the next record that holds the text."},
    {3012, "Go to the previous record that holds the text."},
    {3020, "No record holds \"%s\"."},
    {3021, "%d of %d"},
    {3022, "No records"},
    {3023, "%d record"},
    {3024, "%d records"},
    {4001, "Tile the database windows."},
    {4002, "Cascade the database windows."},
    {4003, "Close all database windows."},
    {4004, "Arrange the icons."},
    {4005, "Close the active window."},
    {4006, "Show the records as a table."},
    {5001, "Help."},
    {5002, "About Quorvane"},
    {6001, "Add a text label."},
    {6002, "Add an edit field."},
    {6003, "Add a checkbox."},
    {6005, "Define an item."},
    {6006, "Delete an item."},
    {6007, "Edit the database title."},
    {6008, "Add a bitmap field."},
    {7001, "Define an index."},
};

}  // namespace

// Looks the number up in the ordered map. An absent number, such as 1, yields an empty string, so
// a caller cannot tell a missing text from an empty one. The map holds pointers to string
// literals, which live for the whole program, and the result is a fresh copy of one.
std::string StringText(int number) {
    const auto found = kStrings.find(number);
    return found == kStrings.end() ? std::string() : std::string(found->second);
}

// Walks `format` once, copying plain bytes and handling each `%` by the byte after it. `%%` gives
// one `%`, `%s` and `%d` each take the next argument, and any other pair is copied unchanged. An
// argument is written by its own type, not by the letter: a string_view under `%d` is inserted as
// text, and a long under `%s` as its decimal digits. Surplus arguments are ignored.
std::string FormatMessage(std::string_view format, std::initializer_list<MessageArgument> args) {
    std::string out;
    // The one cursor over the arguments. Only `%s` and `%d` advance it, so arguments fill the
    // slots strictly left to right.
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A `%` as the last byte has no conversion to read, so it is copied as it stands, as in
        // "%x stays %". Testing `i + 1` first also keeps `format[++i]` below inside the text.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        // Consumes the conversion byte too, so the loop's `++i` moves past both bytes; "%%d" thus
        // gives "%d", not a filled slot.
        const char conversion = format[++i];
        if (conversion == '%') {
            out += '%';
        } else if (conversion == 's' || conversion == 'd') {
            // A slot with no argument left is dropped: "%s and %s" with one argument "one" gives
            // "one and ".
            if (next == args.end()) continue;
            // Taken as text when the argument holds a string_view. Otherwise it is read with
            // std::get<long>, which throws std::bad_variant_access if it holds anything else.
            if (const auto* text = std::get_if<std::string_view>(&*next)) {
                out += *text;
            } else {
                // Plain decimal with a leading minus for negatives: 13L becomes "13", with no
                // padding.
                out += std::to_string(std::get<long>(*next));
            }
            ++next;
        } else {
            // Flags and widths are not read. In "%5d" the conversion byte is '5', so "%5" and then
            // "d" are copied and no argument is used.
            out += '%';
            out += conversion;
        }
    }
    return out;
}

// Looks the text up before filling it. A missing number gives an empty format and so an empty
// result whatever the arguments: StringText(1, {"x"}) is "".
std::string StringText(int number, std::initializer_list<MessageArgument> args) {
    return FormatMessage(StringText(number), args);
}

// Picks `one` for a count of exactly 1 and `many` for everything else, zero and negatives
// included. It then fills the count, passed as a long, into the chosen text. With 3023 ("%d
// record") and 3024 ("%d records"), a count of 1 gives "1 record" and a count of 0 gives "0
// records".
std::string CountedText(long count, int one, int many) {
    return StringText(count == 1 ? one : many, {count});
}
