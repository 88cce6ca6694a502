#include "folders/folders.h"
#include "app/app.h"
#include "app/text.h"
#include "drives/drives.h"
#include "res/resource.h"

HIMAGELIST folderImages = nullptr;
HANDLE scanThread = nullptr;

namespace {

const char CAPTION_FORMAT[] = "%cドライブのフォルダ別使用容量";
const UINT_PTR TIMER_TREE_UPDATES = 1;
// Often enough that a folder shows up while the worker is at it, seldom
// enough that the tree is redrawn in batches.
const UINT TREE_UPDATE_INTERVAL = 50;
const DWORD WORKER_WAIT = 10000;

ScanJob* currentScan = nullptr;
FolderTreeItems currentItems;
std::vector<TreeUpdate> updateBatch;
double lastBatchShown = 0;  // milliseconds of the performance counter
double batchDelay = TREE_BATCH_DELAY_MIN;
// A worker that had not ended within the wait at the last closing.
HANDLE lingeringThread = nullptr;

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
void ShowTreeUpdates(bool last) {
    if (!currentScan)
        return;
    double start = Milliseconds();
    if (!last && start - lastBatchShown < batchDelay)
        return;
    TakeTreeUpdates(currentScan, &updateBatch);
    if (!updateBatch.empty()) {
        ApplyTreeUpdates(&currentItems, updateBatch);
        UpdateWindow(currentItems.tree);
    }
    updateBatch.clear();
    lastBatchShown = Milliseconds();
    batchDelay = TreeBatchDelay(lastBatchShown - start);
}

void OnInitDialog(HWND dialog) {
    HINSTANCE instance = HINSTANCE(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, LPARAM(LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP))));
    InitCommonControls();
    folderImages = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 2, 0);
    ImageList_ReplaceIcon(folderImages, -1, LoadIconA(appInstance, MAKEINTRESOURCEA(IDI_FOLDER_CLOSED)));
    ImageList_ReplaceIcon(folderImages, -1, LoadIconA(appInstance, MAKEINTRESOURCEA(IDI_FOLDER_OPEN)));
    HWND tree = GetDlgItem(dialog, IDC_FOLDER_TREE);
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(folderImages));
    ResetFolderTree(&currentItems, tree);
    lastBatchShown = 0;
    batchDelay = TREE_BATCH_DELAY_MIN;

    char letter = char('A' + hoverIndex);
    char caption[LABEL_SIZE];
    FormatText(caption, sizeof caption, CAPTION_FORMAT, letter);
    SetWindowTextA(dialog, caption);
    char rootPath[4] = {letter, ':', '\\', '\0'};

    // Two scans never run side by side.
    if (lingeringThread) {
        WaitForWorker(lingeringThread, WORKER_WAIT);
        CloseHandle(lingeringThread);
        lingeringThread = nullptr;
    }
    currentScan = CreateScanJob(rootPath, dialog);
    if (!currentScan)
        return;
    DWORD threadId;
    scanThread = CreateThread(nullptr, 0, ScanThreadProc, currentScan, 0, &threadId);
    if (!scanThread)
        ReleaseWorker(currentScan);
    SetTimer(dialog, TIMER_TREE_UPDATES, TREE_UPDATE_INTERVAL, nullptr);
}

void OnClose(HWND dialog) {
    KillTimer(dialog, TIMER_TREE_UPDATES);
    if (currentScan) {
        Attach(currentScan, nullptr);
        currentScan = nullptr;
    }
    if (scanThread) {
        if (WaitForWorker(scanThread, WORKER_WAIT))
            CloseHandle(scanThread);
        else
            lingeringThread = scanThread;
        scanThread = nullptr;
    }
    currentItems = FolderTreeItems();
    SendMessageA(GetDlgItem(dialog, IDC_FOLDER_TREE), TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    ImageList_Destroy(folderImages);
    folderImages = nullptr;
    EndDialog(dialog, 0);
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
        if (reinterpret_cast<const NMHDR*>(lParam)->code == TVN_ITEMEXPANDEDA)
            OnItemExpanded(reinterpret_cast<const NMTREEVIEWA*>(lParam));
        return FALSE;
    case WM_TIMER:
        if (wParam == TIMER_TREE_UPDATES)
            ShowTreeUpdates(false);
        return FALSE;
    default:
        if (message == WM_FOLDER_UPDATES)
            ShowTreeUpdates(true);
        return FALSE;
    }
}
