// The command line of qvtool: a table of commands, each with its operands and options, and the
// parsing of one invocation against it.
//
// An invocation is `qvtool WORDS... OPERANDS... OPTIONS...`: the command's one or two words
// ("list", "index define"), then operands and options in any order. An option is "--name",
// "--name VALUE" or "--name=VALUE"; "--" ends the options, so that an operand may begin with
// "--". "--help" (or "-h") anywhere asks for the command's help. Options keep the order in which
// they were given, since some commands build something from that order.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command failed, or found what it reports as wrong
inline constexpr int kExitUsage = 2;    // the command line is wrong; nothing was done

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

struct Invocation;
using CommandRun = int (*)(const Invocation& invocation, Io& io);

struct OptionEntry {
    const char* name;   // "--index"
    const char* value;  // what its value is called ("NAME"), or null for a flag
    const char* help;
};

struct CommandEntry {
    const char* name;      // one or two words
    const char* operands;  // for the usage line: "DB NAME FIELD..."
    int minOperands;
    int maxOperands;      // -1 for no limit
    const char* summary;  // one line for the command list
    const char* details;  // further lines for --help, or ""
    std::vector<OptionEntry> options;
    CommandRun run;
};

struct Invocation {
    const CommandEntry* command = nullptr;
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;  // in the order given

    bool Has(std::string_view name) const;
    // The value of the last `name` given, or `fallback`.
    std::string Value(std::string_view name, const std::string& fallback = "") const;
};

enum class ParseResult { kRun, kHelp, kUsageError };

// Parses the words after the command's own words. On a usage error `*error` says what is wrong.
ParseResult ParseInvocation(const CommandEntry& command, const std::vector<std::string>& words,
                            Invocation* invocation, std::string* error);

void PrintCommandHelp(const CommandEntry& command, std::ostream& out);

// The one line of a failure: "qvtool COMMAND: MESSAGE". Returns kExitFailure.
int Fail(Io& io, const Invocation& invocation, const std::string& message);
// A usage error found by a command itself (two options that exclude each other). Returns
// kExitUsage.
int UsageError(Io& io, const Invocation& invocation, const std::string& message);
