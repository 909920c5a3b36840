// The fixture of the widget tests of data entry and of the commands above it: the windows'
// fixture whose commands go to data entry's entry points, with databases opened in database
// windows as Open Database... opens them once its file is chosen.
#pragma once

#include <string>

#include "app/commands/dataentry/record_menu.h"
#include "app/windows/windows_test_fixture.h"

class DatabaseWindowTest : public WindowsTest {
protected:
    // Data entry's commands on the active window: the Record menu with Find, Define Index and
    // Reindex, Delete Database and Delete All Records, the table of records.
    void Dispatch(int command) override;

    // Opens the database of the definition `definition` in a database window, which becomes the
    // active one; null when it cannot be opened (after the boxes that say why).
    DocumentWindow* OpenDatabase(const std::string& definition);

    // A Record command as its accelerator issues it: only while the window offers it.
    void Shortcut(int command);
    // Whether the active window offers the Record command `command`, as its menu item shows.
    bool Offered(int command) const { return RecordCommandOffered(Active(), command); }
};
