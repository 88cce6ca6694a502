/*
 * Gives the tests three kinds of help: running Unix scripts, reading a tree control that belongs
 * to another process, and driving the program's folder dialog by posted clicks. Scripts report
 * back through files that are polled for, as there is no process to wait on. Tree reads go through
 * one block of memory allocated in the control's process: a request is written there, the message
 * is sent with that address, and the answer is copied back. Since every read reuses that block,
 * one reader serves one call at a time.
 */
#include "tests/support/folder_tree.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"
#include <tlhelp32.h>
#include <cstring>

namespace {
// Together with the process id this keeps the file names of successive scripts, and of test
// processes running side by side, apart.
int scriptCounter = 0;
}

char FreeDriveLetter() {
    DWORD used = GetLogicalDrives();
    // Bit 0 of the mask is A:, so M: is bit 12. The loop stops before Y.
    for (char c = 'M'; c < 'Y'; ++c)
        if (!(used & (1u << (c - 'A'))))
            return c;
    return 0;
}

std::string ReadUnixFile(const std::string& unixPath) {
    std::string text;
    // Sharing for writing lets a file be read while its writer still has it open. A file that
    // can't be opened reads as empty text.
    HANDLE file = CreateFileA(WindowsPath(unixPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

int RunUnixShell(const std::string& script, DWORD timeoutMs) {
    // Wine starts Unix programs but hands back no process handle to wait
    // on, so the script leaves its exit code in a file when it is done.
    std::string base = TestEnvDir() + "/work/script" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(++scriptCounter);
    // The exit code is written under a .tmp name and then renamed to this one, so the polling
    // below can't find the file before the code is in it. The script runs with sh -e, so it ends
    // at its first failing command and that command's code is the one reported.
    std::string done = base + ".done";
    HANDLE file = CreateFileA(WindowsPath(base + ".sh").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    DWORD written = 0;
    WriteFile(file, script.data(), DWORD(script.size()), &written, nullptr);
    CloseHandle(file);
    // The shell lets go of the test's output first: were it left behind by
    // a timeout, it would hold that output open.
    std::string command = "/bin/sh -c \"exec </dev/null >/dev/null 2>&1; sh -e '" + base + ".sh' > '" + base +
                          ".log' 2>&1; echo $? > '" + done + ".tmp'; mv '" + done + ".tmp' '" + done + "'\"";
    if (!StartUnixCommand(command))
        return -1;
    std::string windowsDone = WindowsPath(done);
    DWORD start = GetTickCount();
    while (GetFileAttributesA(windowsDone.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // A timeout leaves the script and its log in place, as the shell may still be using them.
        if (GetTickCount() - start > timeoutMs)
            return -1;
        Sleep(20);
    }
    Sleep(20);
    std::string code = ReadUnixFile(done);
    DeleteFileA(windowsDone.c_str());
    DeleteFileA(WindowsPath(base + ".sh").c_str());
    DeleteFileA(WindowsPath(base + ".log").c_str());
    return atoi(code.c_str());
}

// The 4096 bytes are split in two: the request structure at the start, the label text from offset
// 1024. If either step fails remote_ stays null, so check ok() before calling the methods that
// pass it on.
TreeReader::TreeReader(HWND tree, DWORD processId) : tree_(tree) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_)
        remote_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
}

TreeReader::~TreeReader() {
    // MEM_RELEASE needs size 0, and the process handle must still be open for it.
    if (remote_)
        VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_)
        CloseHandle(process_);
}

TreeReader::Item TreeReader::Read(HTREEITEM handle) {
    Item result = {handle, "", -1, -1};
    TVITEMA item = {};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = handle;
    // This address is valid in the control's process only; here it is just a number to pass along.
    // The structure is written in this process's layout, so both processes need the same pointer
    // size.
    item.pszText = remote_ + 1024;
    item.cchTextMax = 1024;
    char text[1024] = "";
    SIZE_T moved = 0;
    WriteProcessMemory(process_, remote_, &item, sizeof item, &moved);
    // Puts an empty string in the remote text buffer, so that a label left by an earlier read
    // can't pass for this one's.
    WriteProcessMemory(process_, remote_ + 1024, text, 1, &moved);
    // A refused request returns the handle with an empty label and -1 for both images.
    if (!SendMessageA(tree_, TVM_GETITEMA, 0, LPARAM(remote_)))
        return result;
    ReadProcessMemory(process_, remote_, &item, sizeof item, &moved);
    ReadProcessMemory(process_, remote_ + 1024, text, sizeof text, &moved);
    text[sizeof text - 1] = '\0';
    result.label = text;
    result.image = item.iImage;
    result.selectedImage = item.iSelectedImage;
    return result;
}

std::vector<TreeReader::Item> TreeReader::Children(HTREEITEM parent) {
    std::vector<Item> items;
    HTREEITEM child = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree_, TVM_GETNEXTITEM, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, LPARAM(parent)));
    // Follows the sibling links until there is no next item; a parent without children gives an
    // empty list.
    while (child) {
        items.push_back(Read(child));
        child = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child)));
    }
    return items;
}

