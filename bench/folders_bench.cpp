// Folder scan benchmark, the Windows side: a bare walk of a folder with
// the search API, and the program's own scan shown in its real dialog.
//   folders_bench walk X:\path   the bare walk of the plain path; prints
//                                seconds folders files
//   folders_bench walklong X:\path  the same over the \\?\ form of the
//                                paths, which spares the system's parsing
//                                of every path
//   folders_bench scan LETTER [size]  the dialog's scan of the drive until
//                                every label is final, with size: the
//                                folders put in size order as the dialog
//                                opens; prints seconds, items, items in
//                                progress, CPU seconds of the
//                                user-interface thread and of the worker,
//                                and the KiB of private memory per folder
//                                that the open dialog holds
//   folders_bench exe LETTER N   the same in the real program: from the
//                                release over the drive's bar until the
//                                worker has ended and its last batch is
//                                shown; prints seconds, items (N
//                                expected), items in progress, CPU
//                                seconds of the user-interface thread
//   folders_bench close LETTER   the dialog closed a second into its scan
//                                of the drive: prints the milliseconds
//                                until the close returned and until the
//                                worker was gone, and the KiB of private
//                                memory per folder found before the close
//   folders_bench define LETTER UNIXPATH | remove LETTER
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tlhelp32.h>
#include <psapi.h>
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

// The threads of a process.
std::vector<DWORD> ProcessThreads(DWORD processId) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == processId)
            ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

double CpuSeconds(const FILETIME& kernel, const FILETIME& user) {
    return (double((ULONGLONG(kernel.dwHighDateTime) << 32) | kernel.dwLowDateTime) +
            double((ULONGLONG(user.dwHighDateTime) << 32) | user.dwLowDateTime)) / 1e7;
}

double ThreadCpu(HANDLE thread) {
    FILETIME created, ended, kernel, user;
    return GetThreadTimes(thread, &created, &ended, &kernel, &user) ? CpuSeconds(kernel, user) : 0;
}

