#include "app/platform.h"
#include <mmsystem.h>
#include <type_traits>

namespace {

// A function of a DLL of the system folder (never one beside the exe),
// looked up once; null when the DLL or the function is missing.
template <class Function>
Function SystemFunction(Function* cache, const char* dll, const char* name) {
    if (*cache)
        return *cache;
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    lstrcpyA(path + n, "\\");
    lstrcatA(path, dll);
    HMODULE module = LoadLibraryA(path);
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    *cache = reinterpret_cast<Function>(reinterpret_cast<void*>(proc));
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
    if (!SystemFunction(&call, "shell32.dll", "ShellExecuteA"))
        return reinterpret_cast<HINSTANCE>(UINT_PTR(ERROR_FILE_NOT_FOUND));
    return call(owner, nullptr, file, nullptr, folder, show);
}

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
        bool all = find(&calls.InitCommonControlsEx, "InitCommonControlsEx") &
                   find(&calls.ImageList_Create, "ImageList_Create") &
                   find(&calls.ImageList_ReplaceIcon, "ImageList_ReplaceIcon") &
                   find(&calls.ImageList_Destroy, "ImageList_Destroy");
        if (!all)
            calls = CommonControlCalls();
    }
    return calls.InitCommonControlsEx ? &calls : nullptr;
}
