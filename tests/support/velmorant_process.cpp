/*
 * Starts the program under test, finds its windows from outside and drives them with messages.
 * VelmorantProcess holds the process handle, its id and the main window: Launch or StartLogged
 * fills in the first two, WaitForMainWindow the third, and Close, WaitForExit and the destructor
 * rely on them. The window searches go through one EnumWindows callback, polled by WaitUntil where
 * a window may still be on its way. The remaining functions read another process's state or post
 * mouse input to a window.
 */
#include "tests/support/velmorant_process.h"
#include <tlhelp32.h>
#include <vector>

#ifndef CRASHER_EXE
// Used when the build passes no path; having no leading slash, the bare name gets no drive prefix
// from BuiltExePath.
#define CRASHER_EXE "velmorant_crasher.exe"
#endif
#ifndef VELMORANT_EXE
#define VELMORANT_EXE "velmorant.exe"
#endif

namespace {

// Carries the conditions into the EnumWindows callback and the result out. A null title accepts
// any title; found stays null when nothing matches.
struct WindowSearch {
    DWORD processId;
    const char* className;
    const char* title;
    HWND found;
};

// TRUE goes on to the next window, FALSE ends the enumeration, so the first match wins. The
// process id is compared first, which spares other programs' windows the name checks.
BOOL CALLBACK CheckWindow(HWND window, LPARAM data) {
    WindowSearch* s = reinterpret_cast<WindowSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != s->processId)
        return TRUE;
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpA(name, s->className) != 0)
        return TRUE;
    if (s->title) {
        char title[512] = "";
        GetWindowTextA(window, title, sizeof title);
        if (lstrcmpA(title, s->title) != 0)
            return TRUE;
    }
    s->found = window;
    return FALSE;
}

// CreateProcessA takes the command line through a non-const pointer, hence the copy with its own
// terminator. As no application name is given, the program is the line's first token, and a path
// with spaces must come in quotes.
bool StartCommand(const std::string& commandLine, PROCESS_INFORMATION* info) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, info) != 0;
}

}  // namespace

bool StartUnixCommand(const std::string& commandLine) {
    // Wine makes no Windows process of a Unix program, so no handles come
    // back; the process information then holds what stood on Wine's stack,
    // handles of this process among them (Wine ignores their two low
    // bits), and none of it may be closed.
    PROCESS_INFORMATION info = {};
    return StartCommand(commandLine, &info);
}

HWND FindProcessWindow(DWORD processId, const char* className, const char* title) {
    WindowSearch s = {processId, className, title, nullptr};
    EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitForProcessWindow(DWORD processId, const char* className, const char* title, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] {
        found = FindProcessWindow(processId, className, title);
        return found && IsWindowVisible(found);
    }, timeoutMs);
    // After a timeout found may still hold a window that exists but is hidden, so visibility is
    // tested again before it is handed out.
    return found && IsWindowVisible(found) ? found : nullptr;
}

std::string VelmorantExePath() {
    return BuiltExePath(VELMORANT_EXE);
}

int RunningProcesses(const char* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, exeName) == 0)
            ++count;
    CloseHandle(snapshot);
    return count;
}

std::string CrasherExePath() {
    return BuiltExePath(CRASHER_EXE);
}

// For example, "/build/velmorant.exe" becomes "Z:\build\velmorant.exe", while a name without a
// leading slash only has its slashes turned.
std::string BuiltExePath(const char* built) {
    std::string exe = built;
    if (!exe.empty() && exe[0] == '/')
        exe = "Z:" + exe;  // the build's Unix path, as Windows sees it
    for (char& c : exe)
        if (c == '/')
            c = '\\';
    return exe;
}

bool VelmorantProcess::Start(DWORD timeoutMs) {
    return Launch() && WaitForMainWindow(timeoutMs);
}

bool VelmorantProcess::Launch() {
    std::string commandLine = "\"" + (exePath_.empty() ? VelmorantExePath() : exePath_) + "\"";
    PROCESS_INFORMATION info = {};
    if (!StartCommand(commandLine, &info))
        return false;
    // The thread handle is not needed and is closed here; the process handle stays open until the
    // destructor, which keeps the exit code readable after the program ends.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    return true;
}

bool VelmorantProcess::StartLogged(const std::string& unixStderrPath, DWORD timeoutMs) {
    // Wine hands its own Unix standard error to the programs it starts,
    // whatever their handles say; a Unix shell in between gives the
    // program the file. Wine returns no handle for a Unix program, so the
    // process is found by its window.
    std::string exe = exePath_.empty() ? VelmorantExePath() : exePath_;
    if (!StartUnixCommand("/bin/sh -c \"exec wine '" + exe + "' 2>'" + unixStderrPath + "'\""))
        return false;
    HWND found = nullptr;
    if (!WaitUntil([&] {
            // No process id is known yet, so this looks through the windows of all processes by
            // class and title; the window's owner then supplies the id. The window may still be
            // hidden here, which is why WaitForMainWindow follows, with a timeout of its own.
            found = FindWindowA("Velmorant", "Velmorant");
            return found != nullptr;
        }, timeoutMs))
        return false;
    GetWindowThreadProcessId(found, &processId_);
    process_ = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId_);
    return process_ && WaitForMainWindow(timeoutMs);
}

