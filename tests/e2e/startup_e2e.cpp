// The real program started in its own process on a fresh registry key.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/test_window.h"
#include "tests/support/velmorant_process.h"

namespace {

int BitCount(DWORD mask) {
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// Starts the program and moves its window to (x, y); the moved rectangle.
RECT StartAndMove(VelmorantProcess& app, int x, int y) {
    RECT r = {0, 0, 0, 0};
    if (!app.Start())
        return r;
    SetWindowPos(app.window(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(app.window(), &r);
    return r;
}

void ExpectSavedRect(const RECT& r) {
    EXPECT_EQ(LONG(ReadSetting("Left").dword()), r.left);
    EXPECT_EQ(LONG(ReadSetting("Top").dword()), r.top);
    EXPECT_EQ(LONG(ReadSetting("Right").dword()), r.right);
    EXPECT_EQ(LONG(ReadSetting("Bottom").dword()), r.bottom);
}

// The names of the DLLs the exe file imports (in upper case), read from
// the file's headers.
struct ImageImports {
    bool read = false;
    std::set<std::string> dlls;
};

ImageImports ReadImports(const std::string& path) {
    ImageImports result;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return result;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > image.size())
        return result;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    auto sections = IMAGE_FIRST_SECTION(nt);
    // A relative address of the loaded image as an offset in the file.
    auto at = [&](DWORD rva) -> const char* {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
                size_t offset = rva - section.VirtualAddress + section.PointerToRawData;
                return offset < image.size() ? image.data() + offset : nullptr;
            }
        }
        return nullptr;
    };
    const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;
    auto import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress));
    for (; import && import->Name; ++import) {
        const char* name = at(import->Name);
        if (!name)
            return result;
        std::string dll(name);
        std::transform(dll.begin(), dll.end(), dll.begin(), [](char c) { return char(toupper(c)); });
        result.dlls.insert(dll);
    }
    result.read = import != nullptr;
    return result;
}

// The path of a module loaded in the process, or "".
std::string LoadedModulePath(DWORD processId, const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return "";
    std::string path;
    MODULEENTRY32 module = {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot, &module); more && path.empty(); more = Module32Next(snapshot, &module))
        if (lstrcmpiA(module.szModule, name) == 0)
            path = module.szExePath;
    CloseHandle(snapshot);
    return path;
}

// Whether the path is that of comctl32 version 6, which comes from the
// system's side-by-side folder of the common controls, never from system32.
bool IsCommonControlsSix(std::string path) {
    std::transform(path.begin(), path.end(), path.begin(), [](char c) { return char(tolower(c)); });
    return path.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0.") != std::string::npos;
}

std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

void SaveRect(const RECT& r) {
    WriteDwordSetting("Left", DWORD(r.left));
    WriteDwordSetting("Top", DWORD(r.top));
    WriteDwordSetting("Right", DWORD(r.right));
    WriteDwordSetting("Bottom", DWORD(r.bottom));
}

// Every value under the key with its type and data.
std::vector<std::string> StoredSettings() {
    std::vector<std::string> values;
    for (const std::string& name : SettingNames()) {
        StoredValue v = ReadSetting(name.c_str());
        values.push_back(name + ":" + std::to_string(v.type) + ":" + std::string(v.data.begin(), v.data.end()));
    }
    return values;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { DeleteSettingsKey(); }
    void TearDown() override { DeleteSettingsKey(); }
};

TEST_F(Startup, FirstStartShowsTheTopmostWindowAtTheLowerRightAndSavesItsPlace) {
    int rows = BitCount(GetLogicalDrives() & 0x3FFFFFF);
    RECT placed;
    {
        VelmorantProcess app;
        ASSERT_TRUE(app.Start());
        HWND w = app.window();
        char name[64] = "", caption[64] = "";
        GetClassNameA(w, name, sizeof name);
        GetWindowTextA(w, caption, sizeof caption);
        EXPECT_STREQ(name, "Velmorant");
        EXPECT_STREQ(caption, "Velmorant");
        EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        LONG style = GetWindowLongA(w, GWL_STYLE);
        EXPECT_TRUE(style & WS_MINIMIZEBOX);
        EXPECT_FALSE(style & WS_MAXIMIZEBOX);
        EXPECT_FALSE(style & WS_THICKFRAME);

        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, 240);
        EXPECT_EQ(client.bottom, 30 * rows);
        GetWindowRect(w, &placed);
        // The screen's corner, above the taskbar.
        const RECT work = WorkAreaOf(w);
        EXPECT_EQ(placed.right, work.right);
        EXPECT_EQ(placed.bottom, work.bottom);
        EXPECT_EQ(app.Close(), 0);
    }
    ExpectSavedRect(placed);
    EXPECT_EQ(ReadSetting("Top").type, DWORD(REG_DWORD));
}

