// Real drives under Wine: drive letters defined at Unix folders with a
// drive type through Wine's mount manager, and the sized tmpfs folders
// that the test environment mounts (a, b, c, d, e, f: 64, 64, 128, 32,
// 256 and 16 MiB).
#pragma once
#include <windows.h>
#include <string>

// The test environment's folder (Unix path), from VELMORANT_TESTENV.
std::string TestEnvDir();
// Whether the sized tmpfs folders are mounted (the tests that need them
// skip otherwise).
bool SizedDrivesAvailable();
// Unix path of the tmpfs folder with the given name.
std::string SizedDrive(char name);
// A Unix path as Windows sees it through drive Z:.
std::string WindowsPath(const std::string& unixPath);

// Defines the letter at the Unix folder with a DRIVE_* type; false when
// the mount manager refuses.
bool DefineDrive(char letter, const std::string& unixPath, UINT type);
bool RemoveDrive(char letter);

// Sends the window what the system sends top-level windows when a
// volume's letter comes (DBT_DEVICEARRIVAL) or goes
// (DBT_DEVICEREMOVECOMPLETE): WM_DEVICECHANGE with the volume's record.
// Without its record such a message is not delivered to another process
// by newer Wines. False when the window did not answer within 5 s.
bool SendVolumeChange(HWND window, char letter, bool arrived);

// Sets the free space of the tmpfs folder to the given bytes (a multiple
// of 4096) by writing a filler file; false when it cannot.
bool SetDriveFree(const std::string& unixPath, ULONGLONG freeBytes);
// Removes every file the tests left in the folder.
void ClearDrive(const std::string& unixPath);

// Defines a letter for the lifetime of the object.
class ScopedDrive {
public:
    ScopedDrive(char letter, const std::string& unixPath, UINT type);
    ~ScopedDrive();
    ScopedDrive(const ScopedDrive&) = delete;
    ScopedDrive& operator=(const ScopedDrive&) = delete;
    bool ok() const { return ok_; }
private:
    char letter_;
    bool ok_;
};
