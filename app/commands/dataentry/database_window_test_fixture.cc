/*
 * Sends each command the fixture dispatches to the data entry routine that serves it, and opens
 * definitions as database windows.
 */
#include "database_window_test_fixture.h"

#include "app/model/definitions/layout_file.h"
#include "app/windows/commands.h"
#include "database_commands.h"
#include "database_window.h"
#include "indexing.h"
#include "record_find.h"
#include "table_view.h"

void DatabaseWindowTest::Dispatch(int command) {
    DocumentWindow* window = Active();
    switch (command) {
    case cmd::RecordFind:
    case cmd::RecordFindNext:
    case cmd::RecordFindPrevious:
        FindCommand(window, command);
        break;
    case cmd::DefineIndex:
    case cmd::Reindex:
        IndexCommand(window, command);
        break;
    case cmd::DeleteDatabase:
    case cmd::DeleteAllRecords:
        DatabaseFileCommand(window, command);
        break;
    case cmd::TableView:
        ToggleTableView(window);
        break;
    default:
        // Every id from RecordAdd to RecordLast inclusive is taken as a Record command; any other
        // id fails the test.
        if (command >= cmd::RecordAdd && command <= cmd::RecordLast) {
            RecordCommand(window, command);
        } else {
            ADD_FAILURE() << "no data entry command " << command;
        }
        break;
    }
}

DocumentWindow* DatabaseWindowTest::OpenDatabase(const std::string& definition) {
    Layout layout;
    const LayoutFileStatus read = ReadLayoutFile(definition, &layout);
    EXPECT_TRUE(read.ok()) << definition;
    // A layout that cannot be read builds no window, so the caller gets null after the failed
    // expectation.
    DocumentWindow* window = read.ok() ? BuildDatabaseWindow(layout, definition) : nullptr;
    Settle();
    return window;
}

void DatabaseWindowTest::Shortcut(int command) {
    // A command that is not offered does nothing at all, with no box and no failure, like a grayed
    // menu item.
    if (Offered(command)) Command(command);
}
