// Repair Database and Sync Every Change to Disk, worked through the menu commands: a database
// whose data file has damaged blocks is repaired from its window or from the file dialog, every
// question answered by the scripted prompter; the sync setting is remembered between runs and
// switches the ISAM layer's syncing.
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/database_files.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/definitions/test_database.h"
#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"
#include "app/windows/commands.h"
#include "app/windows/program_settings.h"
#include "base/little_endian.h"
#include "engine/isam/isamcheck.h"
#include "engine/isam/sync.h"
#include "shell_test_fixture.h"

namespace {

using Names = std::vector<std::string>;

constexpr int32_t kPictureId = 777;

class DurabilityTest : public ShellTest {
protected:
    // The definition "People" (Name, City and a bitmap field Photo) and its database of four
    // records, Ada and Barbara with the same picture; closed.
    void SetUp() override {
        ShellTest::SetUp();
        definition_ = File("people.qv");
        Layout layout;
        layout.header.title = "People";
        layout.header.windowRect = {10, 10, 400, 250};
        layout.header.font = DefaultFontBlock(-13, 7);
        layout.controls = {FormRecord("edit", "Name", WS_BORDER | WS_TABSTOP, 80, 10, 100),
                           FormRecord("edit", "City", WS_BORDER | WS_TABSTOP, 80, 40, 101),
                           FormRecord("Bitmap", "Photo", WS_BORDER, 80, 70, 102, 60)};
        ASSERT_TRUE(WriteLayoutFile(definition_, layout).ok());
        ASSERT_TRUE(CreateDatabaseFiles(definition_, layout).ok);

        const RgbImage image{2, 2, std::vector<uint8_t>(12, 200)};
        const ChangedBitmap picture{kPictureId, &image};
        std::string failure;
        WriteNewBitmaps(File("people.qvn"), {&picture, 1},
                        [&](const std::string& text) { failure = text; });
        ASSERT_EQ(failure, "");
        IsamDatabase* db = isamopen(definition_.c_str());
        ASSERT_NE(db, nullptr);
        const std::string photo = BitmapFieldString(kPictureId);
        for (const Names& person : {Names{"Ada", "London", photo}, Names{"Grace", "Arlington", "0"},
                                    Names{"Edsger", "Nuenen", "0"},
                                    Names{"Barbara", "Boston", photo}}) {
            const char* fields[] = {person[0].c_str(), person[1].c_str(), person[2].c_str(),
                                    nullptr};
            ASSERT_EQ(isamadd(db, nullptr, fields), 1);
        }
        ASSERT_EQ(isamflush(db), 1);
        ASSERT_EQ(isamclose(db), 1);
        for (const char* name : kFiles) sound_.push_back(Read(File(name)));
    }

    // The files as SetUp made them, without the kept ones of a repair.
    void Restore() {
        for (size_t i = 0; i < std::size(kFiles); ++i) {
            Write(File(kFiles[i]), sound_[i]);
            std::filesystem::remove(File(kFiles[i] + std::string(".damaged")));
        }
    }

