// Folder usage: the folder scanner and the dialog that shows its tree.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>

INT_PTR CALLBACK FolderUsageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog's image list and worker, while the dialog is open.
extern HIMAGELIST folderImages;
extern HANDLE scanThread;

// Labels of the tree items, code page 932 texts in buffers of LABEL_SIZE.
const int LABEL_SIZE = 256;
// "name (検索中...)", shown while the folder is scanned.
void FormatProgressLabel(const char* name, char out[LABEL_SIZE]);
// The name cut or dot-padded to 35 bytes, then "[%5I64dMB]".
void FormatFinalLabel(const char* name, ULONGLONG bytes, char out[LABEL_SIZE]);
// A folder name as the labels show it: code page 932, "?" for every
// character it cannot hold. False when some character was lost so.
bool FolderNameText(const WCHAR* name, int length, char* out, int size);
// The order of the tree control's sorted insert: below 0 when a sorts
// before b.
int CompareFolderLabels(const char* a, const char* b);

// What the worker hands to the user-interface thread: a folder found,
// with its name as the labels show it (the insert of its item, labelled in
// progress), or a folder finished, with its total (the relabel). Items are
// named by ids that the worker gives out; 0 is the top level. The labels
// are made only for the items the user can reach.
struct TreeUpdate {
    unsigned id;
    unsigned parent;
    bool insert;
    ULONGLONG bytes;   // of a folder finished
    std::string name;  // of a folder found
};

// One scan of one drive: its root path, its stop flag and the updates
// waiting for the dialog. Shared by the dialog and the worker, each
// holding a reference; the last to let go frees it.
struct ScanJob;

// The long path of the folder being scanned, in a buffer of
// PATH_CAPACITY characters: the system's limit of 32,767 and the
// terminator. Each step keeps the text terminated and never writes past
// the buffer; false when the result would not fit (the text is then left
// as it was).
const size_t PATH_CAPACITY = 32768;
// Appends a subfolder's name and a backslash at length.
bool AppendFolderName(WCHAR* path, size_t length, const WCHAR* name, size_t nameLength);
// Appends the "*" of a search at length.
bool AppendSearchPattern(WCHAR* path, size_t length);

// A folder total plus a file's length or a subfolder's total: at most
// 2^64 - 2, whatever the files report, so a total never wraps.
ULONGLONG AddSizes(ULONGLONG total, ULONGLONG size);

// The stack the worker reserves: one level of the scan for every
// subfolder that a path of PATH_CAPACITY characters can hold.
SIZE_T ScanStackReservation();
const SIZE_T SCAN_LEVEL_STACK = 1024;  // a level's object and frame, at most

// Scans one folder; one object per level of the current path, on the
// worker's stack.
class FolderScanner {
public:
    explicit FolderScanner(ScanJob* job);
    virtual ~FolderScanner();
    // Scans the folder whose long path stands in the job's path buffer
    // (pathLength characters, ending in a backslash) and hands the items
    // of its subfolders to the dialog under parentId. Returns the total
    // bytes of all files in the folder and below it.
    ULONGLONG Scan(size_t pathLength, unsigned parentId);

private:
    FolderScanner(const FolderScanner&) = delete;
    FolderScanner& operator=(const FolderScanner&) = delete;
    friend DWORD WINAPI ScanThreadProc(LPVOID job);
    struct Entry;
    bool OpenFolder();
    bool NextEntry(Entry* entry);
    void CloseFolder();
    bool OnCurrentPath(DWORD serial, LONGLONG fileIndex) const;
    bool MayEnter(const Entry& entry, size_t childLength, DWORD* serial, LONGLONG* fileIndex) const;
    ULONGLONG ScanSubfolder(const Entry& entry, size_t pathLength, unsigned parentId);

    ScanJob* job;
    const FolderScanner* parent;  // the level above, null for the root
    unsigned depth;
    // The folder's identity: its volume's serial number and its file
    // index (0 when the system gives none).
    DWORD serial;
    LONGLONG fileIndex;
    HANDLE findHandle;
    bool findApi;  // the folder is listed with FindFirstFileExW
    BYTE* entries;
    DWORD entriesSize;
    DWORD entryOffset;
    bool entriesValid;
    WIN32_FIND_DATAW findData;
    ULONGLONG totalSize;
};

