#include "tests/support/tray_tips.h"
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstring>
#include <string>
#include "tests/support/velmorant_process.h"

namespace {

// The tool record as the shell's process lays it out: the shell may be a
// 64-bit process while the tests are 32-bit, so both forms are written
// here by hand. Offsets of cbSize, lpszText and the record's size.
struct ToolLayout {
    size_t textOffset;
    DWORD size;
};
const ToolLayout TOOL_32 = {36, 48};
const ToolLayout TOOL_64 = {48, 72};
const size_t TEXT_CHARS = 1024;

bool ShellIs64Bit(HANDLE shell) {
    BOOL selfWow = FALSE, shellWow = FALSE;
    IsWow64Process(GetCurrentProcess(), &selfWow);
    IsWow64Process(shell, &shellWow);
    return selfWow && !shellWow;
}

struct Search {
    DWORD shellProcess;
    std::vector<HWND> tooltips;
};

BOOL CALLBACK CollectTooltips(HWND window, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->shellProcess && lstrcmpiA(name, TOOLTIPS_CLASSA) == 0)
        search->tooltips.push_back(window);
    return TRUE;
}

// Memory in the shell at an address this 32-bit process can hold: where
// the system chooses, a 64-bit shell's memory may lie above 4 GB (Wine 10
// puts it there) and the address comes back cut to its low half.
char* AllocateLow(HANDLE shell, size_t bytes) {
    UINT_PTR at = 0x10000000;
    while (at < 0x7FF00000) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQueryEx(shell, reinterpret_cast<void*>(at), &info, sizeof info) != sizeof info)
            return nullptr;
        UINT_PTR end = reinterpret_cast<UINT_PTR>(info.BaseAddress) + info.RegionSize;
        if (info.State == MEM_FREE && end - at >= bytes)
            if (void* got = VirtualAllocEx(shell, reinterpret_cast<void*>(at), bytes, MEM_RESERVE | MEM_COMMIT,
                                           PAGE_READWRITE))
                return static_cast<char*>(got);
        // On to the next region, on the allocation grain.
        at = end > at ? (end + 0xFFFF) & ~UINT_PTR(0xFFFF) : at + 0x10000;
    }
    return nullptr;
}

// The texts of one tooltip control's tools, through a record and a text
// buffer in the shell's memory.
void ReadTools(HWND tooltip, HANDLE shell, const ToolLayout& layout, std::vector<std::string>* texts) {
    const size_t bytes = 128 + TEXT_CHARS * sizeof(WCHAR);
    char* remote = AllocateLow(shell, bytes);
    if (!remote)
        return;
    LRESULT count = SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char record[128] = {};
        ULONGLONG textAddress = reinterpret_cast<UINT_PTR>(remote + 128);
        memcpy(record, &layout.size, sizeof layout.size);
        memcpy(record + layout.textOffset, &textAddress, layout.size == TOOL_64.size ? 8 : 4);
        WCHAR text[TEXT_CHARS] = {};
        SIZE_T done = 0;
        if (!WriteProcessMemory(shell, remote, record, sizeof record, &done) ||
            !WriteProcessMemory(shell, remote + 128, text, sizeof text, &done))
            break;
        if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, WPARAM(i), reinterpret_cast<LPARAM>(remote)))
            continue;
        if (!ReadProcessMemory(shell, remote + 128, text, sizeof text, &done))
            continue;
        text[TEXT_CHARS - 1] = L'\0';
        char narrow[TEXT_CHARS * 2] = "";
        WideCharToMultiByte(932, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
        texts->push_back(narrow);
    }
    VirtualFreeEx(shell, remote, 0, MEM_RELEASE);
}

}  // namespace

namespace {

DWORD ShellProcess() {
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    DWORD process = 0;
    if (tray)
        GetWindowThreadProcessId(tray, &process);
    return process;
}

}  // namespace

std::vector<HWND> NotificationAreaTooltips() {
    Search search = {ShellProcess(), {}};
    if (search.shellProcess)
        EnumWindows(CollectTooltips, reinterpret_cast<LPARAM>(&search));
    return search.tooltips;
}

std::vector<std::string> TooltipTexts(HWND tooltip) {
    std::vector<std::string> texts;
    DWORD process = 0;
    GetWindowThreadProcessId(tooltip, &process);
    HANDLE shell = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                               FALSE, process);
    if (!shell)
        return texts;
    ReadTools(tooltip, shell, ShellIs64Bit(shell) ? TOOL_64 : TOOL_32, &texts);
    CloseHandle(shell);
    return texts;
}

HWND NewTooltip(const std::vector<HWND>& before) {
    HWND found = nullptr;
    for (HWND t : NotificationAreaTooltips()) {
        if (std::find(before.begin(), before.end(), t) != before.end())
            continue;
        if (found)
            return nullptr;  // more than one new icon: not ours alone
        found = t;
    }
    return found;
}

std::string TipOf(HWND tooltip) {
    std::vector<std::string> texts = TooltipTexts(tooltip);
    return texts.size() == 1 ? texts[0] : "(" + std::to_string(texts.size()) + " tools)";
}

std::vector<HWND> ShownBalloons() {
    std::vector<HWND> balloons;
    for (HWND t : NotificationAreaTooltips())
        if ((GetWindowLongA(t, GWL_STYLE) & TTS_BALLOON) && IsWindowVisible(t))
            balloons.push_back(t);
    return balloons;
}

namespace {

// The shell shows one notice at a time, for 10 s and more, after 2 s in
// Wine: well within these.
const DWORD NOTICE_SHOWN_MS = 10000;
const DWORD NOTICE_GONE_MS = 30000;

bool ProbeBalloons() {
    // Another's notice still shown would hold this one back.
    if (!WaitUntil([] { return ShownBalloons().empty(); }, NOTICE_GONE_MS))
        return true;
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!owner)
        return false;
    NOTIFYICONDATAA icon = {};
    icon.cbSize = NOTIFYICONDATAA_V3_SIZE;
    icon.hWnd = owner;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    strcpy(icon.szTip, "balloon probe");
    bool shown = false;
    if (Shell_NotifyIconA(NIM_ADD, &icon)) {
        NOTIFYICONDATAA notice = icon;
        notice.uVersion = NOTIFYICON_VERSION;
        Shell_NotifyIconA(NIM_SETVERSION, &notice);
        notice.uFlags = NIF_INFO;
        strcpy(notice.szInfo, "balloon probe");
        strcpy(notice.szInfoTitle, "balloon probe");
        notice.dwInfoFlags = NIIF_INFO | NIIF_NOSOUND;
        notice.uTimeout = 10000;
        if (Shell_NotifyIconA(NIM_MODIFY, &notice))
            shown = WaitUntil([] { return !ShownBalloons().empty(); }, NOTICE_SHOWN_MS);
        // The notice goes with its icon.
        Shell_NotifyIconA(NIM_DELETE, &icon);
        WaitUntil([] { return ShownBalloons().empty(); }, NOTICE_GONE_MS);
    }
    DestroyWindow(owner);
    return shown;
}

}  // namespace

bool NotificationAreaShowsBalloons() {
    static const bool shows = ProbeBalloons();
    return shows;
}