    // Damages the blocks of Grace and Barbara: Grace's length word runs past the end of the
    // file, and Barbara's block has zeros in the middle of its fields.
    void DamageTwoBlocks() {
        damaged_ = Read(File("people.DB"));
        std::vector<size_t> blocks;
        const auto* bytes = reinterpret_cast<const uint8_t*>(damaged_.data());
        for (size_t p = 4 + GetU16(bytes); p + 2 <= damaged_.size();) {
            blocks.push_back(p);
            const int16_t word = GetI16(bytes + p);
            p += 2 + size_t(word < 0 ? -word : word);
        }
        ASSERT_EQ(blocks.size(), 4u);
        damaged_[blocks[1]] = '\xff';
        damaged_[blocks[1] + 1] = '\x7f';
        damaged_.replace(blocks[3] + 3, 4, "\0\0\0\0", 4);
        Write(File("people.DB"), damaged_);
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Opens the database with Open Database..., as the user would.
    void OpenPeople() {
        prompter_.ChooseNextFile(definition_);
        Command(cmd::OpenDatabase);
        ASSERT_NE(Active(), nullptr);
        ASSERT_EQ(Active()->info().kind, DatabaseWindow);
    }

    // The database window open on the database; null when there is none.
    DocumentWindow* PeopleWindow() const {
        for (DocumentWindow* window : frame()->client()->documentWindows()) {
            if (window->info().kind == DatabaseWindow) return window;
        }
        return nullptr;
    }

    // The first fields of the stored records in the order of Primary, read through the database
    // window when one is open.
    Names StoredNames() const {
        Names names;
        DocumentWindow* window = PeopleWindow();
        IsamDatabase* db =
            window != nullptr ? window->info().database : isamopen(definition_.c_str());
        EXPECT_NE(db, nullptr);
        if (db == nullptr) return names;
        IsamIndex* primary = isamgetindex(db, "Primary");
        for (int r = isamfirst(db, primary); r == 1; r = isamnext(db, primary)) {
            char buffer[256] = {};
            const char* fields[4] = {};
            EXPECT_EQ(isamread(db, primary, fields, buffer, sizeof buffer), 1);
            names.emplace_back(fields[0]);
        }
        if (window == nullptr) {
            EXPECT_EQ(isamclose(db), 1);
        }
        return names;
    }

    // What the repair of the damaged file reports, and what it leaves.
    void ExpectRepaired() {
        const std::string summary = LastBox().text;
        EXPECT_NE(summary.find("salvaged 2 records; dropped"), std::string::npos) << summary;
        EXPECT_NE(summary.find("at 2 places"), std::string::npos) << summary;
        EXPECT_NE(summary.find("kept 1 pictures"), std::string::npos) << summary;
        EXPECT_EQ(LastBox().icon, BoxIcon::Information);
        EXPECT_EQ(StoredNames(), (Names{"Ada", "Edsger"}));
        EXPECT_TRUE(isamcheck(definition_.c_str()).ok());
        EXPECT_EQ(Read(File("people.DB.damaged")), damaged_);
        EXPECT_TRUE(std::filesystem::exists(File("people.IDX.damaged")));
        EXPECT_TRUE(std::filesystem::exists(File("people.qvn.damaged")));
    }

    // The program run again: a new frame over the same settings.
    void Restart() {
        DestroyAllDocuments();
        mainWindow_.reset();
        ShowMainWindow();
    }

    const MessageBoxRequest& LastBox() const { return prompter_.boxes().back(); }

    static constexpr const char* kFiles[] = {"people.DB", "people.IDX", "people.qvn"};

    std::string definition_;
    std::vector<std::string> sound_;
    std::string damaged_;
};

// The active window's database is closed (its changed form asked about first), repaired and
// opened again in a window of its own.
TEST_F(DurabilityTest, TheActiveDatabaseIsRepairedAndOpenedAgain) {
    DamageTwoBlocks();
    OpenPeople();
    auto* name = qobject_cast<QLineEdit*>(Active()->surface()->controls().at(0)->view());
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "Alan");
    ASSERT_TRUE(Active()->info().changed);

    // No: the window stays as it is, and so do its files.
    prompter_.AnswerNextBox(BoxAnswer::No);
    Command(cmd::RepairDatabase);
    ASSERT_EQ(prompter_.boxes().size(), 1u);
    EXPECT_EQ(LastBox().text, "People record has been changed. Do you want to continue?");
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(name->text(), "Alan");
    EXPECT_FALSE(std::filesystem::exists(File("people.DB.damaged")));

    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::RepairDatabase);
    ASSERT_EQ(prompter_.boxes().size(), 3u);
    EXPECT_EQ(prompter_.fileRequests().size(), 1u);  // Open Database's only
    ExpectRepaired();
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(Active()->info().kind, DatabaseWindow);
    EXPECT_EQ(Active()->info().fileName, definition_);
    EXPECT_EQ(DocumentWindow::openWindows(), 1);
    EXPECT_NE(Active()->info().currentIndex, nullptr);
    EXPECT_EQ(appState.statusTextId, 0);
}

