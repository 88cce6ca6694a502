// The test environment's slow drive (tests/slowfs.py): a FUSE mirror of a
// 48 MiB tmpfs whose free-space queries, listings and look-ups sleep for
// the seconds written into its control files, as a share that does not
// answer. Its calls count themselves, so a test sees how often a program
// asked.
#pragma once
#include <string>

// Whether the environment could start it (VELMORANT_SLOWFS is 1).
bool SlowDriveAvailable();
// Why it is missing, for the skip message.
std::string SlowDriveMissingReason();
// Unix path of the mount.
std::string SlowDriveFolder();

// Sets the delay of "statfs", "readdir" or "getattr"; lowering it wakes the
// calls that sleep already.
bool SetSlowDelay(const char* operation, double seconds);
// The calls of the operation since the file system started (0 before the
// first).
long SlowCallCount(const char* operation);
// Those of them that found a delay set and slept: the calls made while the
// drive does not answer (the wineserver's never sleep).
long SleptCallCount(const char* operation);
// The calls of the operation after the first `after` of them, one a line:
// number, operation, process id, program, "slept"; for a failure's message.
std::string SlowCallLog(const char* operation, long after);
// Every delay back to 0.
void ResetSlowDelays();

