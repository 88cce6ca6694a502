// Settings store: the persisted settings and the saved window rectangle.
#pragma once
#include <windows.h>

struct Settings {
    DWORD ShowFlag;   // listed drive types (bits 0-6), bit 7 hides not-ready drives
    LONG  ShowTime;   // refresh period, milliseconds
    DWORD TipDrive;   // low half: tray drive index; high half 1: follow the Windows drive
    LONG  ExFlag;     // 0 megabytes, 1 percent
    LONG  ExFree;     // alert threshold; 0 switches the alert off
    DWORD ExBeep;     // play the alert sound
    DWORD ExShow;     // test only fixed and network drives
    DWORD WavLoop;    // repeat the alert sound
    char  Wav[256];   // sound display name or WAV file path, code page 932
};

extern Settings AppSettings;
extern const Settings defaultSettings;
extern RECT windowRect;

const DWORD SHOW_HIDE_NOT_READY = 0x80;
const DWORD TIP_FOLLOW_WINDOWS  = 0x10000;
const LONG  RECT_SENTINEL       = -10000;

extern const char REGISTRY_KEY[];  // "Software\\Orvitane\\Velmorant\\"

void LoadSettings();
void SaveSettings(HWND owner);
void SaveWindowRect(HWND window);
void ResolveTipDrive();

// TipDrive after a first letter c of the Windows directory: 0x10000 plus
// the drive index, or the old value when c is no ASCII letter.
DWORD TipDriveForWindowsDir(DWORD tipDrive, char first);
// The stored unit of the threshold as the program uses it: 0 and 1 as
// they are, anything else (which no unit box entry and no alert rule
// knows) as missing, 0.
LONG ExFlagFromStored(LONG stored);
// The stored refresh period as the program uses it: 0 or less as missing
// (3000), 1 to 999 as 1000, the settings dialog's shortest interval.
LONG ShowTimeFromStored(LONG stored);
// The 4-byte field read from registry data of the given size (1 to 4
// bytes; missing high bytes are zero).
DWORD DwordFromRegistryData(const BYTE* data, DWORD size);
