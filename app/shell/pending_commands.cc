#include "pending_commands.h"

void TransferCommand(DocumentWindow*, int) {}

void PrintingCommand(DocumentWindow*, int) {}