TEST_F(Startup, SecondStartComesUpWhereTheFirstWasLeft) {
    RECT moved;
    {
        VelmorantProcess app;
        moved = StartAndMove(app, 100, 50);
        ASSERT_TRUE(app.window());
        EXPECT_EQ(moved.left, 100);
        EXPECT_EQ(app.Close(), 0);
    }
    VelmorantProcess again;
    ASSERT_TRUE(again.Start());
    RECT r;
    GetWindowRect(again.window(), &r);
    EXPECT_EQ(r.left, moved.left);
    EXPECT_EQ(r.top, moved.top);
    EXPECT_EQ(again.Close(), 0);
}

TEST_F(Startup, ExitFromTheTrayKeepsTheNormalPlace) {
    RECT shown;
    {
        VelmorantProcess app;
        shown = StartAndMove(app, 120, 80);
        ASSERT_TRUE(app.window());
        SendMessageA(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_FALSE(IsWindowVisible(app.window()));
        EXPECT_EQ(app.Close(), 0);
    }
    ExpectSavedRect(shown);
}

// Log-off and shut-down: the system asks, tells the program the session
// ends, and then ends the process without destroying its window. By then
// the place is saved and the icon has left the notification area, as at
// an ordinary exit.
TEST_F(Startup, EndOfSessionSavesThePlaceAndRemovesTheIconBeforeTheProcessIsEnded) {
    struct Case {
        const char* what;
        bool inTray;
        int x, y;
    } cases[] = {{"window shown", false, 130, 90}, {"window in the tray", true, 150, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSettingsKey();
        const RECT bar = TaskbarArea();
        const ScreenImage without = CaptureTray(bar);
        VelmorantProcess app;
        RECT shown = StartAndMove(app, c.x, c.y);
        HWND w = app.window();
        ASSERT_TRUE(w);
        ASSERT_EQ(shown.left, c.x);
        if (c.inTray) {
            SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_FALSE(IsWindowVisible(w));
        }
        RECT icon = {0, 0, 0, 0};
        ASSERT_TRUE(WaitUntil([&] {
            icon = TrayIconBox(CaptureTray(bar));
            return !IsRectEmpty(&icon) && !SameImage(without.Part(icon), CaptureTray(icon));
        }, 5000)) << "no icon in the notification area";

        DWORD_PTR agreed = 0;
        ASSERT_TRUE(SendMessageTimeoutA(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &agreed));
        EXPECT_TRUE(agreed);
        DWORD_PTR ignored;
        ASSERT_TRUE(SendMessageTimeoutA(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &ignored));
        ExpectSavedRect(shown);
        EXPECT_TRUE(WaitUntil([&] { return SameImage(without.Part(icon), CaptureTray(icon)); }, 5000))
            << "the icon stayed in the notification area";

        // The system ends the process; nothing more is written.
        ASSERT_TRUE(TerminateProcess(app.process(), 0));
        EXPECT_EQ(app.WaitForExit(10000), 0);
        ExpectSavedRect(shown);
    }
}

// Saved places near each edge of the work area, over the taskbar, partly
// off the screen, smaller and larger than the window, and on no monitor:
// the window comes up sized for its rows, wholly on the work area, keeping
// every edge of the saved place that the work area allows.
TEST_F(Startup, SavedPlaceAnywhereStartsTheWindowWhollyOnTheWorkArea) {
    const int rows = BitCount(GetLogicalDrives() & 0x3FFFFFF);
    RECT work, size;
    {
        VelmorantProcess app;
        ASSERT_TRUE(app.Start());
        work = WorkAreaOf(app.window());
        GetWindowRect(app.window(), &size);
        OffsetRect(&size, -size.left, -size.top);
        EXPECT_EQ(app.Close(), 0);
    }
    // Wine 10's desktop keeps no part of the screen for its taskbar: there
    // the place over the taskbar is one more at the bottom edge.
    if (work.bottom == GetSystemMetrics(SM_CYSCREEN))
        std::printf("note: the work area is the whole screen, so no place lies over a taskbar\n");
    const int w = size.right, h = size.bottom, half = GetSystemMetrics(SM_CYSCREEN) / 2;
    ASSERT_LT(h, half) << "too many drives for the cases' upper and lower halves";
    // Where the window's left and top edges are to be: the saved left or
    // top (the bottom in the lower half of the screen), or flush with an
    // edge of the work area.
    enum Edge { SAVED, SAVED_BOTTOM, FIRST, LAST };
    struct Case {
        const char* what;
        RECT saved;
        Edge x, y;
    } cases[] = {
        {"at the left edge", {work.left, 200, work.left + w, 200 + h}, SAVED, SAVED},
        {"at the top edge", {400, work.top, 400 + w, work.top + h}, SAVED, SAVED},
        {"at the right edge", {work.right - w, 200, work.right, 200 + h}, SAVED, SAVED},
        {"at the bottom edge of the work area", {300, work.bottom - h, 300 + w, work.bottom}, SAVED, SAVED_BOTTOM},
        {"a pixel from each corner", {work.left + 1, work.top + 1, work.left + 1 + w, work.top + 1 + h}, SAVED, SAVED},
        {"over the taskbar", {300, GetSystemMetrics(SM_CYSCREEN) - h, 300 + w, GetSystemMetrics(SM_CYSCREEN)}, SAVED,
         LAST},
        {"140 pixels past the right", {work.right - w + 140, 200, work.right + 140, 200 + h}, LAST, SAVED},
        {"past the left", {-100, 200, w - 100, 200 + h}, FIRST, SAVED},
        {"above the top", {300, -30, 300 + w, h - 30}, SAVED, FIRST},
        {"past the bottom right corner", {work.right - 20, work.bottom - 10, work.right - 20 + w, work.bottom - 10 + h},
         LAST, LAST},
        {"smaller than the window, in the corner", {1023, 767, 1024, 768}, LAST, LAST},
        {"smaller than the window, at the top left", {0, 0, 1, 1}, SAVED, SAVED},
        {"the whole screen", {0, 0, 1024, 768}, SAVED, SAVED},
        {"larger than the screen", {-500, 300, 2000, 1500}, FIRST, SAVED},
        {"on no monitor", {3000, 2000, 3000 + w, 2000 + h}, LAST, LAST},
        {"far away in 32 bits", {LONG(0x80000000), 0x7FFFFFF0, LONG(0x80000010), 0x7FFFFFFF}, LAST, LAST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ": " << Show(c.saved));
        DeleteSettingsKey();
        SaveRect(c.saved);
        VelmorantProcess app;
        ASSERT_TRUE(app.Start());
        RECT r, client;
        GetWindowRect(app.window(), &r);
        GetClientRect(app.window(), &client);
        EXPECT_EQ(client.right, 240);
        EXPECT_EQ(client.bottom, 30 * rows);
        EXPECT_EQ(r.right - r.left, w);
        EXPECT_EQ(r.bottom - r.top, h);
        EXPECT_TRUE(r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom)
            << Show(r) << " is not wholly on the work area " << Show(work);
        const int x = c.x == SAVED ? c.saved.left : c.x == FIRST ? work.left : work.right - w;
        const int y = c.y == SAVED ? c.saved.top : c.y == SAVED_BOTTOM ? c.saved.bottom - h
                    : c.y == FIRST ? work.top : work.bottom - h;
        EXPECT_EQ(r.left, x) << Show(r);
        EXPECT_EQ(r.top, y) << Show(r);
        EXPECT_EQ(app.Close(), 0);
    }
}

// A second start in the session brings the running copy's window to the
// front, out of the tray when it is hidden there, and ends with exit code
// 0 without reading or writing a setting: one process, one icon, and the
// first copy's settings and place as they were.
TEST_F(Startup, SecondStartBringsTheRunningCopyForwardAndEnds) {
    struct Case {
        const char* what;
        bool inTray, keyRemoved, settingsOpen;
    } cases[] = {
        {"window behind another program's", false, false, false},
        {"window in the tray", true, false, false},
        {"settings key removed meanwhile", false, true, false},
        // The dialog the user left open comes to the front with its window.
        {"settings dialog open, window in the tray", true, false, true},
    };
    TypingWindow other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSettingsKey();
        SaveRect({150, 60, 150 + 248, 60 + 100});
        WriteDwordSetting("ShowTime", 5000);
        WriteDwordSetting("ExFlag", 1);
        WriteDwordSetting("ExFree", 0);  // no alert: the icon holds still
        WriteTextSetting("Wav", "C:\\sounds\\low.wav");
        const RECT bar = TaskbarArea();
        VelmorantProcess first;
        ASSERT_TRUE(first.Start());
        HWND w = first.window();
        RECT placed;
        GetWindowRect(w, &placed);
        ASSERT_EQ(placed.left, 150);
        RECT icon = {0, 0, 0, 0};
        ASSERT_TRUE(WaitUntil([&] { return !IsRectEmpty(&(icon = TrayIconBox(CaptureTray(bar)))); }, 5000))
            << "no icon in the notification area";
        if (c.inTray) {
            SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_FALSE(IsWindowVisible(w));
        }
        HWND front = w;
        if (c.settingsOpen) {
            PostMessageA(w, WM_COMMAND, 2001, 0);  // the settings command of the menu
            front = WaitForProcessWindow(first.processId(), "#32770", "\x90\xDD\x92\xE8", 10000);  // 設定
            ASSERT_TRUE(front) << "no settings dialog";
        }
        ASSERT_TRUE(other.TakeTheKeyboard());
        ASSERT_NE(GetForegroundWindow(), front);
        if (c.keyRemoved)
            DeleteSettingsKey();
        const std::vector<std::string> stored = StoredSettings();

        VelmorantProcess second;
        ASSERT_TRUE(second.Launch());
        EXPECT_EQ(second.WaitForExit(20000), 0);
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(w) && GetForegroundWindow() == front; }, 5000))
            << "the running copy's window is not shown in front: visible " << IsWindowVisible(w) << ", in front "
            << GetForegroundWindow() << " (window " << w << ", expected " << front << ")";
        EXPECT_TRUE(first.running());
        EXPECT_EQ(RunningProcesses("velmorant.exe"), 1);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_TRUE(EqualRect(&r, &placed)) << Show(r);
        RECT iconNow = TrayIconBox(CaptureTray(bar));
        EXPECT_TRUE(EqualRect(&iconNow, &icon)) << "the notification area's icons are " << Show(iconNow)
                                                << " instead of " << Show(icon);
        EXPECT_EQ(SettingsKeyExists(), !c.keyRemoved);
        EXPECT_EQ(StoredSettings(), stored);

        if (c.settingsOpen)
            PostMessageA(front, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(first.Close(), 0);
        ExpectSavedRect(placed);
    }
}

