/*
 * Dispatches a qvtool command line to the command it names and prints the general and per-command
 * help. Commands() holds the table of every command, with its words, operand text, operand counts,
 * summary, notes, options and the function that runs it; print is in it only when QVTOOL_PRINT is
 * defined. RunQvtool peels off a leading --sync and a leading help word by calling itself again,
 * then finds the command by matching its words against the start of the arguments. ParseInvocation
 * checks the rest, the command runs, and isampurge follows. PrintOverview lists each command with
 * the first sentence of its summary.
 */
#include "qvtool.h"

#include <sstream>

#include "app/model/bitmaps/bitmap_store.h"
#include "check_command.h"
#include "command_line.h"
#include "form_commands.h"
#include "index_commands.h"
#ifdef QVTOOL_PRINT
#include "print_command.h"
#endif
#include "engine/isam/isam.h"
#include "record_commands.h"
#include "repair_command.h"
#include "transfer_commands.h"

namespace {

// Shared by the info and index commands' help and printed at the end of the overview.
const char kDatabaseNote[] =
    "DB names a database by any of its files: B.qv, B.DB, B.IDX, B.qvn, or B alone.";

// Printed after the database note at the end of the overview.
const char kSafetyNote[] =
    "A command that changes a database does all of it or, when it fails or is killed, none:\n"
    "the next command that opens the database undoes a change left half made. --sync also\n"
    "makes each change reach the disk before the command ends, so that a power cut keeps it.";

// Shared by list, find, delete, export and print, so the default index is described once.
const OptionEntry kIndexOption{"--index", "NAME", "the index to go by (default Primary)"};
// The delimiter choices of export and import; TransferOptions puts them ahead of each command's
// own options.
const OptionEntry kDelimiterOptions[] = {
    {"--tab", nullptr, "fields end in TAB (the default)"},
    {"--space", nullptr, "fields end in a blank"},
    {"--crlf", nullptr, "fields end in CR LF"},
    {"--delimiter", "TEXT", "fields end in TEXT (at most 9 bytes)"},
    {"--csv", nullptr, "CSV (RFC 4180) with a header row of field names"},
};

// Example: export gets the five delimiter options followed by --index and --terminator, and import
// gets the five alone.
std::vector<OptionEntry> TransferOptions(std::vector<OptionEntry> more) {
    std::vector<OptionEntry> options(std::begin(kDelimiterOptions), std::end(kDelimiterOptions));
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// Built on the first call and kept as a function-local static. Each entry gives name, operand
// text, two operand counts, summary, further notes, options and the run function, in that order.
// FindCommand takes the first entry whose words all match, so the order matters when one name
// starts with another's words.
const std::vector<CommandEntry>& Commands() {
    static const std::vector<CommandEntry> commands = {
        {"form new",
         "FILE.qv",
         1,
         1,
         "Lays out a new definition, one control under another in the order given, and numbers "
         "its fields as the first save does.",
         "A field's name is its text with blanks made \"_\", its first 14 bytes in the database.\n"
         "The file gets no font: the form shows in the default form font.",
         {{"--title", "TEXT", "the definition's title (default: the file's base name)"},
          {"--edit", "NAME", "a text field"},
          {"--check", "NAME", "a check box field"},
          {"--bitmap", "NAME", "a picture field"},
          {"--label", "TEXT", "a text label"},
          {"--force", nullptr, "replace an existing file"}},
         RunFormNew},
        {"form show",
         "FILE.qv",
         1,
         1,
         "Shows a definition or printer definition: title, window, font and every control.",
         "",
         {},
         RunFormShow},
        {"create",
         "FILE.qv",
         1,
         1,
         "Makes the database of a definition as its first save does: the data file, the index "
         "file with the index Primary on the first field, and an empty bitmap store when the "
         "form has a picture field.",
         "",
         {{"--force", nullptr, "replace an existing database with an empty one"}},
         RunCreate},
        {"info",
         "DB",
         1,
         1,
         "Shows a database's files, record count, fields and indexes.",
         kDatabaseNote,
         {},
         RunInfo},
        {"list",
         "DB",
         1,
         1,
         "Lists the records in the order of an index, after a header row of field names.",
         "Check boxes show as 0 and 1, pictures as their identifiers. Without --csv or --tsv the\n"
         "fields are separated by \"|\"; control bytes and backslashes show as escapes.",
         {kIndexOption,
          {"--csv", nullptr, "CSV (RFC 4180)"},
          {"--tsv", nullptr, "tab-separated, with escapes"}},
         RunList},
        {"find",
         "DB VALUE...",
         2,
         -1,
         "Lists the records whose first key fields hold the values (letters compared without "
         "regard to case).",
         "Gives exit status 1 when no record is found.",
         {kIndexOption},
         RunFind},
        {"add",
         "DB VALUE...",
         2,
         -1,
         "Adds a record: one value for each field, in field order.",
         "A check box takes 0 or 1. A picture field takes @FILE.bmp for a new picture, or the\n"
         "identifier of a picture of the store, which is copied; anything else is no picture.",
         {},
         RunAdd},
        {"delete",
         "DB VALUE...",
         2,
         -1,
         "Deletes a record equal to the values in every field (letters compared without regard "
         "to case), and its pictures.",
         "",
         {kIndexOption},
         RunDelete},
        {"export", "DB FILE", 2, 2,
         "Writes every record, in the order of an index, to FILE (\"-\": standard output).",
         "The delimited format holds each field string as it is, followed by the delimiter;\n"
         "a field that holds the delimiter is split when it is imported. With --crlf,\n"
         "--terminator writes an empty line after each record, which import reads as an empty\n"
         "first field.",
         TransferOptions({kIndexOption, {"--terminator", nullptr, "end every record with CR LF"}}),
         RunExport},
        {"import", "DB FILE", 2, 2,
         "Adds the records of FILE (\"-\": standard input), read as export writes them.",
         "The whole file is read first: a file that is not records of the database's fields\n"
         "adds nothing. In CSV the header row's names pick the fields, in any order. Picture\n"
         "fields are taken as add takes them.",
         TransferOptions({}), RunImport},
        {"index define",
         "DB NAME FIELD...",
         3,
         -1,
         "Defines an index over the fields, in key order, and builds it.",
         kDatabaseNote,
         {},
         RunIndexDefine},
        {"index list",
         "DB",
         1,
         1,
         "Lists the indexes with their key fields.",
         kDatabaseNote,
         {},
         RunIndexList},
        {"reindex",
         "DB",
         1,
         1,
         "Rebuilds the index file as the Reindex command does, and compacts the bitmap store.",
         "Afterwards the database has only the indexes Physical Index and Primary (on the first\n"
         "field); indexes defined before are dropped and listed. The old bitmap store is kept\n"
         "as B.bak.",
         {},
         RunReindex},
        {"check",
         "DB",
         1,
         1,
         "Checks every file of a database and reports what it holds and any problem.",
         "Gives exit status 1 when a problem is found.",
         {},
         RunCheck},
#ifdef QVTOOL_PRINT
        {"print",
         "DB [VALUE...]",
         1,
         -1,
         "Prints records to a PDF file, one on each page, laid out as the program prints them: "
         "every record with --all, else those whose first key fields hold the values.",
         "The page is laid out by the printer definition B.prn, or by the definition B.qv when\n"
         "there is none, on the paper chosen last with the program's Printer Setup. Pictures\n"
         "are stretched to their fields.",
         {{"--pdf", "FILE", "the PDF file to write"},
          {"--all", nullptr, "every record, in the order of the index"},
          kIndexOption},
         RunPrint},
#endif
        {"repair",
         "DB",
         1,
         1,
         "Builds a damaged database anew from every record and picture that can still be read.",
         "The data file is read block by block; a block that cannot be a record or a free block\n"
         "is skipped up to the next sound one. The indexes are those the old index file lists, or\n"
         "Primary alone when it cannot be read. The old files are kept with \".damaged\" added to\n"
         "their names, and the output says what was dropped.",
         {},
         RunRepair},
    };
    return commands;
}

void PrintOverview(std::ostream& out) {
    out << "usage: qvtool [--sync] COMMAND ... (qvtool COMMAND --help for more)\n\ncommands:\n";
    for (const CommandEntry& command : Commands()) {
        // The left column is two blanks, the command words and the operand text.
        std::string left = std::string("  ") + command.name + " " + command.operands;
        out << left;
        // Short left columns are padded to 34 characters, so "  info DB" (9 characters) gets 25
        // blanks; a longer one ends its line, and the summary starts on the next one, indented 34.
        if (left.size() < 34) {
            out << std::string(34 - left.size(), ' ');
        } else {
            out << "\n" << std::string(34, ' ');
        }
        // The first sentence.
        const std::string summary = command.summary;
        // The summary is cut after the first period that is followed by a blank; a summary with
        // none is printed whole, including its final period.
        const size_t end = summary.find(". ");
        out << (end == std::string::npos ? summary : summary.substr(0, end + 1)) << "\n";
    }
    out << "\n" << kDatabaseNote << "\n" << kSafetyNote << "\n";
}

// The command whose words begin `args`, and how many words it took.
const CommandEntry* FindCommand(const std::vector<std::string>& args, size_t* words) {
    // Entries are tried in table order.
    for (const CommandEntry& command : Commands()) {
        // The name is split at blanks, so "index define" is two words, each compared with the
        // argument in the same place.
        std::istringstream name(command.name);
        std::string word;
        size_t n = 0;
        bool same = true;
        while (same && name >> word) same = n < args.size() && args[n++] == word;
        // A word counts as matched only when there is an argument to compare it with: the
        // arguments "index list x" fail on "index define" at its second word and match "index
        // list" with words set to 2.
        if (same) {
            *words = n;
            return &command;
        }
    }
    // Without a match the caller reports the command as unknown.
    return nullptr;
}

}  // namespace

int RunQvtool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err) {
    // --sync is recognised only as the very first argument; it turns on syncing for both the ISAM
    // engine and the bitmap store, and the rest then runs as a command line of its own.
    if (!args.empty() && args[0] == "--sync") {
        isamsetsync(1);
        SetBitmapStoreSync(true);
        return RunQvtool({args.begin() + 1, args.end()}, in, out, err);
    }
    // "help list" becomes "list --help" and "help index define" becomes "index define --help", so
    // the command's own parsing answers with its help.
    if (args.size() > 1 && args[0] == "help") {
        std::vector<std::string> asked(args.begin() + 1, args.end());
        asked.push_back("--help");
        return RunQvtool(asked, in, out, err);
    }
    // With no arguments the overview goes to err with the usage exit; when asked for, it goes to
    // out with success.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintOverview(args.empty() ? err : out);
        return args.empty() ? kExitUsage : kExitOk;
    }
    size_t words = 0;
    const CommandEntry* command = FindCommand(args, &words);
    // The message repeats up to two arguments, since a command name can take two words.
    if (command == nullptr) {
        err << "qvtool: unknown command " << args[0]
            << (args.size() > 1 ? " " + args[1] : std::string()) << " (see qvtool --help)\n";
        return kExitUsage;
    }
    Invocation invocation;
    std::string error;
    Io io{in, out, err};
    // Only the arguments after the command's words are parsed.
    switch (ParseInvocation(*command, {args.begin() + words, args.end()}, &invocation, &error)) {
        case ParseResult::kHelp: PrintCommandHelp(*command, out); return kExitOk;
        // UsageError gets the invocation as far as parsing filled it in.
        case ParseResult::kUsageError: return UsageError(io, invocation, error);
        case ParseResult::kRun: break;
    }
    // Help and usage errors return above, so isampurge follows only a command that actually ran.
    const int status = command->run(invocation, io);
    // Every database the command opened is closed; the pool may let go of their files.
    isampurge();
    return status;
}
