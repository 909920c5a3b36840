/*
 * Repairs the database named by the first operand and prints the repair's summary, or fails with
 * its message.
 */
#include "repair_command.h"

#include "app/model/definitions/database_repair.h"

int RunRepair(const Invocation& invocation, Io& io) {
    RepairReport report;
    std::string error;
    if (!RepairDatabase(invocation.operands[0], &report, &error)) {
        return Fail(io, invocation, error);
    }
    io.out << RepairSummary(report);
    return kExitOk;
}
