#include "app/platform.h"
#include <mmsystem.h>

const PlatformCalls realPlatform = {
    ::GetLogicalDrives,
    ::GetDriveTypeA,
    ::GetDiskFreeSpaceExA,
    ::GetWindowsDirectoryA,
    ::Shell_NotifyIconA,
    ::PlaySoundA,
};

PlatformCalls platform = realPlatform;
