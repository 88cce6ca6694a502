#include "app/settings.h"
#include "app/app.h"
#include "app/platform.h"
#include <cstddef>
#include <cstring>

const Settings defaultSettings = {
    0x7F, 3000, 2, 0, 50, 1, 1, 0,
    "メッセージ (警告) (Windowsの設定)",
};
Settings AppSettings = defaultSettings;
RECT windowRect = {RECT_SENTINEL, RECT_SENTINEL, RECT_SENTINEL, RECT_SENTINEL};

const char REGISTRY_KEY[] = "Software\\Orvitane\\Velmorant\\";

namespace {

const char REG_OPEN_LOAD_ERROR[] = "レジストリオープンエラー\r設定を読み込めません。";
const char REG_OPEN_SAVE_ERROR[] = "レジストリオープンエラー\n設定が保存できませんでした";
const LONG MIN_SHOW_TIME = 1000;  // the settings dialog's shortest interval, one second

struct DwordValue {
    const char* name;
    DWORD* field;
};

// In reading order; TipDrive is read third and resolved before the rest.
const DwordValue leadingValues[] = {
    {"ShowFlag", &AppSettings.ShowFlag},
    {"ShowTime", reinterpret_cast<DWORD*>(&AppSettings.ShowTime)},
};
const DwordValue trailingValues[] = {
    {"ExFlag",  reinterpret_cast<DWORD*>(&AppSettings.ExFlag)},
    {"ExFree",  reinterpret_cast<DWORD*>(&AppSettings.ExFree)},
    {"ExBeep",  &AppSettings.ExBeep},
    {"ExShow",  &AppSettings.ExShow},
    {"WavLoop", &AppSettings.WavLoop},
    {"Top",     reinterpret_cast<DWORD*>(&windowRect.top)},
    {"Left",    reinterpret_cast<DWORD*>(&windowRect.left)},
    {"Bottom",  reinterpret_cast<DWORD*>(&windowRect.bottom)},
    {"Right",   reinterpret_cast<DWORD*>(&windowRect.right)},
};
// In writing order.
const DwordValue savedValues[] = {
    {"ShowFlag", &AppSettings.ShowFlag},
    {"ShowTime", reinterpret_cast<DWORD*>(&AppSettings.ShowTime)},
    {"TipDrive", &AppSettings.TipDrive},
    {"ExFree",   reinterpret_cast<DWORD*>(&AppSettings.ExFree)},
    {"ExFlag",   reinterpret_cast<DWORD*>(&AppSettings.ExFlag)},
    {"ExBeep",   &AppSettings.ExBeep},
    {"ExShow",   &AppSettings.ExShow},
    {"WavLoop",  &AppSettings.WavLoop},
};

HKEY OpenSettingsKey() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    char keyClass[] = "CLASS01";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, REGISTRY_KEY, 0, keyClass, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Any stored type is taken when the data fit the 4-byte buffer.
bool ReadDword(HKEY key, const char* name, DWORD* field) {
    BYTE data[4] = {0, 0, 0, 0};
    DWORD type = 0, size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return false;
    *field = DwordFromRegistryData(data, size);
    return true;
}

void WriteDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void ReadDwords(HKEY key, const DwordValue* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        ReadDword(key, values[i].name, values[i].field);
}

void ReadWav(HKEY key) {
    // One byte more than the field, so a stored text of 256 bytes without
    // its zero is recognised as too long instead of cut.
    char data[257];
    DWORD type = 0, size = 256;
    if (RegQueryValueExA(key, "Wav", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return;
    data[size < 256 ? size : 256] = '\0';
    size_t length = strnlen(data, 256);
    if (length > 255)
        return;  // does not fit the field with its terminating zero
    memcpy(AppSettings.Wav, data, length + 1);
}

}  // namespace

DWORD DwordFromRegistryData(const BYTE* data, DWORD size) {
    DWORD value = 0;
    for (DWORD i = 0; i < size && i < 4; ++i)
        value |= DWORD(data[i]) << (8 * i);
    return value;
}

// With another unit the unit box would show none, and its OK would save
// -1: the alert would be off for good without a word.
LONG ExFlagFromStored(LONG stored) {
    return stored == 0 || stored == 1 ? stored : defaultSettings.ExFlag;
}

// A period of 0 would refresh every few milliseconds and a negative one
// never again, so they count as missing; a shorter one than the dialog
// accepts would cost the CPU dearly with many drives, and the dialog
// would refuse OK until the user changed it.
LONG ShowTimeFromStored(LONG stored) {
    if (stored <= 0)
        return defaultSettings.ShowTime;
    return stored < MIN_SHOW_TIME ? MIN_SHOW_TIME : stored;
}

DWORD TipDriveForWindowsDir(DWORD tipDrive, char first) {
    int c = static_cast<signed char>(first);
    if (c - 'A' >= 0 && c - 'A' <= 25)
        tipDrive = TIP_FOLLOW_WINDOWS + DWORD(c - 'A');
    if (c - 'a' >= 0 && c - 'a' <= 25)
        tipDrive = TIP_FOLLOW_WINDOWS + DWORD(c - 'a');
    return tipDrive;
}

void ResolveTipDrive() {
    char dir[256] = "";
    platform.GetWindowsDirectoryA(dir, sizeof dir);
    AppSettings.TipDrive = TipDriveForWindowsDir(AppSettings.TipDrive, dir[0]);
}

void LoadSettings() {
    HKEY key = OpenSettingsKey();
    if (!key) {
        MessageBoxA(mainWindow, REG_OPEN_LOAD_ERROR, ERROR_TITLE, MB_ICONERROR | MB_OK);
        return;
    }
    ReadDwords(key, leadingValues, sizeof leadingValues / sizeof leadingValues[0]);
    AppSettings.ShowTime = ShowTimeFromStored(AppSettings.ShowTime);
    if (!ReadDword(key, "TipDrive", &AppSettings.TipDrive))
        AppSettings.TipDrive = TIP_FOLLOW_WINDOWS;
    // A drive index beyond Z: can only come from outside editing; such a
    // value is taken as missing.
    if ((AppSettings.TipDrive & 0xFFFF) > 25)
        AppSettings.TipDrive = TIP_FOLLOW_WINDOWS;
    if ((AppSettings.TipDrive >> 16) == 1)
        ResolveTipDrive();
    ReadDwords(key, trailingValues, sizeof trailingValues / sizeof trailingValues[0]);
    AppSettings.ExFlag = ExFlagFromStored(AppSettings.ExFlag);
    ReadWav(key);
    RegCloseKey(key);
}

void SaveSettings(HWND owner) {
    HKEY key = OpenSettingsKey();
    if (!key) {
        MessageBoxA(owner, REG_OPEN_SAVE_ERROR, ERROR_TITLE, MB_ICONERROR | MB_OK);
        return;
    }
    for (const DwordValue& v : savedValues)
        WriteDword(key, v.name, *v.field);
    RegSetValueExA(key, "Wav", 0, REG_SZ, reinterpret_cast<const BYTE*>(AppSettings.Wav),
                   DWORD(strlen(AppSettings.Wav) + 1));
    RegCloseKey(key);
}

namespace {

// The window's restored rectangle in screen pixels, also while it is
// minimized or hidden in the tray.
RECT NormalWindowRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    if (!IsIconic(window) && IsWindowVisible(window))
        return r;
    WINDOWPLACEMENT placement;
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement))
        return r;
    r = placement.rcNormalPosition;
    // The placement is in work-area coordinates of the window's monitor.
    MONITORINFO info;
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY);
    if (GetMonitorInfoA(monitor, &info) && !(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        OffsetRect(&r, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    return r;
}

}  // namespace

void SaveWindowRect(HWND window) {
    HKEY key = OpenSettingsKey();
    if (!key) {
        MessageBoxA(window, REG_OPEN_SAVE_ERROR, ERROR_TITLE, MB_ICONERROR | MB_OK);
        return;
    }
    windowRect = NormalWindowRect(window);
    WriteDword(key, "Top", DWORD(windowRect.top));
    WriteDword(key, "Left", DWORD(windowRect.left));
    WriteDword(key, "Bottom", DWORD(windowRect.bottom));
    WriteDword(key, "Right", DWORD(windowRect.right));
    RegCloseKey(key);
}
