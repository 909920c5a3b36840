// Faults injected into the file calls of the running process: the Nth call that touches a file
// under a chosen directory fails with EIO, or the process is killed (SIGKILL) just before it.
//
// Linking fault_injection.cc into a test program puts its own definitions of the C library's
// file calls (open, read, pwrite, rename, fopen, fwrite, fsync, ...) in front of the library's;
// until `ArmFaults` they only pass every call on. Counted are the calls that name a path under
// the directory and the calls on descriptors and streams opened there. Meant for a child process
// made with fork, which runs one command and exits.
#pragma once

#include <cstdint>
#include <string>

enum class FaultMode {
    kCount,  // only count
    kFail,   // call number `at` fails with EIO, without doing anything (a close still closes)
    kKill,   // the process kills itself just before call number `at`
};

void ArmFaults(const std::string& directory, FaultMode mode, int64_t at);
// The calls counted since `ArmFaults`, and whether the fault was injected.
int64_t FaultCalls();
bool FaultInjected();
