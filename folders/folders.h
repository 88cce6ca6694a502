// Folder usage: the folder scanner and the dialog that shows its tree.
#pragma once
#include <windows.h>

INT_PTR CALLBACK FolderUsageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