// A scan of the drive root "X:\" whose updates the window is told about
// with WM_FOLDER_UPDATES; the caller starts ScanThreadProc with it.
ScanJob* CreateScanJob(const char* rootPath, HWND window);
// The same for any folder, given by its long path ("\\?\X:\dir\").
ScanJob* CreateScanJobAt(const WCHAR* longPath, HWND window);
DWORD WINAPI ScanThreadProc(LPVOID job);
// Starts the worker of the job on a stack of ScanStackReservation(); the
// thread's handle, or null (the job's worker reference is then given up).
HANDLE StartScanWorker(ScanJob* job);
// The scan gives up its worker's reference without having run (the
// thread could not be started).
void ReleaseWorker(ScanJob* job);
// With a window: the window is told about waiting updates. With null:
// the scan stops at its next entry, no window hears of it again, and the
// caller's reference is given up.
void Attach(ScanJob* job, HWND window);
// The exact name of a folder whose label text lost characters, by its id:
// the paths the dialog hands on are made from these.
typedef std::pair<unsigned, std::wstring> ExactName;
// Moves the waiting updates into out, and with names the exact names of
// the folders they insert; true once the worker has handed over its last
// update.
bool TakeTreeUpdates(ScanJob* job, std::vector<TreeUpdate>* out, std::vector<ExactName>* names = nullptr);
// True when some update could not be queued for want of memory: the
// items still marked in progress once the scan has ended never get their
// sizes.
bool TreeUpdatesLost(ScanJob* job);

// Posted to the attached window when the worker has finished, so the
// last updates are shown at once rather than at the next tick.
const UINT WM_FOLDER_UPDATES = WM_APP + 0x140;

// The items of one scan, kept by the user-interface thread. Only what the
// user can reach is in the tree control: the top level, and the children
// of an item once it has been expanded; everything else waits in the
// model with its current label. Once shown, siblings stand where the
// control's sorted insert would have put them as they came.
struct FolderTreeNode {
    HTREEITEM item;      // null until its parent is first expanded
    bool hidden;         // never shown: its insert failed, or its parent's did
    bool finished;       // it has its final label
    bool childrenShown;  // its children are in the control
    bool childrenSorted; // their labels are in order
    ULONGLONG bytes;     // its total, once finished
    std::string name;    // what its labels are made from
    // The label as the control shows and compares it, made once its
    // parent's children go into the control. Folders under items never
    // expanded are only listed in the order they came, and placed when
    // first shown.
    std::wstring key;
    std::vector<unsigned> children;  // ids in the order of the siblings
};

struct FolderTreeItems {
    HWND tree = nullptr;
    std::vector<FolderTreeNode> nodes;  // by id; 0 is the top level
    std::vector<const TreeUpdate*> finishes;  // of the batch being applied
    // Siblings stand largest first instead of in the sorted insert's
    // order; a folder still counted keeps its place until its size is
    // final.
    bool bySize = false;
    // Of the batch being applied, in size order: the folders that got
    // their sizes, with their parents (parent, folder).
    std::vector<std::pair<unsigned, unsigned>> sized;
    // Used while the control sorts a parent's children: their ids with
    // their places, by id.
    std::vector<std::pair<unsigned, unsigned>> places;
    // By id, ascending: the names the labels could not hold exactly.
    std::vector<ExactName> exactNames;
};

// The dialog's items while it is open.
extern FolderTreeItems folderItems;

void ResetFolderTree(FolderTreeItems* items, HWND tree);
// Milliseconds until the next batch is shown, after one that took
// lastBatchMs to apply and draw: the dialog's tick while batches cost
// little; with many items in sight every batch redraws them all, so the
// batches then come less often and larger, drawing taking at most about a
// tenth of the time, and at least every TREE_BATCH_DELAY_MAX.
const double TREE_BATCH_DELAY_MIN = 50;
const double TREE_BATCH_DELAY_MAX = 2000;
double TreeBatchDelay(double lastBatchMs);
// Applies a batch. The control draws a few changes in sight itself, only
// the rows they touch; with more, the batch is applied with its drawing
// off and the whole tree is redrawn once.
// The folders' names are moved out of the batch into the items.
void ApplyTreeUpdates(FolderTreeItems* items, std::vector<TreeUpdate>&& batch);
// The item is being expanded: the first time, its children go into the
// control, with their labels as they stand.
void ShowFolderChildren(FolderTreeItems* items, HTREEITEM item, LPARAM id);
// Takes out every folder still marked in progress, with all below it.
void RemoveUnfinishedFolders(FolderTreeItems* items);
// Puts every sibling list the control shows in size order or back in the
// sorted insert's order; later items follow the same order.
void SetFolderOrder(FolderTreeItems* items, bool bySize);
// The folder's full path as the user writes it ("X:\dir\sub"), made from
// the exact names; drive is the drive's letter.
std::wstring FolderPath(const FolderTreeItems& items, HTREEITEM item, char drive);
