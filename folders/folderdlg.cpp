#include "folders/folders.h"
#include "app/app.h"
#include "app/platform.h"
#include "app/text.h"
#include "drives/drives.h"
#include "res/resource.h"
#include <cstring>
#include <new>
#include <utility>

HIMAGELIST folderImages = nullptr;
HANDLE scanThread = nullptr;
FolderTreeItems folderItems;

namespace {

const char CAPTION_FORMAT[] = "%cドライブのフォルダ別使用容量";
const UINT_PTR TIMER_TREE_UPDATES = 1;
// Often enough that a folder shows up while the worker is at it, seldom
// enough that the tree is redrawn in batches.
const UINT TREE_UPDATE_INTERVAL = 50;
// A worker told to stop ends at its next entry, within milliseconds; one
// stuck in a call to a drive that does not answer is not waited for.
const DWORD WORKER_WAIT = 100;

ScanJob* currentScan = nullptr;
std::vector<TreeUpdate> updateBatch;
double lastBatchShown = 0;  // milliseconds of the performance counter
double batchDelay = TREE_BATCH_DELAY_MIN;
bool batchLost = false;  // a batch could not be applied in full

// Waits for a worker, still serving messages sent to this thread.
bool WaitForWorker(HANDLE thread, DWORD timeout) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeout)
            return false;
        DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, timeout - elapsed, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0)
            return true;
        if (result != WAIT_OBJECT_0 + 1)
            return false;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

double Milliseconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) * 1000 / double(frequency.QuadPart);
}

// Shows the waiting updates when the next batch is due, and always the
// worker's last ones.
void ShowTreeUpdates(HWND dialog, bool last) {
    if (!currentScan)
        return;
    double start = Milliseconds();
    if (!last && start - lastBatchShown < batchDelay)
        return;
    bool finished = TakeTreeUpdates(currentScan, &updateBatch);
    try {
        if (!updateBatch.empty()) {
            ApplyTreeUpdates(&folderItems, std::move(updateBatch));
            UpdateWindow(folderItems.tree);
        }
    } catch (const std::bad_alloc&) {
        batchLost = true;
    }
    updateBatch.clear();
    lastBatchShown = Milliseconds();
    batchDelay = TreeBatchDelay(lastBatchShown - start);
    if (!finished)
        return;
    // The worker has handed over its last update.
    KillTimer(dialog, TIMER_TREE_UPDATES);
    // Items whose sizes were lost for want of memory are taken out, rather
    // than reading "(検索中...)" for ever.
    if (batchLost || TreeUpdatesLost(currentScan))
        RemoveUnfinishedFolders(&folderItems);
}

void OnInitDialog(HWND dialog) {
    HINSTANCE instance = HINSTANCE(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, LPARAM(LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP))));
    const CommonControlCalls* common = CommonControls();
    // The small icon's size at the dialog's DPI; each icon loaded at it,
    // the list keeps its own copy.
    int size = SystemMetricForDpi(SM_CXSMICON, WindowDpi(dialog));
    folderImages = common ? common->ImageList_Create(size, size, ILC_COLOR8 | ILC_MASK, 2, 0) : nullptr;
    for (int id : {IDI_FOLDER_CLOSED, IDI_FOLDER_OPEN}) {
        HANDLE icon = folderImages ? LoadImageA(appInstance, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0) : nullptr;
        if (!icon)
            continue;
        common->ImageList_ReplaceIcon(folderImages, -1, static_cast<HICON>(icon));
        DestroyIcon(static_cast<HICON>(icon));
    }
    HWND tree = GetDlgItem(dialog, IDC_FOLDER_TREE);
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(folderImages));
    try {
        ResetFolderTree(&folderItems, tree);
    } catch (const std::bad_alloc&) {
        // Items inserted later still find their places, or none.
    }
    lastBatchShown = 0;
    batchDelay = TREE_BATCH_DELAY_MIN;
    batchLost = false;

    char letter = char('A' + hoverIndex);
    char caption[LABEL_SIZE];
    FormatText(caption, sizeof caption, CAPTION_FORMAT, letter);
    SetWindowTextA(dialog, caption);
    char rootPath[4] = {letter, ':', '\\', '\0'};

    // Each opening scans with a job of its own: a worker of an earlier
    // opening that still runs is not waited for and touches nothing here.
    currentScan = CreateScanJob(rootPath, dialog);
    if (!currentScan)
        return;
    scanThread = StartScanWorker(currentScan);
    SetTimer(dialog, TIMER_TREE_UPDATES, TREE_UPDATE_INTERVAL, nullptr);
}

void OnClose(HWND dialog) {
    KillTimer(dialog, TIMER_TREE_UPDATES);
    if (currentScan) {
        Attach(currentScan, nullptr);
        currentScan = nullptr;
    }
    if (scanThread) {
        // A worker that has not ended by then holds its own reference to
        // its job and ends by itself when its call returns.
        WaitForWorker(scanThread, WORKER_WAIT);
        CloseHandle(scanThread);
        scanThread = nullptr;
    }
    folderItems = FolderTreeItems();
    SendMessageA(GetDlgItem(dialog, IDC_FOLDER_TREE), TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    if (folderImages)
        CommonControls()->ImageList_Destroy(folderImages);
    folderImages = nullptr;
    EndDialog(dialog, 0);
}

void OnItemExpanding(const NMTREEVIEWA* notice) {
    if ((notice->action & (TVE_COLLAPSE | TVE_EXPAND)) == TVE_EXPAND)
        ShowFolderChildren(&folderItems, notice->itemNew.hItem, notice->itemNew.lParam);
}

void OnItemExpanded(const NMTREEVIEWA* notice) {
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = notice->itemNew.hItem;
    if (notice->action == TVE_COLLAPSE)
        item.iImage = item.iSelectedImage = 0;
    else if (notice->action == TVE_EXPAND)
        item.iImage = item.iSelectedImage = 1;
    else
        return;
    SendMessageA(notice->hdr.hwndFrom, TVM_SETITEMA, 0, LPARAM(&item));
}

}  // namespace

INT_PTR CALLBACK FolderUsageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            OnClose(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code == TVN_ITEMEXPANDINGA)
            OnItemExpanding(reinterpret_cast<const NMTREEVIEWA*>(lParam));
        else if (reinterpret_cast<const NMHDR*>(lParam)->code == TVN_ITEMEXPANDEDA)
            OnItemExpanded(reinterpret_cast<const NMTREEVIEWA*>(lParam));
        return FALSE;
    case WM_TIMER:
        if (wParam == TIMER_TREE_UPDATES)
            ShowTreeUpdates(dialog, false);
        return FALSE;
    default:
        if (message == WM_FOLDER_UPDATES)
            ShowTreeUpdates(dialog, true);
        return FALSE;
    }
}
