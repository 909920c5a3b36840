/*
 * Tests print on the People database plus one record with a 30 by 20 picture, five records in all.
 * They check page counts, selection by values as find does, and that usage errors and refused
 * targets leave every file untouched. They also check that a printer definition is read in place
 * of the form, and that a missing bitmap store is reported while the PDF is still written.
 */
#include <gtest/gtest.h>

#include "app/model/definitions/layout_file.h"
#include "testsupport/pdf_file.h"
#include "qvtool_test_util.h"

namespace {

class PrintTest : public QvtoolTest {
protected:
    void SetUp() override {
        db_ = MakePeople();
        AddPeople(db_);
        // The fifth record carries a picture, which the last test needs for its missing-store
        // report.
        Ok({"add", db_, "Lin", "Photo", "Oslo", "1", "@" + WritePicture("lin.bmp", 30, 20)});
    }
    std::string db_;
};

TEST_F(PrintTest, AllRecordsOnePageEach) {
    const std::string pdf = Path("all.pdf");
    EXPECT_EQ(Ok({"print", db_, "--all", "--pdf", pdf}), "printed 5 records to " + pdf + "\n");
    const PdfFile written = ReadPdfFile(pdf);
    EXPECT_TRUE(written.isPdf);
    EXPECT_EQ(written.pages, 5);
}

TEST_F(PrintTest, ValuesPickTheRecordsAsFindDoes) {
    const std::string pdf = Path("alan.pdf");
    // "ALAN" matches both Alan and alan, since values are compared without regard to case.
    EXPECT_EQ(Ok({"print", db_, "ALAN", "--pdf", pdf}), "printed 2 records to " + pdf + "\n");
    EXPECT_EQ(ReadPdfFile(pdf).pages, 2);
    EXPECT_EQ(Ok({"print", db_, "Lin", "--pdf", pdf}), "printed 1 record to " + pdf + "\n");

    const auto before = Snapshot();
    EXPECT_ONE_LINE_FAILURE(Run({"print", db_, "Zed", "--pdf", Path("zed.pdf")}), "print");
    // When no record matches, no PDF file is created.
    EXPECT_TRUE(Changed(before, Snapshot()).empty()) << "no file for no record";
}

TEST_F(PrintTest, WrongCommandLinesAndTargetsPrintNothing) {
    const auto before = Snapshot();
    // Status 2 is the usage-error exit.
    EXPECT_EQ(Run({"print", db_, "--pdf", Path("x.pdf")}).status, 2) << "neither --all nor values";
    EXPECT_EQ(Run({"print", db_, "Ada", "--all", "--pdf", Path("x.pdf")}).status, 2);
    EXPECT_EQ(Run({"print", db_, "--all"}).status, 2) << "no --pdf";
    // The definition named with an upper-case extension is still recognised as a database file.
    const Outcome overDefinition = Run({"print", db_, "--all", "--pdf", db_ + ".QV"});
    EXPECT_ONE_LINE_FAILURE(overDefinition, "print");
    EXPECT_NE(overDefinition.err.find("is a file of the database"), std::string::npos);
    const Outcome noFolder = Run({"print", db_, "--all", "--pdf", Path("none/x.pdf")});
    EXPECT_ONE_LINE_FAILURE(noFolder, "print");
    // The missing folder is found only when the document is saved.
    EXPECT_NE(noFolder.err.find("Can't write the file"), std::string::npos) << noFolder.err;
    EXPECT_TRUE(Changed(before, Snapshot()).empty());
}

TEST_F(PrintTest, PrinterDefinitionIsUsedOverTheDefinition) {
    // A printer definition without controls has nothing to print, so it must be the one read.
    Layout empty;
    empty.header.title = "People";
    // The printer definition is written with a lower-case .prn extension and must still be found.
    ASSERT_TRUE(WriteLayoutFile(db_ + ".prn", empty).ok());
    const Outcome outcome = Run({"print", db_, "--all", "--pdf", Path("x.pdf")});
    EXPECT_ONE_LINE_FAILURE(outcome, "print");
    EXPECT_NE(outcome.err.find("no controls"), std::string::npos) << outcome.err;
}

TEST_F(PrintTest, PicturesThatCannotBeReadAreReportedNotHidden) {
    std::filesystem::remove(db_ + ".qvn");
    const std::string pdf = Path("all.pdf");
    const Outcome outcome = Run({"print", db_, "--all", "--pdf", pdf});
    EXPECT_EQ(outcome.status, 1);
    // One line names the missing store and the other gives the final failure.
    ASSERT_EQ(outcome.ErrLines().size(), 2u) << outcome.err;
    EXPECT_NE(outcome.ErrLines()[0].find(db_ + ".qvn"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.ErrLines()[1].find("with 1 picture that could not be read left out"), std::string::npos);
    EXPECT_EQ(ReadPdfFile(pdf).pages, 5) << "the pages are written all the same";
}

}  // namespace
