/*
 * Checks RecordShows against a four-control form, using a real bitmap store written into a
 * temporary directory. Report collects messages into a global list, which SetUp clears before each
 * test so that one test's messages cannot reach the next.
 */
#include "record_shows.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/records/field_strings.h"
#include "base/window_styles.h"
#include "platform/test_application.h"
#include "testsupport/temp_dir.h"

namespace {

LayoutRecord Field(const char* className, uint16_t id, uint32_t style = 0) {
    LayoutRecord record = MakeLayoutRecord(className, "field");
    record.style = WS_CHILD | WS_VISIBLE | style;
    record.controlId = id;
    return record;
}

// Name (edit), Member (check box), Photo (bitmap), and a label that is no field.
Layout Form() {
    Layout form;
    // The static at 65535 is no field control, so it gets no entry in the map.
    form.controls = {Field("edit", 100), Field("button", 101, BS_AUTOCHECKBOX),
                     Field("Bitmap", 102), Field("static", 65535)};
    return form;
}

std::vector<std::string> Reported;

void Report(const std::string& text) { Reported.push_back(text); }

class RecordShowsTest : public ::testing::Test {
protected:
    void SetUp() override { Reported.clear(); }
    QApplication& app_ = TestApplication();
    TempDir dir_;
};

TEST_F(RecordShowsTest, FieldsShowAsTheirControlsWouldShowThem) {
    const std::string store = dir_.file("people.qvn");
    std::ofstream(store).close();
    // These are two pixels given as RGB bytes, red then blue, which the picture check reads back.
    RgbImage picture{2, 1, {255, 0, 0, 0, 0, 255}};
    const ChangedBitmap stored[] = {{4711, &picture}};
    WriteNewBitmaps(store, stored, Report);

    const std::vector<std::string> record = {"Ann\r\nSmith", CheckBoxFieldString(1),
                                             BitmapFieldString(4711)};
    const FormShows shows = RecordShows(Form(), record, store, Report);
    EXPECT_TRUE(Reported.empty());
    ASSERT_EQ(shows.size(), 3u);
    EXPECT_EQ(shows.at(100).text, "Ann\r\nSmith");
    EXPECT_EQ(shows.at(101).checkState, 1);
    const QImage& shown = shows.at(102).picture;
    ASSERT_EQ(shown.size(), QSize(2, 1));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(Qt::blue));
    EXPECT_TRUE(shows.at(102).stretch);
}

TEST_F(RecordShowsTest, MissingPicturesAndFieldsShowNothing) {
    // An identifier the store does not hold, a store that is not there, a short record.
    const std::string store = dir_.file("people.qvn");
    std::ofstream(store).close();
    // An empty check-box string gives state 0, and identifier 99 is not in the freshly created
    // empty store.
    FormShows shows = RecordShows(Form(), {"Bo", "", BitmapFieldString(99)}, store, Report);
    EXPECT_TRUE(shows.at(102).picture.isNull());
    EXPECT_EQ(shows.at(101).checkState, 0);

    // An empty store path returns a null picture before the store is searched.
    shows = RecordShows(Form(), {"Bo", "", BitmapFieldString(99)}, "", Report);
    EXPECT_TRUE(shows.at(102).picture.isNull());

    // A one-entry record leaves slots 1 and 2 out of range, so only the edit gets an entry.
    shows = RecordShows(Form(), {"Bo"}, store, Report);
    EXPECT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows.at(100).text, "Bo");
}

}  // namespace
