// The sample database script, run as scripts/run.sh runs it: it makes a database that passes
// qvtool check, with its records and its one picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

// Runs a shell command line; its exit status and standard output.
std::pair<int, std::string> Shell(const std::string& line, const TempDir& dir) {
    const std::string out = dir.file("stdout");
    const int status = std::system((line + " >'" + out + "'").c_str());
    std::ifstream in(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

TEST(MakeSampleTest, MakesASoundDatabaseWithItsRecordsAndPicture) {
    TempDir dir;
    const std::string qvtool = std::string("'") + QV_BUILD_DIR + "/tools/qvtool/qvtool'";
    const std::string db = "'" + dir.file("out") + "/sample'";
    auto [made, ignored] = Shell(std::string("bash '") + QV_SOURCE_DIR + "/make_sample.sh' '" +
                                     QV_BUILD_DIR + "' '" + dir.file("out") + "'",
                                 dir);
    ASSERT_EQ(made, 0);
    auto [checked, report] = Shell(qvtool + " check " + db, dir);
    EXPECT_EQ(checked, 0) << report;
    EXPECT_NE(report.find(": 36 records, "), std::string::npos) << report;
    EXPECT_NE(report.find(": 1 picture, 0 free entries"), std::string::npos) << report;
    auto [listed, rows] = Shell(qvtool + " list " + db + " --index Town", dir);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(rows.rfind("Last_name|First_name|Street|Zip_code|City|Phone|Christmas_card|Photo\n"
                         "Blakeney|Rufus|8 Ferry Lane|4570|Brackenholm|555-0143|0|0\n",
                         0),
              0u)
        << rows;
    // Every edit field can be told from the others by the label on its left.
    auto [shown, form] = Shell(qvtool + " form show " + db, dir);
    EXPECT_EQ(shown, 0);
    for (const char* label : {"Last name:", "First name:", "Street:", "Zip code:", "City:",
                              "Phone:", "Photo:"}) {
        EXPECT_NE(form.find(std::string(label) + "\n"), std::string::npos) << label << "\n" << form;
    }
}

}  // namespace
