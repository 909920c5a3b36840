// Bitmap fields in a database window, driven as a user drives them: pictures pasted from files
// through the Edit commands, from the clipboard, dropped on the field; stored by Add and Modify,
// given up by Cut, Clear and Delete. Afterwards the bitmap store is walked entry by entry.
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <fstream>

#include "app/drawing/picture_files.h"
#include "app/model/bitmaps/store_format.h"
#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/records/field_strings.h"
#include "app/model/definitions/test_database.h"
#include "app/model/strings/string_table.h"
#include "app/windows/commands.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "database_window_test_fixture.h"

namespace {

// Drives a two-field "Gallery" database (a name edit and a bitmap field) through the same commands
// a user would use. It pastes pictures from files and the clipboard, drops files on the field, and
// stores or releases them with Add, Modify, Clear, Cut and Delete. Each test then checks three
// things: the picture field of every record read in physical order, the entries of the bitmap
// store file walked in file order, and that isamcheck finds the files sound. A scripted prompter
// supplies the chosen file names and the answers to message boxes, and records each box shown.
struct StoreItem {
    int32_t identifier = 0;
    bool inUse = false;
    bool operator==(const StoreItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoreItem& item) {
    // Gives readable output when a comparison of store entries fails.
    return out << item.identifier << (item.inUse ? " in use" : " free");
}

// Builds a solid picture so each test can tell pictures apart by one pixel's colour.
QImage Filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// The bitmap field (id 101) is taller than the others.
LayoutRecord Control(const char* className, const char* text, uint32_t style, int y,
                     uint16_t id) {
    // The bitmap field is 90 pixels tall and the others 22, all at x=80.
    return FormRecord(className, text, style, 80, y, id, id == 101 ? 90 : 22);
}

// The database "Gallery": a name and a picture.
class PictureFieldTest : public DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        definition_ = dir_.file("gallery.qv");
        ASSERT_TRUE(MakeTestDatabase(definition_, "Gallery",
                                     {Control("edit", "Name", WS_BORDER | WS_TABSTOP, 10, 100),
                                      Control("Bitmap", "Picture", WS_BORDER, 40, 101)}));
        ASSERT_NE(OpenDatabase(definition_), nullptr);
        // Emptied so one test's clipboard cannot feed paste in the next.
        QGuiApplication::clipboard()->clear();
    }

