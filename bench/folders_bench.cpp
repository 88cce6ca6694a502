// Folder scan benchmark, the Windows side: a bare walk of a folder with
// the search API, and the program's own scan shown in its real dialog.
//   folders_bench walk X:\path   the bare walk; prints seconds folders files
//   folders_bench scan LETTER    the dialog's scan of the drive until every
//                                label is final; prints seconds, items,
//                                items in progress, CPU seconds of the
//                                user-interface thread and of the worker
//   folders_bench exe LETTER N   the same in the real program: from the
//                                release over the drive's bar until the
//                                worker has ended and the tree holds all
//                                N items; prints seconds, items, items
//                                in progress
//   folders_bench define LETTER UNIXPATH | remove LETTER
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include "app/app.h"
#include "drives/drives.h"
#include "folders/folders.h"
#include "res/resource.h"
#include "tests/support/folder_tree.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

unsigned folders, files;

void Walk(std::wstring& path) {
    size_t length = path.size();
    path += L"*";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    path.resize(length);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const WCHAR* n = data.cFileName;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ++files;
        } else if (!(n[0] == L'.' && (!n[1] || (n[1] == L'.' && !n[2]))) &&
                   !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // Links are not followed, as the scan does not: under Wine a
            // link back up the tree would loop.
            ++folders;
            path += n;
            path += L"\\";
            Walk(path);
            path.resize(length);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

double Seconds(LARGE_INTEGER start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

int Scan(char letter) {
    appInstance = GetModuleHandleA(nullptr);
    InitCommonControls();
    hoverIndex = letter - 'A';
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    HWND dialog = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_FOLDERS), nullptr, FolderUsageDlgProc, 0);
    if (!dialog || !scanThread)
        return 1;
    // Shown and painted as the program's modal dialog is.
    ShowWindow(dialog, SW_SHOW);
    while (MsgWaitForMultipleObjects(1, &scanThread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        Pump();
    // The worker has ended: its last batch is shown by the message it
    // posted on its way out.
    Pump();
    SendMessageA(dialog, WM_FOLDER_UPDATES, 0, 0);
    double seconds = Seconds(start);
    // Where the time went: the user-interface thread placing the items,
    // the worker listing the folders.
    FILETIME created, ended, kernel, user;
    double uiCpu = 0, workerCpu = 0;
    auto add = [](const FILETIME& a, const FILETIME& b) {
        return (double((ULONGLONG(a.dwHighDateTime) << 32) | a.dwLowDateTime) +
                double((ULONGLONG(b.dwHighDateTime) << 32) | b.dwLowDateTime)) / 1e7;
    };
    if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        uiCpu = add(kernel, user);
    if (GetThreadTimes(scanThread, &created, &ended, &kernel, &user))
        workerCpu = add(kernel, user);
    TreeReader reader(GetDlgItem(dialog, IDC_FOLDER_TREE), GetCurrentProcessId());
    std::vector<std::string> labels = reader.AllLabels();
    printf("%.3f %u %d %.3f %.3f\n", seconds, unsigned(labels.size()), CountInProgress(labels), uiCpu, workerCpu);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    DestroyWindow(dialog);
    return 0;
}

// The user-interface side alone: the worker's updates for the drive,
// taken all at once, applied to a shown tree control in batches of the
// given size, each painted; prints the seconds of applying and painting,
// of painting alone, the number of updates and the worker's seconds.
int Apply(char letter, size_t batchSize) {
    appInstance = GetModuleHandleA(nullptr);
    InitCommonControls();
    char root[4] = {letter, ':', '\\', '\0'};
    ScanJob* job = CreateScanJob(root, nullptr);
    LARGE_INTEGER walkStart;
    QueryPerformanceCounter(&walkStart);
    ScanThreadProc(job);
    double worker = Seconds(walkStart);
    std::vector<TreeUpdate> all;
    TakeTreeUpdates(job, &all);
    Attach(job, nullptr);
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0,
                                0, 400, 500, nullptr, nullptr, appInstance, nullptr);
    FolderTreeItems items;
    ResetFolderTree(&items, tree);
    Pump();
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    std::vector<TreeUpdate> batch;
    double paint = 0;
    for (size_t at = 0; at < all.size(); at += batchSize) {
        batch.assign(all.begin() + at, all.begin() + std::min(all.size(), at + batchSize));
        ApplyTreeUpdates(&items, batch);
        LARGE_INTEGER shown;
        QueryPerformanceCounter(&shown);
        UpdateWindow(tree);
        paint += Seconds(shown);
    }
    double seconds = Seconds(start);
    printf("%.3f %.3f %u %.3f\n", seconds, paint, unsigned(all.size()), worker);
    DestroyWindow(tree);
    return 0;
}

// The scan in the real program, until its worker has ended and the tree
// holds every item. Reading the tree from another process costs a
// cross-process message per item, far too slow to watch the labels
// while the scan runs; the worker's end is seen in the process's
// threads, and its last batch is shown by the message it posts on its
// way out (the labels are read once the clock has stopped).
int ScanInProgram(char letter, unsigned items) {
    DeleteSettingsKey();
    VelmorantProcess app;
    if (!app.Start())
        return 1;
    int row = 0;
    HWND dialog = OpenFolderDialog(app, letter, &row);
    if (!dialog)
        return 1;
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    WaitUntil([&] { return !IsWindow(dialog); }, 3000);
    Sleep(500);
    int threads = ProcessThreadCount(app.processId());
    LPARAM at = MAKELPARAM(100, row * 30 + 20);
    PostPress(app.window(), at);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    PostMessageA(app.window(), WM_LBUTTONUP, 0, at);
    dialog = WaitForProcessWindow(app.processId(), "#32770", nullptr, 5000);
    HWND tree = dialog ? GetDlgItem(dialog, IDC_FOLDER_TREE) : nullptr;
    if (!tree)
        return 1;
    double seconds = 0;
    for (;;) {
        Sleep(30);
        if (ProcessThreadCount(app.processId()) <= threads &&
            unsigned(SendMessageA(tree, TVM_GETCOUNT, 0, 0)) >= items) {
            seconds = Seconds(start);
            break;
        }
        if (Seconds(start) > 600)
            return 1;
    }
    TreeReader reader(tree, app.processId());
    std::vector<std::string> labels = reader.AllLabels();
    printf("%.3f %u %d\n", seconds, unsigned(labels.size()), CountInProgress(labels));
    app.Close();
    DeleteSettingsKey();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && !strcmp(argv[1], "walk")) {
        std::string text = std::string("\\\\?\\") + argv[2];
        if (text.back() != '\\')
            text += '\\';
        std::wstring path(text.begin(), text.end());
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        Walk(path);
        printf("%.3f %u %u\n", Seconds(start), folders, files);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "scan"))
        return Scan(char(argv[2][0] & ~0x20));
    if (argc >= 4 && !strcmp(argv[1], "exe"))
        return ScanInProgram(char(argv[2][0] & ~0x20), unsigned(atoi(argv[3])));
    if (argc >= 3 && !strcmp(argv[1], "apply"))
        return Apply(char(argv[2][0] & ~0x20), argc >= 4 ? size_t(atoi(argv[3])) : 340);
    if (argc >= 4 && !strcmp(argv[1], "define"))
        return DefineDrive(argv[2][0], argv[3], DRIVE_FIXED) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "remove"))
        return RemoveDrive(argv[2][0]) ? 0 : 1;
    fprintf(stderr, "usage: folders_bench walk PATH | scan LETTER | define LETTER UNIXPATH | remove LETTER\n");
    return 2;
}
