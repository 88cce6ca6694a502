/*
 * Gives the program its system calls, finding by name those that are costly to load or absent on
 * older Windows. Each wrapper keeps the function's address in a static pointer, filled on first
 * use through SystemFunction or, when absence is normal, NewerFunction. A missing function turns
 * into a failure result or an older way of getting the value. The DPI functions build on each
 * other: WindowDpi and SystemMetricForDpi fall back on SystemDpi.
 */
#include "app/platform.h"
#include <mmsystem.h>
#include <type_traits>

namespace {

// A function of a DLL of the system folder (never one beside the exe),
// looked up once; null when the DLL or the function is missing.
template <class Function>
Function SystemFunction(Function* cache, const char* dll, const char* name) {
    // Only a success is remembered here: after a failure the cache stays null and the next call
    // tries the DLL again.
    if (*cache)
        return *cache;
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    // When the buffer is too small the return value is the size needed, not a length, so the path
    // is unusable. Otherwise n is at most 259, and the extra 32 bytes hold the backslash, the DLL
    // name and the zero.
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    lstrcpyA(path + n, "\\");
    lstrcatA(path, dll);
    // The module is never freed, because the cached address must stay valid for the rest of the
    // run.
    HMODULE module = LoadLibraryA(path);
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    *cache = reinterpret_cast<Function>(reinterpret_cast<void*>(proc));
    return *cache;
}

// The same, looked up only once even when it is missing (a call of a
// newer system, asked on every paint).
template <class Function>
Function NewerFunction(Function* cache, bool* looked, const char* dll, const char* name) {
    // The flag is what separates "not looked up yet" from "missing", as the cache is null in both
    // cases.
    if (!*looked) {
        *looked = true;
        SystemFunction(cache, dll, name);
    }
    return *cache;
}

BOOL WINAPI LateShell_NotifyIconA(DWORD request, PNOTIFYICONDATAA data) {
    static BOOL(WINAPI * call)(DWORD, PNOTIFYICONDATAA);
    return SystemFunction(&call, "shell32.dll", "Shell_NotifyIconA") ? call(request, data) : FALSE;
}

BOOL WINAPI LatePlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
    static BOOL(WINAPI * call)(LPCSTR, HMODULE, DWORD);
    // Stopping when no sound was ever played (as on every exit) needs no
    // winmm.
    if (!sound && !call)
        return TRUE;
    return SystemFunction(&call, "winmm.dll", "PlaySoundA") ? call(sound, module, flags) : FALSE;
}

}  // namespace

// Filled by position, so the order must match the fields of PlatformCalls.
const PlatformCalls realPlatform = {
    ::GetLogicalDrives,
    ::GetDriveTypeA,
    ::GetDiskFreeSpaceExA,
    ::GetWindowsDirectoryA,
    LateShell_NotifyIconA,
    LatePlaySoundA,
};

PlatformCalls platform = realPlatform;

HINSTANCE ShellOpen(HWND owner, LPCSTR file, LPCSTR folder, INT show) {
    static HINSTANCE(WINAPI * call)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    // The error value is 2; ShellExecute reports failure with values up to 32, so ShowHelp's check
    // catches this case as well.
    if (!SystemFunction(&call, "shell32.dll", "ShellExecuteA"))
        return reinterpret_cast<HINSTANCE>(UINT_PTR(ERROR_FILE_NOT_FOUND));
    return call(owner, nullptr, file, nullptr, folder, show);
}

HINSTANCE ShellExploreFolder(HWND owner, LPCWSTR folder) {
    static HINSTANCE(WINAPI * call)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    if (!SystemFunction(&call, "shell32.dll", "ShellExecuteW"))
        return reinterpret_cast<HINSTANCE>(UINT_PTR(ERROR_FILE_NOT_FOUND));
    return call(owner, L"explore", folder, nullptr, nullptr, SW_SHOWNORMAL);
}

// FALSE is also what a cancelled dialog returns, so the result alone does not tell the two apart.
BOOL OpenFileDialog(OPENFILENAMEA* record) {
    static BOOL(WINAPI * call)(OPENFILENAMEA*);
    return SystemFunction(&call, "comdlg32.dll", "GetOpenFileNameA") ? call(record) : FALSE;
}

const CommonControlCalls* CommonControls() {
    static CommonControlCalls calls;
    static bool looked;
    if (!looked) {
        looked = true;
        // By name: the manifest then gives version 6 of the controls, as
        // it would to an import.
        HMODULE module = LoadLibraryA("comctl32.dll");
        auto find = [module](auto* function, const char* name) {
            FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
            *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(reinterpret_cast<void*>(proc));
            return proc != nullptr;
        };
        // The single & runs all four lookups. If one is missing the whole table is cleared, so a
        // non-null result means every entry can be called.
        bool all = find(&calls.InitCommonControlsEx, "InitCommonControlsEx") &
                   find(&calls.ImageList_Create, "ImageList_Create") &
                   find(&calls.ImageList_ReplaceIcon, "ImageList_ReplaceIcon") &
                   find(&calls.ImageList_Destroy, "ImageList_Destroy");
        if (!all)
            calls = CommonControlCalls();
    }
    return calls.InitCommonControlsEx ? &calls : nullptr;
}

UINT SystemDpi() {
    static UINT(WINAPI * call)();
    static bool looked;
    if (NewerFunction(&call, &looked, "user32.dll", "GetDpiForSystem"))
        return call();
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    // 96 DPI is the 100 % scale.
    return dpi > 0 ? UINT(dpi) : 96;
}

UINT WindowDpi(HWND window) {
    static UINT(WINAPI * forWindow)(HWND);
    static bool lookedForWindow;
    if (NewerFunction(&forWindow, &lookedForWindow, "user32.dll", "GetDpiForWindow")) {
        UINT dpi = forWindow(window);
        // GetDpiForWindow gives 0 for an invalid window.
        return dpi ? dpi : SystemDpi();
    }
    // Windows 8.1: the monitor's DPI, as the manifest's per-monitor entry
    // lets the program see it there.
    static HRESULT(WINAPI * forMonitor)(HMONITOR, int, UINT*, UINT*);
    static bool lookedForMonitor;
    UINT x = 0, y = 0;
    if (NewerFunction(&forMonitor, &lookedForMonitor, "shcore.dll", "GetDpiForMonitor") &&
        forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y) >= 0 && y > 0)
        return y;
    return SystemDpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
    static int(WINAPI * call)(int, UINT);
    static bool looked;
    if (NewerFunction(&call, &looked, "user32.dll", "GetSystemMetricsForDpi"))
        return call(index, dpi);
    // Scales in proportion and rounds: a metric of 32 at a system DPI of 96 becomes 32 * 144 / 96
    // = 48 at 144.
    return MulDiv(GetSystemMetrics(index), int(dpi), int(SystemDpi()));
}

void ScaleWindowFrame(HWND window) {
    static BOOL(WINAPI * call)(HWND);
    static bool looked;
    // Takes effect only during WM_NCCREATE, which is where MainWndProc calls it.
    if (NewerFunction(&call, &looked, "user32.dll", "EnableNonClientDpiScaling"))
        call(window);
}

BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi) {
    static BOOL(WINAPI * call)(RECT*, DWORD, BOOL, DWORD, UINT);
    static bool looked;
    if (NewerFunction(&call, &looked, "user32.dll", "AdjustWindowRectExForDpi"))
        return call(rect, style, FALSE, exStyle, dpi);
    // Before Windows 10 the frame keeps the system's size on every monitor.
    return AdjustWindowRectEx(rect, style, FALSE, exStyle);
}
