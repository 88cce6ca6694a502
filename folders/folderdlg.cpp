#include "folders/folders.h"
#include "app/app.h"
#include "app/platform.h"
#include "app/text.h"
#include "drives/drives.h"
#include "res/resource.h"
#include <windowsx.h>
#include <cstring>
#include <new>
#include <utility>

HIMAGELIST folderImages = nullptr;
HANDLE scanThread = nullptr;
FolderTreeItems folderItems;

namespace {

const char CAPTION_FORMAT[] = "%cドライブのフォルダ別使用容量";
const char OPEN_FAILED_FORMAT[] = "%s を開けませんでした。";
const UINT_PTR TIMER_TREE_UPDATES = 1;
// Often enough that a folder shows up while the worker is at it, seldom
// enough that the tree is redrawn in batches.
const UINT TREE_UPDATE_INTERVAL = 50;
// A worker told to stop ends at its next entry, within milliseconds; one
// stuck in a call to a drive that does not answer is not waited for.
const DWORD WORKER_WAIT = 100;

ScanJob* currentScan = nullptr;
WNDPROC treeProc = nullptr;  // the tree control's own procedure
LRESULT CALLBACK TreeInputProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam);
char scanDrive = 0;  // the letter of the drive scanned
std::vector<TreeUpdate> updateBatch;
std::vector<ExactName> nameBatch;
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
    bool finished = TakeTreeUpdates(currentScan, &updateBatch, &nameBatch);
    try {
        // Ids come in ascending order, so the list stays sorted.
        for (ExactName& name : nameBatch)
            folderItems.exactNames.push_back(std::move(name));
        if (!updateBatch.empty()) {
            ApplyTreeUpdates(&folderItems, std::move(updateBatch));
            UpdateWindow(folderItems.tree);
        }
    } catch (const std::bad_alloc&) {
        batchLost = true;
    }
    updateBatch.clear();
    nameBatch.clear();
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
    treeProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(tree, GWLP_WNDPROC, LONG_PTR(TreeInputProc)));
    try {
        ResetFolderTree(&folderItems, tree);
    } catch (const std::bad_alloc&) {
        // Items inserted later still find their places, or none.
    }
    lastBatchShown = 0;
    batchDelay = TREE_BATCH_DELAY_MIN;
    batchLost = false;

    char letter = char('A' + hoverIndex);
    scanDrive = letter;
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

// A text of the program's code page as the wide calls take it.
std::wstring WideText(const char* text) {
    WCHAR wide[LABEL_SIZE];
    int n = MultiByteToWideChar(932, 0, text, -1, wide, LABEL_SIZE);
    return std::wstring(wide, n > 0 ? size_t(n - 1) : 0);
}

void OpenInExplorer(HWND dialog, const std::wstring& path) {
    HINSTANCE result = ShellExploreFolder(dialog, path.c_str());
    if (reinterpret_cast<UINT_PTR>(result) > 32)
        return;
    // The message in the program's words around the exact path, which the
    // code page may not be able to show.
    char format[LABEL_SIZE];
    FormatText(format, sizeof format, OPEN_FAILED_FORMAT, "\x01");
    std::wstring text = WideText(format);
    size_t mark = text.find(L'\x01');
    if (mark != std::wstring::npos)
        text.replace(mark, 1, path);
    MessageBoxW(dialog, text.c_str(), WideText(ERROR_TITLE).c_str(), MB_ICONERROR | MB_OK);
}

void CopyToClipboard(HWND dialog, const std::wstring& text) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    if (!memory)
        return;
    void* data = GlobalLock(memory);
    if (data) {
        memcpy(data, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        GlobalUnlock(memory);
    }
    if (!data || !OpenClipboard(dialog)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it took it.
    if (!SetClipboardData(CF_UNICODETEXT, memory))
        GlobalFree(memory);
    CloseClipboard();
}

// The folder's menu at the screen point; without an item only the order
// can be chosen.
void ShowFolderMenu(HWND dialog, POINT at, HTREEITEM item) {
    HMENU menu = LoadMenuA(appInstance, MAKEINTRESOURCEA(IDR_FOLDER_MENU));
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    // Made now: the scan may take the item out while the menu is open.
    std::wstring path;
    try {
        if (item)
            path = FolderPath(folderItems, item, scanDrive);
    } catch (const std::bad_alloc&) {
        path.clear();
    }
    UINT folderState = path.empty() ? MF_GRAYED : MF_ENABLED;
    EnableMenuItem(popup, IDM_FOLDER_OPEN, MF_BYCOMMAND | folderState);
    EnableMenuItem(popup, IDM_FOLDER_COPY_PATH, MF_BYCOMMAND | folderState);
    CheckMenuItem(popup, IDM_FOLDER_BY_SIZE, MF_BYCOMMAND | (folderItems.bySize ? MF_CHECKED : MF_UNCHECKED));
    UINT command = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, dialog, nullptr));
    DestroyMenu(menu);
    switch (command) {
    case IDM_FOLDER_OPEN:
        OpenInExplorer(dialog, path);
        break;
    case IDM_FOLDER_COPY_PATH:
        CopyToClipboard(dialog, path);
        break;
    case IDM_FOLDER_BY_SIZE:
        try {
            SetFolderOrder(&folderItems, !folderItems.bySize);
        } catch (const std::bad_alloc&) {
            // The siblings keep the order they had.
        }
        break;
    default:
        break;
    }
}