    // The name edit is the form's first control, as MakeTestDatabase listed it first.
    FormControl* Name() const { return Controls()[0]; }
    FormControl* Picture() const {
        for (FormControl* control : Controls()) {
            // The bitmap field is found by class rather than by position.
            if (control->isClass(kBitmapClass)) return control;
        }
        return nullptr;
    }
    void TypeName(const char* text) {
        Name()->setText(text);
        // Sets the window's changed flag itself, next to the new text.
        Active()->info().changed = true;
    }
    // A command of the Edit menu on the picture, which has the focus.
    void OnPicture(void (FormControl::*edit)()) {
        // The Edit commands act on the picture field, so it gets the focus before the command
        // runs.
        Picture()->view()->setFocus();
        (Picture()->*edit)();
        Settle();
    }
    std::string PictureFile(const char* name, const QImage& image) {
        const std::string path = dir_.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    void PasteFile(const std::string& path) {
        // The scripted prompter returns this path from the next open dialog.
        prompter_.ChooseNextFile(path);
        OnPicture(&FormControl::pasteFromFile);
    }
    void Record(int command) {
        Command(command);
        Settle();
    }
    // The entries of the bitmap store in file order.
    std::vector<StoreItem> Store() const {
        std::vector<StoreItem> items;
        ::File file = OpenFile(dir_.file("gallery.qvn"), "rb");
        EXPECT_TRUE(file);
        if (!file) return items;
        // The callback returns false for each entry and collects it; the walk's own result must be
        // 0.
        EXPECT_EQ(WalkStore(file.get(), [&](const StoreEntry& entry) {
                      items.push_back({entry.header.identifier, entry.header.inUse == 1});
                      return false;
                  }),
                  0);
        return items;
    }
    // The picture field of every stored record, in stored order.
    std::vector<std::string> StoredPictures() const {
        std::vector<std::string> out;
        IsamDatabase* db = Active()->info().database;
        // Records are read in stored order, so the results follow the order of Add.
        IsamIndex* physical = isamgetindex(db, "Physical Index");
        for (int r = isamfirst(db, physical); r == 1; r = isamnext(db, physical)) {
            char buffer[256];
            const char* fields[3] = {};
            // The name lands in fields[0] and the picture field's string in fields[1].
            EXPECT_EQ(isamread(db, physical, fields, buffer, sizeof buffer), 1);
            out.push_back(fields[1]);
        }
        return out;
    }
    int32_t OnlyStoredId() const {
        const std::vector<std::string> pictures = StoredPictures();
        EXPECT_EQ(pictures.size(), 1u);
        // On a wrong count the expectation above fails and 0 is returned, so later checks still
        // run.
        return pictures.empty() ? 0 : BitmapIdentifier(pictures[0]);
    }
    std::string LastBox() const {
        return prompter_.boxes().empty() ? std::string() : prompter_.boxes().back().text;
    }
    void ExpectSound() const {
        // isamcheck checks the definition's files; the first problem, if any, is printed with the
        // failure.
        const IsamCheckResult check = isamcheck(definition_.c_str());
        EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
    }

    std::string definition_;
};

TEST_F(PictureFieldTest, TheEditMenuPastesPictureFilesAndReportsRefusals) {
    PasteFile(PictureFile("sunset.png", Filled(8, 6, Qt::red)));
    ASSERT_TRUE(Picture()->hasPicture());
    EXPECT_EQ(Picture()->picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(Active()->info().changed);
    EXPECT_TRUE(Offered(cmd::RecordAdd));

    // A file that is no picture is refused in an error box; the picture stays.
    const std::string words = dir_.file("words.png");
    // Text under a .png name, so the refusal is the picture reader's own, not a file-name check.
    std::ofstream(words) << "not a picture at all";
    PasteFile(words);
    EXPECT_EQ(LastBox(), "File is not in bitmap format.");
    EXPECT_EQ(prompter_.boxes().back().caption, " ERROR ");
    EXPECT_EQ(Picture()->picture().pixelColor(0, 0), QColor(Qt::red));
    PasteFile(dir_.file("gone.jpg"));
    // A missing file is reported with its error number and full path.
    EXPECT_EQ(LastBox(), "Error 2 opening " + dir_.file("gone.jpg") + ".");

    // Copy puts the picture on the clipboard, which makes paste available again.
    OnPicture(&FormControl::copy);
    EXPECT_TRUE(Picture()->canPastePicture());
    TypeName("Sunset");
    Record(cmd::RecordAdd);
    ASSERT_EQ(appState.statusTextId, msg::RecordAdded);
    const int32_t id = OnlyStoredId();
    EXPECT_NE(id, 0);
    // After Add the store holds exactly one entry, in use, under the id the record stores.
    EXPECT_EQ(Store(), (std::vector<StoreItem>{{id, true}}));
    ExpectSound();
}

TEST_F(PictureFieldTest, APictureFileDroppedOnTheFieldIsTaken) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(
        PictureFile("drop.gif.png", Filled(4, 4, Qt::blue))))});
    // The field must accept the drag enter, or it would never be sent the drop.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Picture()->view(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Picture()->view(), &drop);
    ASSERT_TRUE(Picture()->hasPicture());
    EXPECT_EQ(Picture()->picture().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_TRUE(Active()->info().changed);
}

