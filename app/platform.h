// The few system calls whose results the in-process tests must control or
// observe: the drives and their figures, the Windows directory, the tray
// icon and the sounds. Everything else calls the system directly.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <commdlg.h>
#include <commctrl.h>

struct PlatformCalls {
    DWORD (WINAPI *GetLogicalDrives)();
    UINT  (WINAPI *GetDriveTypeA)(LPCSTR root);
    BOOL  (WINAPI *GetDiskFreeSpaceExA)(LPCSTR root, PULARGE_INTEGER availableToCaller,
                                        PULARGE_INTEGER totalBytes, PULARGE_INTEGER freeBytes);
    UINT  (WINAPI *GetWindowsDirectoryA)(LPSTR buffer, UINT size);
    BOOL  (WINAPI *Shell_NotifyIconA)(DWORD request, PNOTIFYICONDATAA data);
    BOOL  (WINAPI *PlaySoundA)(LPCSTR sound, HMODULE module, DWORD flags);
};

// Starts with the real calls; tests replace single entries.
extern PlatformCalls platform;
extern const PlatformCalls realPlatform;

// The shell, the file dialog and the sounds live in DLLs that the first
// paint does not need; each is loaded from the system folder when first
// used, so the window comes up sooner. When a DLL or its function cannot
// be found these fail as the call itself would.
HINSTANCE ShellOpen(HWND owner, LPCSTR file, LPCSTR folder, INT show);
// Opens the folder in the file manager, shown normally.
HINSTANCE ShellExploreFolder(HWND owner, LPCWSTR folder);
BOOL OpenFileDialog(OPENFILENAMEA* record);

// The common controls: comctl32's start registers every control class, so
// it is loaded at the late start (or by the first dialog), not before
// WinMain. Null when the DLL or one of these functions cannot be found.
struct CommonControlCalls {
    BOOL (WINAPI *InitCommonControlsEx)(const INITCOMMONCONTROLSEX* controls);
    HIMAGELIST (WINAPI *ImageList_Create)(int width, int height, UINT flags, int initial, int grow);
    int (WINAPI *ImageList_ReplaceIcon)(HIMAGELIST list, int index, HICON icon);
    BOOL (WINAPI *ImageList_Destroy)(HIMAGELIST list);
};
const CommonControlCalls* CommonControls();

// Display scale. The calls that give a window's or a monitor's own DPI
// came with Windows 8.1 and 10; each is looked up at run time, and without
// them the screen's DPI stands for every monitor.
UINT SystemDpi();
UINT WindowDpi(HWND window);
// A system metric (SM_CXICON, SM_CXSMICON, ...) at the given DPI.
int SystemMetricForDpi(int index, UINT dpi);
// Per-monitor awareness as Windows 10 before 1703 knows it scales a
// window's caption and frame only when the window asks while it is made
// (later systems do it for every window); nothing elsewhere.
void ScaleWindowFrame(HWND window);
// AdjustWindowRectEx for a window at the given DPI.
BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi);
