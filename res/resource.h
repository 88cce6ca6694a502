// Resource ids, grouped by the window that uses them.
#pragma once

// Icons and the cursor
#define IDI_APP            101
#define IDC_LINK           104
#define IDI_FOLDER_CLOSED  107
#define IDI_FOLDER_OPEN    108
#define IDI_PLAY           112

// Menu resource holding the context menu
#define IDR_POPUP          1

// Dialog templates (the main window's template is named "STARTDB")
#define IDD_ABOUT          2
#define IDD_SETTINGS       102
#define IDD_FOLDERS        106
#define IDD_DISPLAY_PAGE   109
#define IDD_TRAY_PAGE      110
#define IDD_WARNING_PAGE   111

// Folder usage dialog, and the context menu of its tree
#define IDC_FOLDER_TREE    1024
#define IDR_FOLDER_MENU    3
#define IDM_FOLDER_OPEN    3001
#define IDM_FOLDER_COPY_PATH 3002
#define IDM_FOLDER_BY_SIZE 3003

// Settings dialog frame
#define IDC_SETTINGS_TAB   1029

// Display page
#define IDE_INTERVAL       101
#define IDX_REMOVABLE      1002
#define IDX_FIXED          1003
#define IDX_NETWORK        1004
#define IDX_CDROM          1005
#define IDX_HIDE_NOT_READY 1006

// Tray page
#define IDC_TRAY_DRIVE     1014
#define IDX_FOLLOW_WINDOWS 1016

// Warning page
#define IDE_THRESHOLD      103
#define IDB_PREVIEW        102
#define IDB_BROWSE         105
#define IDX_LOOP           1002
#define IDC_SOUND          1014
#define IDX_ALERT          1017
#define IDC_UNIT           1018
#define IDX_BEEP           1019
#define IDE_THRESHOLD_LABEL 1020
#define IDX_EXCLUDE        1021

// About box
#define IDI_ABOUT_ICON     101
#define IDT_PRODUCT        102
#define IDE_VERSION        103
#define IDT_COPYRIGHT      104
#define IDT_AUTHOR         105
#define IDT_EMAIL          108
#define IDT_AUTHOR_MARK    111
#define IDB_LINK_MAKER     1023
#define IDB_LINK_AUTHOR    1024

// The about box's own texts. The resource script and AboutDlgProc both use
// these, so the addresses drawn and mailed to are the buttons' texts.
#define ABOUT_COPYRIGHT    "Copyright (C) 2026 Orvitane"
#define ABOUT_AUTHOR       "作: 開発チーム"
#define MAKER_ADDRESS      "info@velm.example"
#define AUTHOR_ADDRESS     "dev@velm.example"
