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
// Every delay back to 0.
void ResetSlowDelays();

