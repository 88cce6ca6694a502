#include "folders/folders.h"
#include <algorithm>

namespace {

// The control keeps its texts in UTF-16 and compares them ignoring case in
// the user's locale, as lstrcmpiA does after converting from the ANSI code
// page; comparing converted keys spares converting both sides every time.
std::wstring SortKey(const std::string& label) {
    WCHAR wide[LABEL_SIZE];
    int n = MultiByteToWideChar(CP_ACP, 0, label.data(), int(label.size()), wide, LABEL_SIZE);
    return std::wstring(wide, n > 0 ? n : 0);
}

int CompareKeys(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(), int(b.size())) - 2;
}

FolderTreeNode NewNode() {
    FolderTreeNode node;
    node.item = nullptr;
    node.hidden = false;
    node.childrenSorted = true;
    return node;
}

// Where the control's sorted insert puts a new label among the siblings:
// before the first sibling whose label sorts after it, else last. While
// the siblings' labels are in order that place is found by halving; a
// relabel can put them out of order, and then they are walked as the
// control does.
size_t SortedPosition(const FolderTreeItems& items, const FolderTreeNode& parent, const std::wstring& key) {
    const std::vector<unsigned>& children = parent.children;
    if (parent.childrenSorted) {
        auto at = std::upper_bound(children.begin(), children.end(), key, [&](const std::wstring& text, unsigned id) {
            return CompareKeys(text, items.nodes[id].key) < 0;
        });
        return size_t(at - children.begin());
    }
    size_t i = 0;
    while (i < children.size() && CompareKeys(key, items.nodes[children[i]].key) >= 0)
        ++i;
    return i;
}

bool InOrderAt(const FolderTreeItems& items, const std::vector<unsigned>& children, size_t i) {
    const std::wstring& key = items.nodes[children[i]].key;
    if (i > 0 && CompareKeys(items.nodes[children[i - 1]].key, key) > 0)
        return false;
    if (i + 1 < children.size() && CompareKeys(key, items.nodes[children[i + 1]].key) > 0)
        return false;
    return true;
}

void InsertItem(FolderTreeItems* items, const TreeUpdate& update) {
    if (update.id >= items->nodes.size())
        items->nodes.resize(update.id + 1, NewNode());
    if (update.parent >= items->nodes.size())
        return;
    FolderTreeNode& node = items->nodes[update.id];
    node.key = SortKey(update.label);
    FolderTreeNode& parent = items->nodes[update.parent];
    if (parent.hidden || (update.parent != 0 && !parent.item)) {
        // The folder is still scanned and counted; it only has no item.
        node.hidden = true;
        return;
    }
    size_t at = SortedPosition(*items, parent, node.key);
    TVINSERTSTRUCTA insert = {};
    insert.hParent = update.parent ? parent.item : TVI_ROOT;
    insert.hInsertAfter = at == 0 ? TVI_FIRST : items->nodes[parent.children[at - 1]].item;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE;
    insert.item.pszText = const_cast<char*>(update.label.c_str());
    insert.item.iImage = 0;
    node.item = reinterpret_cast<HTREEITEM>(SendMessageA(items->tree, TVM_INSERTITEMA, 0, LPARAM(&insert)));
    if (!node.item) {
        node.hidden = true;
        return;
    }
    parent.children.insert(parent.children.begin() + at, update.id);
}

void RelabelItem(FolderTreeItems* items, const TreeUpdate& update) {
    if (update.id >= items->nodes.size() || update.parent >= items->nodes.size())
        return;
    FolderTreeNode& node = items->nodes[update.id];
    if (!node.item)
        return;
    node.key = SortKey(update.label);
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = node.item;
    item.pszText = const_cast<char*>(update.label.c_str());
    SendMessageA(items->tree, TVM_SETITEMA, 0, LPARAM(&item));
    FolderTreeNode& parent = items->nodes[update.parent];
    if (parent.childrenSorted) {
        auto at = std::find(parent.children.begin(), parent.children.end(), update.id);
        // The relabelled item is almost always the newest or the last one.
        if (at != parent.children.end() && !InOrderAt(*items, parent.children, size_t(at - parent.children.begin())))
            parent.childrenSorted = false;
    }
}

}  // namespace

void ResetFolderTree(FolderTreeItems* items, HWND tree) {
    items->tree = tree;
    items->nodes.assign(1, NewNode());
}

void ApplyTreeUpdates(FolderTreeItems* items, const std::vector<TreeUpdate>& batch) {
    if (batch.empty())
        return;
    SendMessageA(items->tree, WM_SETREDRAW, FALSE, 0);
    for (const TreeUpdate& update : batch) {
        if (update.insert)
            InsertItem(items, update);
        else
            RelabelItem(items, update);
    }
    SendMessageA(items->tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items->tree, nullptr, TRUE);
}
