#include "tests/support/soak.h"
#include <psapi.h>
#include "tests/support/gdi_table.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"
#include <vector>

namespace {

const UINT IDM_SETTINGS = 2001, IDM_ABOUT = 2002, IDM_REFRESH_NOW = 2004;
const UINT WM_TRAYICON = WM_APP + 100;

struct WindowCount {
    DWORD processId;
    long count;
};

BOOL CALLBACK CountChild(HWND, LPARAM data) {
    ++reinterpret_cast<WindowCount*>(data)->count;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM data) {
    WindowCount* c = reinterpret_cast<WindowCount*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == c->processId) {
        ++c->count;
        EnumChildWindows(window, CountChild, data);
    }
    return TRUE;
}

long ProcessHandles(DWORD processId) {
    // GetProcessHandleCount reads 0 under Wine; the system's handle list
    // is available on both. -1 when it cannot be read.
    struct Entry {
        ULONG ownerPid;
        BYTE type, flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    typedef LONG(WINAPI * Query)(ULONG, PVOID, ULONG, PULONG);
    Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<BYTE> buffer(1 << 20);
    for (;;) {
        ULONG returned = 0;
        LONG status = query(16, buffer.data(), ULONG(buffer.size()), &returned);  // system handle information
        if (status == LONG(0xC0000004)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0)
            return -1;
        break;
    }
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    const Entry* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
    long n = 0;
    for (ULONG i = 0; i < count; ++i)
        n += entries[i].ownerPid == processId;
    return n;
}

bool WaitGone(HWND window, DWORD timeoutMs) {
    return WaitUntil([&] { return !IsWindow(window); }, timeoutMs);
}

// A visible dialog owned by the main window, other than the one given.
HWND WaitForOwnedDialog(const SoakTarget& t, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] {
        found = FindProcessWindow(t.processId, "#32770", nullptr);
        return found && IsWindowVisible(found) && GetWindow(found, GW_OWNER) == t.window;
    }, timeoutMs);
    return found && IsWindowVisible(found) ? found : nullptr;
}

// Once the dialog that was asked for shows, keeps it open for a while and
// closes it the way Esc does.
bool CloseDialogWhenShown(const SoakTarget& t, DWORD keepOpenMs) {
    HWND dialog = WaitForOwnedDialog(t, 10000);
    if (!dialog)
        return false;
    Sleep(keepOpenMs);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return WaitGone(dialog, 10000);
}

bool OpenAndCloseDialog(const SoakTarget& t, UINT command, DWORD keepOpenMs) {
    PostMessageA(t.window, WM_COMMAND, command, 0);
    return CloseDialogWhenShown(t, keepOpenMs);
}

bool OpenAndCloseFolders(const SoakTarget& t, DWORD keepOpenMs) {
    // A click on the first row's bar.
    PostClick(t.window, MAKELPARAM(100, 20));
    return CloseDialogWhenShown(t, keepOpenMs);
}

bool OpenAndCloseMenu(const SoakTarget& t) {
    PostMessageA(t.window, WM_RBUTTONDOWN, 0, MAKELPARAM(60, 5));
    HWND menu = nullptr;
    bool open = WaitUntil([&] {
        menu = FindProcessWindow(t.processId, "#32768", nullptr);
        return menu && IsWindowVisible(menu);
    }, 5000);
    if (!open)
        return false;
    PostMessageA(t.window, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(t.window, WM_CANCELMODE, 0, 0);
    return WaitUntil([&] { return !IsWindowVisible(menu); }, 5000);
}

}  // namespace

// A paint in progress holds its font, brushes and pens for as long as it
// waits for the drives' answers; those come and go, a leak stays. The
// fewest objects of a few looks apart is the program's own count.
long SettledGdiObjects(HANDLE process) {
    long fewest = GdiTableObjects(process);
    for (int look = 0; look < 4; ++look) {
        Sleep(37);
        long now = GdiTableObjects(process);
        fewest = now < fewest ? now : fewest;
    }
    return fewest;
}

SoakFigures MeasureSoak(const SoakTarget& t, const LeakProbe* userSince) {
    SoakFigures f;
    f.gdiObjects = SettledGdiObjects(t.process);
    f.userKept = userSince ? userSince->Leaked() : 0;
    f.handles = ProcessHandles(t.processId);
    WindowCount c = {t.processId, 0};
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&c));
    f.windows = c.count;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(t.process, &memory, sizeof memory);
    f.privateBytes = memory.PagefileUsage;
    return f;
}

