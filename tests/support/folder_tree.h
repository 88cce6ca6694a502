// Folder trees for the scan tests: Unix commands run from the Windows
// side, and the items of a tree control read from any process.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>

// A letter from M: to X: that no drive uses, or 0.
char FreeDriveLetter();
// Runs the shell script under /bin/sh on the Unix side and waits for it;
// its exit code, or -1 when it did not finish in time.
int RunUnixShell(const std::string& script, DWORD timeoutMs = 60000);
// A file's text read through Z:.
std::string ReadUnixFile(const std::string& unixPath);

// Reads a tree control's items through memory in the control's process
// (TVM_GETITEMA carries a pointer that must be valid there).
class TreeReader {
public:
    TreeReader(HWND tree, DWORD processId);
    ~TreeReader();
    TreeReader(const TreeReader&) = delete;
    TreeReader& operator=(const TreeReader&) = delete;
    bool ok() const { return remote_ != nullptr; }

    struct Item {
        HTREEITEM handle;
        std::string label;
        int image, selectedImage;
    };
    Item Read(HTREEITEM item);
    // The items the control holds under the parent (TVI_ROOT for the top
    // level), as they stand.
    std::vector<Item> Children(HTREEITEM parent);
    // Expands the item as a click on its button does (the control tells
    // the dialog, which may put its children in first); false when it
    // has no button. Collapses it again.
    bool Expand(HTREEITEM item);
    void Collapse(HTREEITEM item);
    bool Expanded(HTREEITEM item);
    // The item's children as the user sees them once it is expanded; it
    // is left expanded.
    std::vector<Item> ExpandedChildren(HTREEITEM parent);
    // The rectangle of the item's label in the control's client area;
    // false when the item is not in sight.
    bool LabelRect(HTREEITEM item, RECT* rect);
    // Every label in the tree, depth first: each item is expanded to read
    // its children and collapsed again unless it was open.
    std::vector<std::string> AllLabels();

private:
    HWND tree_;
    HANDLE process_ = nullptr;
    char* remote_ = nullptr;
};

// Expands the item and collapses it again with the keys a user presses
// (the control then tells its parent); the item's images after each step.
struct IconSteps {
    int expanded, expandedSelected, collapsed, collapsedSelected;
};
IconSteps ExpandAndCollapse(TreeReader& reader, HWND tree, HTREEITEM item);

// The number of threads the process runs.
int ProcessThreadCount(DWORD processId);

class VelmorantProcess;
// Clicks each bar of the real program in turn until
// the folder usage dialog of the drive opens (closing any other drive's
// on the way); the dialog, or null. row receives the bar's row.
HWND OpenFolderDialog(const VelmorantProcess& app, char drive, int* row = nullptr);

// Labels that still read "(検索中...)".
int CountInProgress(const std::vector<std::string>& labels);
