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
        // Listings mostly come in order: then the new label goes last.
        if (children.empty() || CompareKeys(key, items.nodes[children.back()].key) >= 0)
            return children.size();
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

// A relabel can put the siblings out of order; from then on new items
// are placed by walking them.
void CheckOrder(FolderTreeItems* items, FolderTreeNode* parent, size_t at) {
    if (parent->childrenSorted && !InOrderAt(*items, parent->children, at))
        parent->childrenSorted = false;
}

// finalLabel, when the same batch also relabels the item: the item is
// placed by its in-progress label but shown at once with its final one,
// which is what the user sees anyway once the batch is drawn.
void InsertItem(FolderTreeItems* items, const TreeUpdate& update, const std::string* finalLabel) {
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
    const std::string& label = finalLabel ? *finalLabel : update.label;
    TVINSERTSTRUCTA insert = {};
    insert.hParent = update.parent ? parent.item : TVI_ROOT;
    // The control checks a handle by searching all its items; the first
    // and last places need none.
    if (at == 0)
        insert.hInsertAfter = TVI_FIRST;
    else if (at == parent.children.size())
        insert.hInsertAfter = TVI_LAST;
    else
        insert.hInsertAfter = items->nodes[parent.children[at - 1]].item;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE;
    insert.item.pszText = const_cast<char*>(label.c_str());
    insert.item.iImage = 0;
    node.item = reinterpret_cast<HTREEITEM>(SendMessageA(items->tree, TVM_INSERTITEMA, 0, LPARAM(&insert)));
    if (!node.item) {
        node.hidden = true;
        return;
    }
    parent.children.insert(parent.children.begin() + at, update.id);
    if (finalLabel) {
        node.key = SortKey(*finalLabel);
        CheckOrder(items, &parent, at);
    }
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
        if (at != parent.children.end())
            CheckOrder(items, &parent, size_t(at - parent.children.begin()));
    }
}

// Items under a collapsed parent are out of sight: the control then
// draws only the parent's new button itself, and a batch that changes
// nothing else needs no repaint of the whole tree. A parent new in the
// batch has no item yet and is collapsed.
bool InSight(const FolderTreeItems& items, const std::vector<TreeUpdate>& batch) {
    unsigned collapsed = 0;  // the parent last found collapsed
    for (const TreeUpdate& update : batch) {
        if (update.parent == 0)
            return true;
        if (update.parent == collapsed || update.parent >= items.nodes.size())
            continue;
        HTREEITEM parent = items.nodes[update.parent].item;
        if (!parent)
            continue;
        if (SendMessageA(items.tree, TVM_GETITEMSTATE, WPARAM(parent), TVIS_EXPANDED) & TVIS_EXPANDED)
            return true;
        collapsed = update.parent;
    }
    return false;
}

}  // namespace

double TreeBatchDelay(double lastBatchMs) {
    return std::min(TREE_BATCH_DELAY_MAX, std::max(TREE_BATCH_DELAY_MIN, 9 * lastBatchMs));
}

void ResetFolderTree(FolderTreeItems* items, HWND tree) {
    items->tree = tree;
    items->nodes.assign(1, NewNode());
}

void ApplyTreeUpdates(FolderTreeItems* items, const std::vector<TreeUpdate>& batch) {
    if (batch.empty())
        return;
    // Most folders are inserted and finished within one batch (every
    // leaf is): those are inserted once, with their final labels. The
    // worker gives out ids in the order of the inserts, so the items new
    // in this batch are those from the first inserted id on.
    unsigned firstNew = 0;
    for (const TreeUpdate& update : batch) {
        if (update.insert) {
            firstNew = update.id;
            break;
        }
    }
    std::vector<const std::string*>& finals = items->finalLabels;
    finals.clear();
    if (firstNew) {
        for (const TreeUpdate& update : batch) {
            if (update.insert || update.id < firstNew)
                continue;
            size_t k = update.id - firstNew;
            if (k >= finals.size())
                finals.resize(k + 1, nullptr);
            finals[k] = &update.label;
        }
    }
    auto finalLabel = [&](unsigned id) -> const std::string* {
        return firstNew && id >= firstNew && id - firstNew < finals.size() ? finals[id - firstNew] : nullptr;
    };
    auto applyAll = [&]() {
        for (const TreeUpdate& update : batch) {
            if (update.insert)
                InsertItem(items, update, finalLabel(update.id));
            else if (!finalLabel(update.id))
                RelabelItem(items, update);
        }
    };
    if (!InSight(*items, batch)) {
        applyAll();
        return;
    }
    SendMessageA(items->tree, WM_SETREDRAW, FALSE, 0);
    applyAll();
    SendMessageA(items->tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items->tree, nullptr, TRUE);
}
