// The File commands that keep a person's records safe: Repair Database (1060) and Sync Every
// Change to Disk (1061).
//
// Repair Database builds a database anew from every record and picture that can still be read
// (database_repair.h), keeps the old files with ".damaged" added to their names, and says what
// it kept and dropped, or why it could not. With a database window active it repairs that
// window's database; otherwise it asks for the database as Open Database... does. A database
// window open on it is closed first (asking, as closing asks, when its form changed) and opened
// again afterwards; a window busy with an import or export keeps it from being repaired.
//
// Sync Every Change to Disk is remembered between runs (program_settings.h). While it is on, the
// ISAM layer syncs every change to the disk before the change ends and every file built aside
// before it is renamed into place, so that a change that ended survives a power cut; while it is
// off, a crash may lose the last changes, but never leaves half of one.
#pragma once

class DocumentWindow;

void RepairDatabaseCommand(DocumentWindow* active);

// Gives the remembered setting to the ISAM layer; at start-up.
void ApplySyncSetting();
// Turns the setting over, remembers it and gives it to the ISAM layer; answers the new state.
bool ToggleSyncEveryChange();