void PrintSoakFigures(FILE* out, const char* label, const SoakFigures& f) {
    fprintf(out, "%-6s GDI objects %5ld  USER objects kept %4ld  handles %5ld  windows %4ld  private memory %8lu KiB\n",
            label, f.gdiObjects, f.userKept, f.handles, f.windows, static_cast<unsigned long>(f.privateBytes / 1024));
}

void HideInTray(const SoakTarget& t) {
    // A window that hides before it has drawn once since it came back keeps
    // fewer of the system's objects than one that has drawn.
    SendMessageA(t.window, WM_COMMAND, IDM_REFRESH_NOW, 0);
    SendMessageA(t.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void ShowFromTray(const SoakTarget& t) {
    SendMessageA(t.window, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
}

bool SoakActions(const SoakTarget& t, const SoakPlan& plan, int round) {
    bool ok = true;
    auto check = [&](bool done, const char* what) {
        if (!done)
            fprintf(stderr, "soak: %s did not work\n", what);
        ok = ok && done;
    };
    // Moves over every place the refreshes' moves go to: the cursors the
    // rows show are loaded once, on their first use, and kept.
    for (int i = 0; i < 240; ++i)
        PostMessageA(t.window, WM_MOUSEMOVE, 0, MAKELPARAM(i, (i * 7) % 200));
    DWORD_PTR answered;
    check(SendMessageTimeoutA(t.window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answered) != 0, "the hover moves");
    check(OpenAndCloseMenu(t), "the context menu");
    check(OpenAndCloseDialog(t, IDM_SETTINGS, 50), "the settings dialog");
    check(OpenAndCloseDialog(t, IDM_ABOUT, 50), "the about box");
    check(OpenAndCloseFolders(t, round % 2 ? 0 : 1500), "the folder dialog");  // during a scan, and after one
    HideInTray(t);
    SendMessageA(t.window, WM_COMMAND, IDM_REFRESH_NOW, 0);
    ShowFromTray(t);
    if (plan.driveLetter) {
        bool arrives = round % 2 == 0;
        if (arrives)
            DefineDrive(plan.driveLetter, plan.drivePath, DRIVE_REMOVABLE);
        else
            RemoveDrive(plan.driveLetter);
        SendVolumeChange(t.window, plan.driveLetter, arrives);
    }
    return ok;
}

int RunSoak(const SoakTarget& t, const SoakPlan& plan) {
    int round = 0;
    for (int i = 0; i < plan.refreshes; ++i) {
        DWORD_PTR result;
        if (!SendMessageTimeoutA(t.window, WM_COMMAND, IDM_REFRESH_NOW, 0, SMTO_NORMAL, 10000, &result))
            return i;
        PostMessageA(t.window, WM_MOUSEMOVE, 0, MAKELPARAM(i % 240, (i * 7) % 200));
        if (plan.actionEvery > 0 && i % plan.actionEvery == plan.actionEvery - 1)
            SoakActions(t, plan, round++);
    }
    if (plan.driveLetter && round % 2 == 1) {
        RemoveDrive(plan.driveLetter);
        SendVolumeChange(t.window, plan.driveLetter, false);
    }
    return plan.refreshes;
}

MeasuredSoak RunMeasuredSoak(const SoakTarget& t, const SoakPlan& plan) {
    MeasuredSoak soak;
    long startCounts[256], endCounts[256];
    HideInTray(t);
    soak.start = MeasureSoak(t);
    GdiTableCounts(t.process, startCounts);
    soak.startTypes = GdiTableTypes(startCounts);
    ShowFromTray(t);
    LeakProbe user(LeakProbe::USER);
    DWORD begin = GetTickCount();
    soak.refreshes = RunSoak(t, plan);
    soak.seconds = (GetTickCount() - begin) / 1000;
    HideInTray(t);
    // A leak stays.
    WaitUntil([&] { return GdiTableObjects(t.process) <= soak.start.gdiObjects; }, 5000);
    soak.end = MeasureSoak(t, &user);
    GdiTableCounts(t.process, endCounts);
    soak.endTypes = GdiTableTypes(endCounts);
    soak.growth = GdiTableGrowth(startCounts, endCounts);
    return soak;
}

void PrintMeasuredSoak(FILE* out, const MeasuredSoak& soak) {
    PrintSoakFigures(out, "start", soak.start);
    PrintSoakFigures(out, "end", soak.end);
    fprintf(out, "GDI objects by type, start: %s\n", soak.startTypes.c_str());
    fprintf(out, "GDI objects by type, end:   %s\n", soak.endTypes.c_str());
}