TEST_F(PictureFieldTest, PasteKeepsTheIdentifierAndModifyRewritesItsEntry) {
    TypeName("Sea");
    PasteFile(PictureFile("sea.png", Filled(6, 6, Qt::blue)));
    Record(cmd::RecordAdd);
    const int32_t id = OnlyStoredId();

    QGuiApplication::clipboard()->setImage(Filled(5, 5, Qt::green));
    OnPicture(&FormControl::paste);
    // A clipboard paste over a stored picture keeps that picture's identifier.
    EXPECT_EQ(Picture()->pictureId(), id);
    Record(cmd::RecordModify);
    ASSERT_EQ(appState.statusTextId, msg::RecordModified);
    EXPECT_EQ(OnlyStoredId(), id);
    // The old entry is freed and, the new picture being smaller, takes it in its place.
    EXPECT_EQ(Store(), (std::vector<StoreItem>{{id, true}}));

    // Answers Yes to the box RecordClear may raise, so the form clears and the stored record can
    // be reloaded.
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Record(cmd::RecordClear);
    Record(cmd::RecordFirst);
    EXPECT_EQ(Picture()->picture().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_FALSE(Active()->info().changed);

    // A copy added from the shown record gets a picture of its own.
    TypeName("Sea again");
    // The second Add starts from a loaded record's picture, yet it must store its own entry rather
    // than share the first record's.
    Record(cmd::RecordAdd);
    const std::vector<std::string> pictures = StoredPictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_NE(pictures[0], pictures[1]);
    ExpectSound();
}

TEST_F(PictureFieldTest, ModifyAfterCutOrClearReleasesTheOldPicture) {
    const std::pair<void (FormControl::*)(), const char*> edits[] = {
        {&FormControl::cut, "Cut"}, {&FormControl::clear, "Clear"}};
    // Each round starts from a cleared form and adds its own record, so the freed entry is the
    // last one in the store.
    for (const auto& [edit, name] : edits) {
        prompter_.AnswerNextBox(BoxAnswer::Yes);
        Record(cmd::RecordClear);
        TypeName(name);
        PasteFile(PictureFile("p.png", Filled(6, 6, Qt::red)));
        Record(cmd::RecordAdd);
        const int32_t id = Picture()->pictureId();
        ASSERT_NE(id, 0);
        OnPicture(edit);
        EXPECT_FALSE(Picture()->hasPicture());
        EXPECT_TRUE(Active()->info().changed);
        Record(cmd::RecordModify);
        ASSERT_EQ(appState.statusTextId, msg::RecordModified);
        const std::vector<StoreItem> store = Store();
        ASSERT_FALSE(store.empty());
        EXPECT_EQ(store.back(), (StoreItem{id, false})) << name;
    }
    // A record whose picture was removed stores "0" in its picture field.
    EXPECT_EQ(StoredPictures(), (std::vector<std::string>{"0", "0"}));

    // Reindex's compaction gives the space back.
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::Reindex);
    EXPECT_EQ(appState.statusTextId, msg::ReindexDone);
    // Compaction drops the freed entries, leaving the store empty.
    EXPECT_TRUE(Store().empty());
    ExpectSound();
}

TEST_F(PictureFieldTest, DeleteReleasesThePicturesNoOtherRecordHolds) {
    TypeName("Alpha");
    PasteFile(PictureFile("a.png", Filled(6, 6, Qt::red)));
    Record(cmd::RecordAdd);
    const int32_t id = OnlyStoredId();
    // A second record holding the same picture, as an import may make it.
    IsamDatabase* db = Active()->info().database;
    const std::string shared = BitmapFieldString(id);
    const char* beta[] = {"Beta", shared.c_str(), nullptr};
    // Added straight through ISAM, bypassing the form, so two records share one identifier.
    ASSERT_EQ(isamadd(db, nullptr, beta), 1);
    ASSERT_EQ(isamflush(db), 1);

    // Deleting reports a change of the picture field, so the form asks before it is cleared.
    const size_t before = prompter_.boxes().size();
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Record(cmd::RecordDelete);
    // Exactly one box is shown: the question about discarding the changed field.
    ASSERT_EQ(prompter_.boxes().size(), before + 1);
    EXPECT_EQ(LastBox(), "A field has changed. Are you sure you want to discard the changes?");
    EXPECT_EQ(appState.statusTextId, msg::RecordDeleted);
    EXPECT_FALSE(Picture()->hasPicture());
    EXPECT_EQ(Store(), (std::vector<StoreItem>{{id, true}}));  // Beta still holds it

    Record(cmd::RecordFirst);
    EXPECT_EQ(Name()->text(), "Beta");
    ASSERT_TRUE(Picture()->hasPicture());
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Record(cmd::RecordDelete);
    EXPECT_TRUE(StoredPictures().empty());
    // Once no record holds the identifier, deleting the last holder frees its entry.
    EXPECT_EQ(Store(), (std::vector<StoreItem>{{id, false}}));
    ExpectSound();
}

TEST_F(PictureFieldTest, ADeleteThatFindsNothingLeavesTheChangedPictureToBeStored) {
    TypeName("Alpha");
    PasteFile(PictureFile("red.png", Filled(6, 6, Qt::red)));
    Record(cmd::RecordAdd);
    const int32_t id = OnlyStoredId();
    PasteFile(PictureFile("green.png", Filled(6, 6, Qt::green)));
    TypeName("Alpha, renamed");
    // The form's renamed text matches no stored record, so the delete removes nothing.
    Record(cmd::RecordDelete);  // no stored record equals the form
    EXPECT_EQ(StoredPictures().size(), 1u);
    EXPECT_EQ(Store(), (std::vector<StoreItem>{{id, true}}));
    EXPECT_EQ(Picture()->pictureId(), id);
    // The green picture still waits to be stored: the store keeps the red entry in use and the
    // field keeps the same identifier.
    EXPECT_TRUE(Picture()->pictureModified());  // so that Modify still stores it
}

}  // namespace
