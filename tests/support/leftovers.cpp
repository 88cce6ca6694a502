// After every test, what it left for the tests after it, printed with its
// name: windows of the test process, programs still running, drive
// letters, the program's settings key, the prefix's font mapping and
// display scale, files on the sized drives, mounts in the test
// environment. A test whose result depends on the ones before it can so
// be traced to what they left. (Linked into each test program, not into
// the support library, whose unreferenced parts the linker drops.)
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include "tests/support/folder_tree.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

// EnumWindows passes the top-level windows of other processes too, so those are skipped; TRUE
// keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND window, LPARAM into) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == GetCurrentProcessId())
        reinterpret_cast<std::set<HWND>*>(into)->insert(window);
    return TRUE;
}

// The values of a registry key as name=data texts.
std::map<std::string, std::string> KeyValues(HKEY root, const char* path) {
    std::map<std::string, std::string> values;
    HKEY key;
    // A key that does not exist gives an empty map, so a key made by a test shows up through the
    // values in it.
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[1024];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set to the
        // full buffers again for the next value.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        std::string text;
        // Data of whatever type becomes two hex digits a byte, so that binary values compare as
        // text too: the bytes 01 00 give "0100".
        for (DWORD k = 0; k < dataSize; ++k) {
            char hex[4];
            snprintf(hex, sizeof hex, "%02x", data[k]);
            text += hex;
        }
        values[name] = text;
    }
    RegCloseKey(key);
    return values;
}

// One snapshot of what a test can leave behind; two of them are compared to find what changed
// between.
struct State {
    std::set<HWND> windows;
    DWORD drives = 0;
    bool settingsKey = false;
    int programs = 0;
    std::map<std::string, std::string> fonts, userScale, machineScale;
    std::set<std::string> files, mounts;
};

std::set<std::string> SizedDriveFiles() {
    std::set<std::string> files;
    if (!SizedDrivesAvailable())
        return files;
    // Looks at the top folder of the six drives a to f without going into subfolders; a drive
    // whose search fails adds nothing.
    for (char name : std::string("abcdef")) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(WindowsPath(SizedDrive(name) + "/*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, ".."))
                files.insert(SizedDrive(name) + "/" + found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return files;
}

// The mounts below the test environment's folder, from the Unix side.
std::set<std::string> EnvironmentMounts() {
    std::set<std::string> mounts;
    // With an empty folder name the prefix tested below would be "/", which fits every absolute
    // mount point.
    if (TestEnvDir().empty())
        return mounts;
    std::string table = ReadUnixFile("/proc/self/mounts");
    for (size_t at = 0; at < table.size();) {
        size_t end = table.find('\n', at);
        std::string line = table.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? table.size() : end + 1;
        size_t from = line.find(' ');
        if (from == std::string::npos)
            continue;
        // The mount point is the second field: in "/dev/loop0 /env/a ext4 rw 0 0" the first space
        // is at 10 and the next at 17, so 17 - 10 - 1 = 6 characters give "/env/a".
        std::string point = line.substr(from + 1, line.find(' ', from + 1) - from - 1);
        // The added slash keeps neighbours out: for the folder /env, /env/a counts, while /env2/a
        // and /env itself do not.
        if (point.compare(0, TestEnvDir().size() + 1, TestEnvDir() + "/") == 0)
            mounts.insert(point);
    }
    return mounts;
}

State Now() {
    State s;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&s.windows));
    s.drives = GetLogicalDrives();
    s.settingsKey = SettingsKeyExists();
    s.programs = RunningProcesses("velmorant.exe");
    s.fonts = KeyValues(HKEY_CURRENT_USER, "Software\\Wine\\Fonts\\Replacements");
    s.userScale = KeyValues(HKEY_CURRENT_USER, "Control Panel\\Desktop");
    s.machineScale = KeyValues(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts");
    s.files = SizedDriveFiles();
    s.mounts = EnvironmentMounts();
    return s;
}

// Compares both ways, so that a file or mount that a test took away is named like one it added.
template <class Set>
void NameAdded(const char* test, const char* what, const Set& before, const Set& after) {
    for (const auto& item : after)
        if (!before.count(item))
            printf("[ LEFTOVER ] %s left %s %s\n", test, what, item.c_str());
    for (const auto& item : before)
        if (!after.count(item))
            printf("[ LEFTOVER ] %s removed %s %s\n", test, what, item.c_str());
}

void NameChanged(const char* test, const char* what, const std::map<std::string, std::string>& before,
                 const std::map<std::string, std::string>& after) {
    for (const auto& value : after) {
        auto was = before.find(value.first);
        // A value that is new and one whose data differs are both called changed.
        if (was == before.end() || was->second != value.second)
            printf("[ LEFTOVER ] %s changed %s value \"%s\"\n", test, what, value.first.c_str());
    }
    for (const auto& value : before)
        if (!after.count(value.first))
            printf("[ LEFTOVER ] %s removed %s value \"%s\"\n", test, what, value.first.c_str());
}

// Keeps the state seen at the end of the previous test, or at the program's start before the first
// one, and prints the differences when a test ends, after its fixture has been torn down.
class LeftoverReport : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override { last_ = Now(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        const char* test = name.c_str();
        State now = Now();
        for (HWND window : now.windows)
            if (!last_.windows.count(window))
                printf("[ LEFTOVER ] %s left %s, %s\n", test, WindowText(window).c_str(),
                       IsWindowVisible(window) ? "shown" : "hidden");
        // Bit 0 stands for A:, so i = 3 tests the value 8, drive D:.
        for (int i = 0; i < 26; ++i) {
            DWORD bit = 1u << i;
            if ((now.drives & bit) != (last_.drives & bit))
                printf("[ LEFTOVER ] %s %s drive %c:\n", test, now.drives & bit ? "left" : "removed", 'A' + i);
        }
        if (now.settingsKey && !last_.settingsKey)
            printf("[ LEFTOVER ] %s left the program's settings key\n", test);
        if (now.programs > last_.programs)
            printf("[ LEFTOVER ] %s left %d velmorant.exe running\n", test, now.programs - last_.programs);
        NameChanged(test, "the font mapping's", last_.fonts, now.fonts);
        NameChanged(test, "the user's desktop", last_.userScale, now.userScale);
        NameChanged(test, "the machine's font scale", last_.machineScale, now.machineScale);
        NameAdded(test, "the file", last_.files, now.files);
        NameAdded(test, "the mount", last_.mounts, now.mounts);
        fflush(stdout);
        // The new state becomes the base, so a leftover is put down to the test in which it
        // appeared and not again to those after it.
        last_ = now;
    }
    State last_;
};

// Initialising this constant adds the listener before the tests run; the listener list owns the
// object and deletes it, and the comma expression gives the constant its value.
const bool registered = (::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverReport), true);

}  // namespace