// Needs processId_ and process_ set by Launch or StartLogged. On a timeout window_ becomes null,
// and Close then posts nothing and just waits.
bool VelmorantProcess::WaitForMainWindow(DWORD timeoutMs) {
    window_ = WaitForProcessWindow(processId_, "Velmorant", "Velmorant", timeoutMs);
    if (!window_)
        return false;
    WaitForInputIdle(process_, 5000);
    Sleep(200);  // the first paint follows the creation
    return true;
}

long VelmorantProcess::WaitForExit(DWORD timeoutMs) {
    if (!process_)
        return -1;
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return long(code);
}

long VelmorantProcess::Close(DWORD timeoutMs) {
    // Posted rather than sent, so a program that no longer handles messages cannot block the
    // caller beyond timeoutMs.
    if (window_)
        PostMessageA(window_, WM_CLOSE, 0, 0);
    return WaitForExit(timeoutMs);
}

bool VelmorantProcess::running() const {
    // A wait of 0 ms returns at once: WAIT_TIMEOUT means the process object is not signalled yet,
    // so the process has not ended.
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

VelmorantProcess::~VelmorantProcess() {
    if (!process_)
        return;
    if (running()) {
        if (window_)
            PostMessageA(window_, WM_CLOSE, 0, 0);
        // The program gets 5 s to close by itself before it is ended with exit code 99. The handle
        // is closed last, since both the wait and the termination need it.
        if (WaitForSingleObject(process_, 5000) != WAIT_OBJECT_0)
            TerminateProcess(process_, 99);
    }
    CloseHandle(process_);
}

HWND WaitForMessageBox(DWORD processId, const char* title, DWORD timeoutMs) {
    return WaitForProcessWindow(processId, "#32770", title, timeoutMs);
}

std::string MessageBoxText(HWND box) {
    char text[1024] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the message's static control
    return text;
}

void DismissMessageBox(HWND box) {
    // Sent rather than posted, so the box has handled the command when this returns. The high word
    // of 0 is BN_CLICKED, as from a real press of the button.
    SendMessageA(box, WM_COMMAND, IDOK, 0);
}

// Follows pointers through the other process's memory: the basic information gives the PEB, the
// PEB the process parameters, and those the string's length and address. Each read needs the
// address the one before it produced, so a failure at any step gives "".
std::string ProcessCurrentDirectory(HANDLE process) {
    // The 32-bit layouts: PEB.ProcessParameters at 0x10, and there
    // CurrentDirectory.DosPath, a UNICODE_STRING, at 0x24.
    struct BasicInformation {
        LONG exitStatus;
        ULONG_PTR pebBaseAddress;
        ULONG_PTR affinityMask;
        LONG basePriority;
        ULONG_PTR uniqueProcessId;
        ULONG_PTR parentProcessId;
    } basic = {};
    struct UnicodeString {
        USHORT length, maximumLength;
        ULONG_PTR buffer;
    } path = {};
    typedef LONG(WINAPI * QueryInformation)(HANDLE, int, void*, ULONG, ULONG*);
    QueryInformation query = reinterpret_cast<QueryInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    ULONG got = 0;
    // Information class 0 is ProcessBasicInformation, and a status of 0 means success.
    if (!query || query(process, 0, &basic, sizeof basic, &got) != 0 || !basic.pebBaseAddress)
        return "";
    ULONG_PTR parameters = 0;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(basic.pebBaseAddress + 0x10), &parameters,
                           sizeof parameters, &read) ||
        !ReadProcessMemory(process, reinterpret_cast<void*>(parameters + 0x24), &path, sizeof path, &read))
        return "";
    // The length counts bytes, not characters: "C:\" has length 6 and gets 4 elements, the last
    // staying 0 as the terminator that the conversion below stops at.
    std::vector<WCHAR> text(path.length / 2 + 1, 0);
    if (path.length &&
        !ReadProcessMemory(process, reinterpret_cast<void*>(path.buffer), text.data(), path.length, &read))
        return "";
    char narrow[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, text.data(), -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

void PostPress(HWND window, LPARAM at) {
    PostMessageA(window, WM_MOUSEMOVE, 0, at);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
}

void PostClick(HWND window, LPARAM at) {
    PostPress(window, at);
    // The button flag is gone from wParam here because the left button is already up when this
    // message arrives.
    PostMessageA(window, WM_LBUTTONUP, 0, at);
}

RECT ClientRectOnScreen(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // A client rectangle starts at (0, 0), so moving it by the origin's screen position is enough:
    // 300 by 200 at (50, 80) gives (50, 80, 350, 280).
    OffsetRect(&r, origin.x, origin.y);
    return r;
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO info;
    info.cbSize = sizeof info;
    // MONITOR_DEFAULTTONEAREST yields a monitor even for a window that lies off every screen.
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    RECT work;
    IntersectRect(&work, &info.rcWork, &info.rcMonitor);
    return work;
}