bool TreeReader::Expand(HTREEITEM item) {
    return SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(item)) != 0;
}

void TreeReader::Collapse(HTREEITEM item) {
    SendMessageA(tree_, TVM_EXPAND, TVE_COLLAPSE, LPARAM(item));
}

bool TreeReader::Expanded(HTREEITEM item) {
    return (SendMessageA(tree_, TVM_GETITEMSTATE, WPARAM(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

std::vector<TreeReader::Item> TreeReader::ExpandedChildren(HTREEITEM parent) {
    // TVI_ROOT is no real item and can't be expanded.
    if (parent != TVI_ROOT)
        Expand(parent);
    return Children(parent);
}

bool TreeReader::LabelRect(HTREEITEM item, RECT* rect) {
    // TVM_GETITEMRECT takes the item in the rectangle it fills.
    SIZE_T moved = 0;
    // The handle takes the first bytes of the block, and the control then overwrites them with the
    // rectangle. TRUE in the message asks for the text part alone, not the whole line.
    WriteProcessMemory(process_, remote_, &item, sizeof item, &moved);
    if (!SendMessageA(tree_, TVM_GETITEMRECT, TRUE, LPARAM(remote_)))
        return false;
    return ReadProcessMemory(process_, remote_, rect, sizeof *rect, &moved) != FALSE;
}

std::vector<std::string> TreeReader::AllLabels() {
    std::vector<std::string> labels;
    // An explicit stack takes the place of recursion. All labels of one parent are added together,
    // then its last child is visited first: with A and B at the top, the result is A, B, B's
    // children, then A's children.
    std::vector<HTREEITEM> stack(1, TVI_ROOT);
    while (!stack.empty()) {
        HTREEITEM parent = stack.back();
        stack.pop_back();
        // Must be asked before ExpandedChildren, which leaves the item open. Plain collapsing
        // keeps the children in the control, so the handles put on the stack can still be used.
        bool open = parent == TVI_ROOT || Expanded(parent);
        std::vector<Item> children = ExpandedChildren(parent);
        if (!open)
            Collapse(parent);
        for (const Item& item : children) {
            labels.push_back(item.label);
            stack.push_back(item.handle);
        }
    }
    return labels;
}

int CountInProgress(const std::vector<std::string>& labels) {
    int n = 0;
    for (const std::string& label : labels)
        if (label.find("(検索中...)") != std::string::npos)
            ++n;
    return n;
}

IconSteps ExpandAndCollapse(TreeReader& reader, HWND tree, HTREEITEM item) {
    IconSteps steps;
    // The keys act on the selected item, so it is selected first. It should start collapsed: on an
    // open item the right key moves to the first child instead, and the left key then only moves
    // back.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
    SendMessageA(tree, WM_KEYDOWN, VK_RIGHT, 0);
    TreeReader::Item open = reader.Read(item);
    SendMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
    TreeReader::Item closed = reader.Read(item);
    steps.expanded = open.image;
    steps.expandedSelected = open.selectedImage;
    steps.collapsed = closed.image;
    steps.collapsedSelected = closed.selectedImage;
    return steps;
}

HWND OpenFolderDialog(const VelmorantProcess& app, char drive, int* row) {
    RECT client;
    GetClientRect(app.window(), &client);
    // Rows are taken as 30 pixels high and clicked 20 pixels below their top, so row 2 is clicked
    // at y = 80. A client height of 90 gives rows 0 to 2.
    for (int r = 0; r * 30 < client.bottom; ++r) {
        LPARAM at = MAKELPARAM(100, r * 30 + 20);
        PostClick(app.window(), at);
        HWND dialog = WaitForProcessWindow(app.processId(), "#32770", nullptr, 3000);
        // A row that opens no dialog within three seconds is passed over.
        if (!dialog)
            continue;
        char caption[128] = "";
        GetWindowTextA(dialog, caption, sizeof caption);
        if (caption[0] == drive) {
            if (row)
                *row = r;
            return dialog;
        }
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        // The next click waits until this dialog is gone, or the search for a new one could find
        // it again.
        WaitUntil([&] { return !IsWindow(dialog); }, 3000);
    }
    return nullptr;
}

int ProcessThreadCount(DWORD processId) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int n = 0;
    // The snapshot holds the threads of the whole system, so they are filtered by owner; each
    // match adds 1.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        n += entry.th32OwnerProcessID == processId;
    CloseHandle(snapshot);
    return n;
}
