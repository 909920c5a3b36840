// Define/Set Default.. (7001) and Reindex (1004) of a database window.
//
// Reindex asks "Are You Sure?", then rebuilds the database's index file from its data file: the
// new file holds the Physical Index and "Primary" over the first field, every other index being
// gone, and "Primary" becomes the current index, with no current record. A database with a
// bitmap store has it compacted. The status line shows "Reindexing the database..." meanwhile and
// "Reindex successful." after; a failure says "Re-Index failed. Exit and restart Quorvane" with
// the ISAM message, since the old indexes may already be gone.
#pragma once

class DocumentWindow;

void ReindexDatabase(DocumentWindow* window);

// Commands 7001 and 1004 on the active document window.
void IndexCommand(DocumentWindow* window, int command);
