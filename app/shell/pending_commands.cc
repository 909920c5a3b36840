/*
 * Takes every printing command and does nothing; both arguments are unused.
 */
#include "pending_commands.h"

void PrintingCommand(DocumentWindow*, int) {}
