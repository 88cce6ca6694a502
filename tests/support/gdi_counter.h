// Counts the GDI objects and device contexts this process holds. The
// system's own counters (GetGuiResources) read 0 under Wine, so the test
// process routes its imports of the creating and releasing calls through
// counters instead; the program's code is linked into the test process, so
// every object it creates is seen.
#pragma once

// Patches the import table once; later calls do nothing.
void InstallGdiCounter();
// Objects created with Create*/CreateFontIndirect*/CreateCompatible* and not
// yet deleted.
long LiveGdiObjects();
// Device contexts from GetDC/GetWindowDC/GetDCEx/BeginPaint not yet released.
long LiveDeviceContexts();
// Windows that the calling thread owns, child windows included.
long ThreadWindowCount();