// Two starts at the same moment: one of them runs, the other ends with
// exit code 0 once the first's window is there.
TEST_F(Startup, OfTwoStartsAtOnceOneRuns) {
    VelmorantProcess a, b;
    ASSERT_TRUE(a.Launch());
    ASSERT_TRUE(b.Launch());
    ASSERT_TRUE(WaitUntil([&] { return !a.running() || !b.running(); }, 30000)) << "both copies keep running";
    VelmorantProcess& ended = a.running() ? b : a;
    VelmorantProcess& running = a.running() ? a : b;
    EXPECT_EQ(ended.WaitForExit(0), 0);
    ASSERT_TRUE(running.WaitForMainWindow());
    EXPECT_EQ(RunningProcesses("velmorant.exe"), 1);
    EXPECT_EQ(running.Close(), 0);
}

}  // namespace

// Before WinMain the exe loads only what its first paint needs; the common
// controls come at the late start, in the version the manifest asks for.
TEST_F(Startup, CommonControlsAreLoadedAfterTheStartInTheManifestsVersion) {
    ImageImports imports = ReadImports(VelmorantExePath());
    ASSERT_TRUE(imports.read);
    EXPECT_EQ(imports.dlls, (std::set<std::string>{"ADVAPI32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL",
                                                   "USER32.DLL", "VERSION.DLL"}));

    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    std::string comctl32;
    EXPECT_TRUE(WaitUntil([&] { return !(comctl32 = LoadedModulePath(app.processId(), "comctl32.dll")).empty(); },
                          10000));
    EXPECT_TRUE(IsCommonControlsSix(comctl32)) << comctl32;
    EXPECT_EQ(app.Close(), 0);
}