// The item under the screen point, made the selection; or null.
HTREEITEM SelectItemAt(HWND tree, POINT at) {
    TVHITTESTINFO hit = {};
    hit.pt = at;
    ScreenToClient(tree, &hit.pt);
    HTREEITEM item = TreeView_HitTest(tree, &hit);
    if (!item || !(hit.flags & TVHT_ONITEM))
        return nullptr;
    TreeView_SelectItem(tree, item);
    return item;
}

// The tree's own input before the control sees it. Shift+F10 and the menu
// key open the folder's menu as a right click does: not every tree control
// hands them on to the dialog as WM_CONTEXTMENU, and one that does is not
// asked twice. A right click is remembered where it was made, which the
// control's notice does not say.
POINT rightClickAt;
LRESULT CALLBACK TreeInputProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RBUTTONDOWN) {
        rightClickAt.x = GET_X_LPARAM(lParam);
        rightClickAt.y = GET_Y_LPARAM(lParam);
        ClientToScreen(tree, &rightClickAt);
    }
    bool shiftF10 = (message == WM_SYSKEYDOWN || message == WM_KEYDOWN) && wParam == VK_F10 &&
                    (GetKeyState(VK_SHIFT) & 0x8000);
    bool menuKey = (message == WM_KEYDOWN || message == WM_KEYUP) && wParam == VK_APPS;
    if (!shiftF10 && !menuKey)
        return CallWindowProcW(treeProc, tree, message, wParam, lParam);
    // The menu key's menu comes as it is let go.
    if (shiftF10 || message == WM_KEYUP)
        SendMessageA(GetParent(tree), WM_CONTEXTMENU, WPARAM(tree), LPARAM(-1));
    return 0;
}

void OnTreeRightClick(HWND dialog, HWND tree) {
    ShowFolderMenu(dialog, rightClickAt, SelectItemAt(tree, rightClickAt));
}

// Shift+F10 and the menu key name the selected item, with no point: the
// menu opens below its label.
void OnContextMenu(HWND dialog, HWND tree, LPARAM lParam) {
    POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x != -1 || at.y != -1) {
        ShowFolderMenu(dialog, at, SelectItemAt(tree, at));
        return;
    }
    HTREEITEM item = TreeView_GetSelection(tree);
    RECT label;
    if (item && TreeView_GetItemRect(tree, item, &label, TRUE)) {
        at.x = label.left;
        at.y = label.bottom;
    } else {
        at.x = at.y = 0;
    }
    ClientToScreen(tree, &at);
    ShowFolderMenu(dialog, at, item);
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
        if (reinterpret_cast<const NMHDR*>(lParam)->code == NM_RCLICK &&
            reinterpret_cast<const NMHDR*>(lParam)->idFrom == IDC_FOLDER_TREE) {
            OnTreeRightClick(dialog, reinterpret_cast<const NMHDR*>(lParam)->hwndFrom);
            // Handled: the control sends no WM_CONTEXTMENU after it.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        if (reinterpret_cast<const NMHDR*>(lParam)->code == TVN_ITEMEXPANDINGA)
            OnItemExpanding(reinterpret_cast<const NMTREEVIEWA*>(lParam));
        else if (reinterpret_cast<const NMHDR*>(lParam)->code == TVN_ITEMEXPANDEDA)
            OnItemExpanded(reinterpret_cast<const NMTREEVIEWA*>(lParam));
        return FALSE;
    case WM_CONTEXTMENU:
        if (HWND(wParam) != GetDlgItem(dialog, IDC_FOLDER_TREE))
            return FALSE;
        OnContextMenu(dialog, HWND(wParam), lParam);
        return TRUE;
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
