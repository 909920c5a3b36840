/*
 * Table-driven tests of ParseInvocation and Invocation::Value against one command entry. The entry
 * takes 2 to 3 operands, one option with a value and one flag.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace {

int Nothing(const Invocation&, Io&) {
    return 0;
}

// With 2 to 3 operands, {"db"} is too few and four words are too many. "--index" takes a value
// named NAME, and "--csv" is a flag.
const CommandEntry kCommand{"index define",
                           "DB NAME FIELD...",
                           2,
                           3,
                           "Defines.",
                           "",
                           {{"--index", "NAME", ""}, {"--csv", nullptr, ""}},
                           Nothing};

struct ParseCase {
    std::vector<std::string> words;
    ParseResult result;
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error;
};

TEST(CommandLineTest, ParsesOperandsAndOptionsInTheirOrder) {
    // For a non-run result, only the result and the error text are compared, since the invocation
    // may be partly filled.
    const std::vector<ParseCase> cases = {
        {{"db", "name"}, ParseResult::kRun, {"db", "name"}, {}, ""},
        {{"db", "--index", "City", "name", "--csv"},
         ParseResult::kRun,
         {"db", "name"},
         {{"--index", "City"}, {"--csv", ""}},
         ""},
        {{"--index=A", "db", "--index", "B", "x"},
         ParseResult::kRun,
         {"db", "x"},
         {{"--index", "A"}, {"--index", "B"}},
         ""},
        // "--" ends the options; a single dash and negative numbers are operands.
        {{"db", "--", "--csv", "-5"}, ParseResult::kRun, {"db", "--csv", "-5"}, {}, ""},
        {{"db", "-", "-x"}, ParseResult::kRun, {"db", "-", "-x"}, {}, ""},
        {{"db", "x", "--help"}, ParseResult::kHelp, {}, {}, ""},
        {{"-h"}, ParseResult::kHelp, {}, {}, ""},
        {{"db", "--nope"}, ParseResult::kUsageError, {}, {}, "unknown option --nope"},
        {{"db", "x", "--index"}, ParseResult::kUsageError, {}, {}, "--index needs a value (NAME)"},
        {{"db", "x", "--csv=1"}, ParseResult::kUsageError, {}, {}, "--csv takes no value"},
        {{"db"}, ParseResult::kUsageError, {}, {}, "too few operands"},
        {{"a", "b", "c", "d"}, ParseResult::kUsageError, {}, {}, "too many operands"},
    };
    for (const ParseCase& c : cases) {
        // A fresh Invocation for each case, since ParseInvocation appends to operands and options.
        Invocation invocation;
        std::string error;
        const ParseResult result = ParseInvocation(kCommand, c.words, &invocation, &error);
        const std::string words = ::testing::PrintToString(c.words);
        EXPECT_EQ(result, c.result) << words;
        EXPECT_EQ(error, c.error) << words;
        if (result != ParseResult::kRun) continue;
        EXPECT_EQ(invocation.operands, c.operands) << words;
        EXPECT_EQ(invocation.options, c.options) << words;
    }
}

TEST(CommandLineTest, ValueIsTheLastGiven) {
    Invocation invocation;
    std::string error;
    ASSERT_EQ(
        ParseInvocation(kCommand, {"db", "n", "--index", "A", "--index=B"}, &invocation, &error),
        ParseResult::kRun);
    // "--index" is given twice, so Value must return "B", the later one.
    EXPECT_EQ(invocation.Value("--index"), "B");
    EXPECT_EQ(invocation.Value("--other", "fallback"), "fallback");
    EXPECT_FALSE(invocation.Has("--csv"));
}

}  // namespace
