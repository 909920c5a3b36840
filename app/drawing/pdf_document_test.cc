/*
 * Tests that a print job drawn into a PdfDocument gives one page per printed record, that a save
 * into a missing folder fails with the message and a reason, and when WithPdfExtension adds the
 * extension.
 */
#include "pdf_document.h"

#include <gtest/gtest.h>

#include "app/model/definitions/form_fields.h"
#include "platform/test_application.h"
#include "testsupport/pdf_file.h"
#include "testsupport/temp_dir.h"
#include "page_settings.h"
#include "print_job.h"

namespace {

// One edit control with id 100, the key the tests' FormShows entries use.
Layout OneEdit() {
    Layout layout;
    LayoutRecord edit = MakeLayoutRecord("edit", "Name");
    edit.x = 10;
    edit.y = 10;
    edit.width = 200;
    edit.height = 20;
    edit.controlId = 100;
    layout.controls.push_back(edit);
    return layout;
}

class PdfDocumentTest : public ::testing::Test {
protected:
    QApplication& app_ = TestApplication();
    TempDir dir_;
};

TEST_F(PdfDocumentTest, OnePagePerRecord) {
    const Layout layout = OneEdit();
    PdfDocument document(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    PrintJob job(document.device(), layout, QFont());
    ASSERT_TRUE(job.begin());
    for (const char* name : {"Ann", "Bo", "Cy"}) {
        FormShows shows;
        shows[100].text = name;
        // Each call prints one record; three names must give three pages, both in the job's count
        // and in the saved file.
        job.printPage(shows);
    }
    ASSERT_TRUE(job.end());
    EXPECT_EQ(job.pages(), 3);
    const std::string path = dir_.file("people.pdf");
    std::string error;
    ASSERT_TRUE(document.save(path, &error)) << error;
    const PdfFile pdf = ReadPdfFile(path);
    EXPECT_TRUE(pdf.isPdf);
    EXPECT_EQ(pdf.pages, 3);
}

TEST_F(PdfDocumentTest, FileThatCannotBeWrittenIsReportedWithItsReason) {
    const Layout layout = OneEdit();
    PdfDocument document(RememberedPageLayout());
    PrintJob job(document.device(), layout, QFont());
    ASSERT_TRUE(job.begin());
    job.printPage({});
    job.end();
    // The folder does not exist, so opening the save file fails.
    const std::string path = dir_.file("no such folder/people.pdf");
    std::string error;
    EXPECT_FALSE(document.save(path, &error));
    // rfind at position 0 checks for a prefix; the next check requires a reason after it.
    EXPECT_EQ(error.rfind("Can't write the file " + path + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("Can't write the file " + path + ": ").size());
}

TEST(PdfExtension, AddedOnlyWhenTheNameHasNone) {
    EXPECT_EQ(WithPdfExtension("/tmp/people"), "/tmp/people.pdf");
    EXPECT_EQ(WithPdfExtension("/tmp/people.pdf"), "/tmp/people.pdf");
    // The dot in "v1.0" belongs to a folder, so the extension is still added.
    EXPECT_EQ(WithPdfExtension("/tmp/v1.0/people"), "/tmp/v1.0/people.pdf");
    // An existing extension stops the addition, whatever its case.
    EXPECT_EQ(WithPdfExtension("/tmp/people.PDF"), "/tmp/people.PDF");
}

}  // namespace