// Without a database window the database is chosen in the open dialog; a database window open on
// it elsewhere is closed for the repair and opened again.
TEST_F(DurabilityTest, WithoutADatabaseWindowTheDatabaseIsChosen) {
    for (const bool openElsewhere : {false, true}) {
        SCOPED_TRACE(openElsewhere);
        Restore();
        DamageTwoBlocks();
        if (openElsewhere) {
            OpenPeople();
            Command(cmd::New);  // a definition window is active
        }
        prompter_.ClearRecords();
        prompter_.ChooseNextFile(File("PEOPLE.db"));
        Command(cmd::RepairDatabase);
        ASSERT_EQ(prompter_.fileRequests().size(), 1u);
        EXPECT_EQ(prompter_.fileRequests()[0].initialText, "*.qv");
        EXPECT_FALSE(prompter_.fileRequests()[0].save);
        ASSERT_EQ(prompter_.boxes().size(), 1u);  // only what the repair did
        ExpectRepaired();
        EXPECT_EQ(PeopleWindow() != nullptr, openElsewhere);
    }
    // Cancelled: nothing happens. (The database window opened again is active now.)
    Command(cmd::New);
    prompter_.ClearRecords();
    Command(cmd::RepairDatabase);
    EXPECT_EQ(prompter_.fileRequests().size(), 1u);
    EXPECT_EQ(prompter_.boxes().size(), 0u) << LastBox().text;
}

TEST_F(DurabilityTest, AFailedRepairSaysWhyAndLeavesTheFiles) {
    const std::string header("\x05\x00\x02\x00", 4);  // field names that run past the file
    Write(File("people.DB"), header);
    prompter_.ChooseNextFile(definition_);
    Command(cmd::RepairDatabase);
    ASSERT_EQ(prompter_.boxes().size(), 1u);
    EXPECT_EQ(LastBox().text.rfind("The database could not be repaired: nothing can be salvaged",
                                   0),
              0u)
        << LastBox().text;
    EXPECT_EQ(LastBox().icon, BoxIcon::Error);
    EXPECT_EQ(Read(File("people.DB")), header);
    EXPECT_FALSE(std::filesystem::exists(File("people.DB.damaged")));
}

// A window busy with an import or export keeps its database from being repaired: the item is
// grayed while it is active, and choosing its database elsewhere is refused.
TEST_F(DurabilityTest, ABusyWindowIsNotRepairedUnderItsImport) {
    OpenPeople();
    DocumentWindow* people = Active();
    EXPECT_TRUE(Enabled(cmd::RepairDatabase));
    people->info().busy = true;
    EXPECT_FALSE(Enabled(cmd::RepairDatabase));

    Command(cmd::New);
    EXPECT_TRUE(Enabled(cmd::RepairDatabase));
    prompter_.ChooseNextFile(definition_);
    Command(cmd::RepairDatabase);
    ASSERT_EQ(prompter_.boxes().size(), 1u);
    EXPECT_EQ(LastBox().text, "File: " + definition_ + " already open.");
    EXPECT_EQ(DocumentWindow::openWindows(), 2);
    EXPECT_FALSE(std::filesystem::exists(File("people.DB.damaged")));
    people->info().busy = false;
}

// The setting is off until chosen, is remembered for the next run, and is what the ISAM layer
// syncs by.
TEST_F(DurabilityTest, SyncEveryChangeIsRememberedAndReachesTheEngine) {
    QAction* item = frame()->menuItem(cmd::SyncEveryChange);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(isamsyncing);
    EXPECT_FALSE(BitmapStoreSync());
    EXPECT_TRUE(Enabled(cmd::SyncEveryChange));

    item->trigger();  // as the user chooses it
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(isamsyncing);
    EXPECT_TRUE(BitmapStoreSync());
    EXPECT_TRUE(SyncEveryChange());

    // The next run starts with it, whatever the engine was left at.
    isamsetsync(0);
    SetBitmapStoreSync(false);
    Restart();
    EXPECT_TRUE(isamsyncing);
    EXPECT_TRUE(BitmapStoreSync());
    item = frame()->menuItem(cmd::SyncEveryChange);
    EXPECT_TRUE(item->isChecked());

    // Changes go on being made with it.
    OpenPeople();
    auto* name = qobject_cast<QLineEdit*>(Active()->surface()->controls().at(0)->view());
    QTest::keyClicks(name, "Alan");
    Command(cmd::RecordAdd);
    EXPECT_EQ(StringText(appState.statusTextId), "Record added.");

    Command(cmd::SyncEveryChange);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(isamsyncing);
    EXPECT_FALSE(BitmapStoreSync());
    EXPECT_FALSE(SyncEveryChange());
    isamsetsync(1);
    SetBitmapStoreSync(true);
    Restart();
    EXPECT_FALSE(isamsyncing);
    EXPECT_FALSE(BitmapStoreSync());
    EXPECT_FALSE(frame()->menuItem(cmd::SyncEveryChange)->isChecked());
}

}  // namespace
