/*
 * Turns the words after a command's name into an Invocation, checked against that command's table
 * entry. Also prints the command's help and formats the single stderr line of a failure.
 * ParseInvocation sets invocation->command first, before it can fail, and Fail and UsageError read
 * the command name from it. Has and Value then read the options in the order they were given.
 */
#include "command_line.h"

#include <algorithm>

namespace {

// Exact match on the whole name, "--" included. The caller has already cut off any "=VALUE".
const OptionEntry* FindOption(const CommandEntry& command, std::string_view name) {
    for (const OptionEntry& option : command.options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

}  // namespace

bool Invocation::Has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& option) { return option.first == name; });
}

std::string Invocation::Value(std::string_view name, const std::string& fallback) const {
    // Searches from the end so that the last one given wins: "--index A --index=B" gives "B".
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return fallback;
}

ParseResult ParseInvocation(const CommandEntry& command, const std::vector<std::string>& words,
                            Invocation* invocation, std::string* error) {
    invocation->command = &command;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Only words starting with "--", and "-h", are options. "-", "-x" and "-5" are operands,
        // and after "--" every word is an operand.
        if (optionsEnded || (word.rfind("--", 0) != 0 && word != "-h")) {
            invocation->operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Help returns at once, without checking operand counts or any later words.
        if (word == "--help" || word == "-h") return ParseResult::kHelp;
        // The name is the text before the first '='. With no '=', npos makes substr take the whole
        // word.
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const OptionEntry* option = FindOption(command, name);
        if (option == nullptr) {
            *error = "unknown option " + name;
            return ParseResult::kUsageError;
        }
        std::string value;
        // A flag is stored with an empty value, e.g. ("--csv", "").
        if (option->value == nullptr) {
            if (equals != std::string::npos) {
                *error = name + " takes no value";
                return ParseResult::kUsageError;
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken as the value even when it begins with "--": "--index --csv"
            // gives the value "--csv".
            value = words[++i];
        } else {
            *error = name + " needs a value (" + option->value + ")";
            return ParseResult::kUsageError;
        }
        invocation->options.emplace_back(name, value);
    }
    // Counts are checked only once all words are read, since operands and options may be mixed.
    const int count = static_cast<int>(invocation->operands.size());
    if (count < command.minOperands) {
        *error = "too few operands";
        return ParseResult::kUsageError;
    }
    // A negative maxOperands means there is no upper limit.
    if (command.maxOperands >= 0 && count > command.maxOperands) {
        *error = "too many operands";
        return ParseResult::kUsageError;
    }
    return ParseResult::kRun;
}

void PrintCommandHelp(const CommandEntry& command, std::ostream& out) {
    out << "usage: qvtool " << command.name << ' ' << command.operands;
    if (!command.options.empty()) out << " [OPTIONS]";
    out << "\n\n" << command.summary << "\n";
    if (*command.details != '\0') out << "\n" << command.details << "\n";
    if (!command.options.empty()) {
        out << "\noptions:\n";
        for (const OptionEntry& option : command.options) {
            std::string left = std::string("  ") + option.name;
            if (option.value != nullptr) left += std::string(" ") + option.value;
            out << left;
            // Help texts start in column 22. "  --index NAME" is 14 characters, so 8 spaces pad
            // it. A longer left part goes on its own line, and the help follows on the next line,
            // indented 22.
            if (left.size() < 22) {
                out << std::string(22 - left.size(), ' ');
            } else {
                out << "\n" << std::string(22, ' ');
            }
            out << option.help << "\n";
        }
    }
}

// invocation.command must be set, which ParseInvocation does before anything else.
int Fail(Io& io, const Invocation& invocation, const std::string& message) {
    io.err << "qvtool " << invocation.command->name << ": " << message << "\n";
    return kExitFailure;
}

int UsageError(Io& io, const Invocation& invocation, const std::string& message) {
    io.err << "qvtool " << invocation.command->name << ": " << message << " (see qvtool "
           << invocation.command->name << " --help)\n";
    return kExitUsage;
}
