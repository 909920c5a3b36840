#include "pending_commands.h"

void OpenDatabaseCommand() {}

void DatabaseFileCommand(DocumentWindow*, int) {}

void RecordCommand(DocumentWindow*, int) {}

bool RecordMatchesStored(DocumentWindow*) { return false; }

void IndexCommand(DocumentWindow*, int) {}

void TransferCommand(DocumentWindow*, int) {}

void PrintingCommand(DocumentWindow*, int) {}

DocumentWindow* BuildDatabaseWindow(const Layout&) { return nullptr; }
