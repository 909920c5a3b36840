#include "pending_commands.h"

void TransferCommand(DocumentWindow*, int) {}