// A thread that has ended has no times under Wine: the worker's share is
// the process's time less that of the user-interface thread (in the
// bench's own process; another process's times do not add up there).
double ProcessCpu(HANDLE process) {
    FILETIME created, ended, kernel, user;
    return GetProcessTimes(process, &created, &ended, &kernel, &user) ? CpuSeconds(kernel, user) : 0;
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

double PrivateBytes() {
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return double(memory.PagefileUsage);
}

// bySize: the dialog puts its folders in size order as it opens.
int Scan(char letter, bool bySize) {
    appInstance = GetModuleHandleA(nullptr);
    InitCommonControls();
    hoverIndex = letter - 'A';
    double uiBefore = ThreadCpu(GetCurrentThread()), processBefore = ProcessCpu(GetCurrentProcess());
    double memoryBefore = PrivateBytes();
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    HWND dialog = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_FOLDERS), nullptr, FolderUsageDlgProc, 0);
    if (!dialog || !scanThread)
        return 1;
    // Shown and painted as the program's modal dialog is.
    ShowWindow(dialog, SW_SHOW);
    if (bySize)
        SetFolderOrder(&folderItems, true);
    while (MsgWaitForMultipleObjects(1, &scanThread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        Pump();
    // The worker has ended: its last batch is shown by the message it
    // posted on its way out.
    Pump();
    SendMessageA(dialog, WM_FOLDER_UPDATES, 0, 0);
    double seconds = Seconds(start);
    // Where the time went: the user-interface thread placing the items,
    // the worker listing the folders.
    double uiCpu = ThreadCpu(GetCurrentThread()) - uiBefore;
    double workerCpu = ProcessCpu(GetCurrentProcess()) - processBefore - uiCpu;
    // The memory the opened dialog holds for its scan, per folder found.
    size_t found = folderItems.nodes.empty() ? 0 : folderItems.nodes.size() - 1;
    double perFolder = found ? (PrivateBytes() - memoryBefore) / 1024 / double(found) : 0;
    TreeReader reader(GetDlgItem(dialog, IDC_FOLDER_TREE), GetCurrentProcessId());
    std::vector<std::string> labels = reader.AllLabels();
    printf("%.3f %u %d %.3f %.3f %.2f\n", seconds, unsigned(labels.size()), CountInProgress(labels), uiCpu, workerCpu,
           perFolder);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    DestroyWindow(dialog);
    return 0;
}

int CloseDuringScan(char letter) {
    appInstance = GetModuleHandleA(nullptr);
    InitCommonControls();
    hoverIndex = letter - 'A';
    HWND dialog = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_FOLDERS), nullptr, FolderUsageDlgProc, 0);
    if (!dialog || !scanThread)
        return 1;
    // The dialog closes the worker's handle: this one sees it end.
    HANDLE worker = nullptr;
    DuplicateHandle(GetCurrentProcess(), scanThread, GetCurrentProcess(), &worker, SYNCHRONIZE, FALSE, 0);
    ShowWindow(dialog, SW_SHOW);
    Pump();
    // The memory of the items alone: counted from the shown dialog on, per
    // folder found (in the dialog's model; the control holds only those
    // the user can reach).
    auto found = [] { return folderItems.nodes.empty() ? 0u : unsigned(folderItems.nodes.size() - 1); };
    double before = PrivateBytes();
    unsigned first = found();
    LARGE_INTEGER opened;
    QueryPerformanceCounter(&opened);
    while (Seconds(opened) < 1.0 && WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    if (WaitForSingleObject(worker, 0) != WAIT_TIMEOUT) {
        fprintf(stderr, "close: the scan ended within a second; take a larger tree\n");
        return 1;
    }
    unsigned items = found();
    double perItem = items > first ? (PrivateBytes() - before) / 1024 / (items - first) : 0;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    double closed = Seconds(start) * 1000;
    WaitForSingleObject(worker, 60000);
    double gone = Seconds(start) * 1000;
    printf("%.1f %.1f %.2f %u\n", closed, gone, perItem, items);
    CloseHandle(worker);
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
        ApplyTreeUpdates(&items, std::move(batch));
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

// The scan in the real program, until its worker has ended and its last
// batch is shown. Reading the tree from another process costs a
// cross-process message per item, far too slow to watch the labels while
// the scan runs; the worker is found once among the process's threads and
// waited for on its handle (polling the system's thread list would load
// the wineserver that the scan shares), and its last batch is shown by the
// message it posts on its way out, which is sent here as well so the
// clock stops once it is done. The labels are read once the clock has
// stopped, every item expanded (all N final).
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
    std::vector<DWORD> before = ProcessThreads(app.processId());
    HANDLE ui = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetWindowThreadProcessId(app.window(), nullptr));
    double uiBefore = ThreadCpu(ui);
    LPARAM at = MAKELPARAM(100, row * 30 + 20);
    PostPress(app.window(), at);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    PostMessageA(app.window(), WM_LBUTTONUP, 0, at);
    dialog = WaitForProcessWindow(app.processId(), "#32770", nullptr, 5000);
    HWND tree = dialog ? GetDlgItem(dialog, IDC_FOLDER_TREE) : nullptr;
    if (!tree)
        return 1;
    HANDLE worker = nullptr;
    for (DWORD id : ProcessThreads(app.processId()))
        if (std::find(before.begin(), before.end(), id) == before.end())
            worker = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id);
    if (!worker || WaitForSingleObject(worker, 600000) != WAIT_OBJECT_0)
        return 1;
    SendMessageA(dialog, WM_FOLDER_UPDATES, 0, 0);
    double seconds = Seconds(start);
    double uiCpu = ThreadCpu(ui) - uiBefore;
    TreeReader reader(tree, app.processId());
    std::vector<std::string> labels = reader.AllLabels();
    printf("%.3f %u %d %.3f\n", seconds, unsigned(labels.size()), CountInProgress(labels), uiCpu);
    if (labels.size() < items)
        fprintf(stderr, "exe: %u items shown, %u expected\n", unsigned(labels.size()), items);
    CloseHandle(worker);
    if (ui)
        CloseHandle(ui);
    app.Close();
    DeleteSettingsKey();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && (!strcmp(argv[1], "walk") || !strcmp(argv[1], "walklong"))) {
        std::string text = std::string(strcmp(argv[1], "walk") ? "\\\\?\\" : "") + argv[2];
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
        return Scan(char(argv[2][0] & ~0x20), argc >= 4 && !strcmp(argv[3], "size"));
    if (argc >= 4 && !strcmp(argv[1], "exe"))
        return ScanInProgram(char(argv[2][0] & ~0x20), unsigned(atoi(argv[3])));
    if (argc >= 3 && !strcmp(argv[1], "apply"))
        return Apply(char(argv[2][0] & ~0x20), argc >= 4 ? size_t(atoi(argv[3])) : 340);
    if (argc >= 3 && !strcmp(argv[1], "close"))
        return CloseDuringScan(char(argv[2][0] & ~0x20));
    if (argc >= 4 && !strcmp(argv[1], "define"))
        return DefineDrive(argv[2][0], argv[3], DRIVE_FIXED) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "remove"))
        return RemoveDrive(argv[2][0]) ? 0 : 1;
    fprintf(stderr, "usage: folders_bench walk PATH | walklong PATH | scan LETTER | close LETTER | define LETTER UNIXPATH | remove LETTER\n");
    return 2;
}
