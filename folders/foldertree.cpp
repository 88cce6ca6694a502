#include "folders/folders.h"
#include <algorithm>
#include <new>
#include <utility>

namespace {

// The most changes in sight that a batch lets the control draw itself.
// With its vertical scroll bar shown the control sets the bar again at
// every change in sight, and the system may draw the bar afresh each time
// (a themed bar costs about half a whole repaint of the tree under Wine).
const size_t DRAWN_UPDATES = 8;
const size_t DRAWN_UPDATES_WITH_BAR = 2;

// The control keeps its texts in UTF-16 and compares them ignoring case in
// the user's locale, as lstrcmpiA does after converting from the ANSI code
// page; comparing converted keys spares converting both sides every time.
std::wstring SortKey(const char* label) {
    WCHAR wide[LABEL_SIZE];
    int n = MultiByteToWideChar(CP_ACP, 0, label, -1, wide, LABEL_SIZE);
    // Without the terminator that the count includes.
    return std::wstring(wide, n > 0 ? n - 1 : 0);
}

// The node's label, in progress or final, as the control keeps it.
std::wstring NodeKey(const FolderTreeNode& node, bool final) {
    char label[LABEL_SIZE];
    if (final)
        FormatFinalLabel(node.name.c_str(), node.bytes, label);
    else
        FormatProgressLabel(node.name.c_str(), label);
    return SortKey(label);
}

int CompareKeys(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(), int(b.size())) - 2;
}

FolderTreeNode NewNode() {
    FolderTreeNode node;
    node.item = nullptr;
    node.hidden = false;
    node.finished = false;
    node.childrenShown = false;
    node.childrenSorted = true;
    node.bytes = 0;
    return node;
}

// Where the control's sorted insert puts a new label among the siblings:
// before the first sibling whose label sorts after it, else last. While
// the siblings' labels are in order that place is found by halving; a
// relabel can put them out of order, and then they are walked as the
// control does.
// The siblings are the parent's first count children.
size_t SortedPosition(const FolderTreeItems& items, const FolderTreeNode& parent, size_t count,
                      const std::wstring& key) {
    const std::vector<unsigned>& children = parent.children;
    if (parent.childrenSorted) {
        // Listings mostly come in order: then the new label goes last.
        if (count == 0 || CompareKeys(key, items.nodes[children[count - 1]].key) >= 0)
            return count;
        auto at = std::upper_bound(children.begin(), children.begin() + count, key,
                                   [&](const std::wstring& text, unsigned id) {
                                       return CompareKeys(text, items.nodes[id].key) < 0;
                                   });
        return size_t(at - children.begin());
    }
    size_t i = 0;
    while (i < count && CompareKeys(key, items.nodes[children[i]].key) >= 0)
        ++i;
    return i;
}

bool InOrderAt(const FolderTreeItems& items, const std::vector<unsigned>& children, size_t count, size_t i) {
    const std::wstring& key = items.nodes[children[i]].key;
    if (i > 0 && CompareKeys(items.nodes[children[i - 1]].key, key) > 0)
        return false;
    if (i + 1 < count && CompareKeys(key, items.nodes[children[i + 1]].key) > 0)
        return false;
    return true;
}

// A relabel can put the siblings out of order; from then on new items
// are placed by walking them.
void CheckOrder(FolderTreeItems* items, FolderTreeNode* parent, size_t count, size_t at) {
    if (parent->childrenSorted && !InOrderAt(*items, parent->children, count, at))
        parent->childrenSorted = false;
}

// Size order: the larger first, folders of one size by their labels.
bool LargerFirst(const FolderTreeItems& items, unsigned a, unsigned b) {
    const FolderTreeNode &x = items.nodes[a], &y = items.nodes[b];
    if (x.bytes != y.bytes)
        return x.bytes > y.bytes;
    return CompareKeys(x.key, y.key) < 0;
}

// Lays the parent's finished children out in size order in the places
// they hold among their siblings; those still counted keep theirs. Only
// the children in sized (ascending ids) are placed afresh: the others are
// in order already. With sized null every finished child is. True when
// the order changed.
bool ArrangeBySize(FolderTreeItems* items, FolderTreeNode* parent, const std::vector<unsigned>* sized) {
    std::vector<unsigned>& children = parent->children;
    auto isSized = [&](unsigned id) { return !sized || std::binary_search(sized->begin(), sized->end(), id); };
    auto larger = [&](unsigned a, unsigned b) { return LargerFirst(*items, a, b); };
    std::vector<unsigned> placed, coming;
    for (unsigned id : children) {
        if (!items->nodes[id].finished)
            continue;
        (isSized(id) ? coming : placed).push_back(id);
    }
    std::sort(coming.begin(), coming.end(), larger);
    // Each newly sized folder goes in by halving, so a wide folder costs
    // the length of its list once per batch.
    std::vector<unsigned> merged;
    merged.reserve(placed.size() + coming.size());
    auto from = placed.begin();
    for (unsigned id : coming) {
        auto at = std::upper_bound(from, placed.end(), id, larger);
        merged.insert(merged.end(), from, at);
        merged.push_back(id);
        from = at;
    }
    merged.insert(merged.end(), from, placed.end());
    bool changed = false;
    size_t k = 0;
    for (unsigned& id : children) {
        if (!items->nodes[id].finished)
            continue;
        changed |= id != merged[k];
        id = merged[k++];
    }
    return changed;
}

int CALLBACK ComparePlaces(LPARAM a, LPARAM b, LPARAM data) {
    const std::vector<std::pair<unsigned, unsigned>>& places =
        reinterpret_cast<const FolderTreeItems*>(data)->places;
    auto place = [&](LPARAM id) {
        auto at = std::lower_bound(places.begin(), places.end(), std::make_pair(unsigned(id), 0u));
        return at != places.end() && at->first == unsigned(id) ? at->second : 0u;
    };
    unsigned x = place(a), y = place(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The control puts the items of the parent in the order of its children
// in the model, keeping each item with its own items below it.
void SortControlChildren(FolderTreeItems* items, unsigned parentId) {
    const FolderTreeNode& parent = items->nodes[parentId];
    HTREEITEM item = parentId ? parent.item : TVI_ROOT;
    if (!item)
        return;
    items->places.clear();
    for (size_t k = 0; k < parent.children.size(); ++k)
        items->places.emplace_back(parent.children[k], unsigned(k));
    std::sort(items->places.begin(), items->places.end());
    TVSORTCB sort = {};
    sort.hParent = item;
    sort.lpfnCompare = ComparePlaces;
    sort.lParam = LPARAM(items);
    SendMessageW(items->tree, TVM_SORTCHILDRENCB, FALSE, LPARAM(&sort));
    items->places.clear();
}

// The folders of the batch that got their sizes go to their places by
// size, one arrangement for each parent.
void PlaceSizedFolders(FolderTreeItems* items) {
    std::vector<std::pair<unsigned, unsigned>>& sized = items->sized;
    if (sized.empty())
        return;
    std::sort(sized.begin(), sized.end());
    std::vector<unsigned> ids;
    for (size_t first = 0; first < sized.size();) {
        unsigned parentId = sized[first].first;
        ids.clear();
        size_t end = first;
        for (; end < sized.size() && sized[end].first == parentId; ++end)
            ids.push_back(sized[end].second);
        first = end;
        if (ArrangeBySize(items, &items->nodes[parentId], &ids))
            SortControlChildren(items, parentId);
    }
    sized.clear();
}

// An item shows its expand button while its folder has subfolders, as the
// control shows it for an item with children of its own.
void SetButton(HWND tree, HTREEITEM item, bool button) {
    TVITEMW data = {};
    data.mask = TVIF_CHILDREN;
    data.hItem = item;
    data.cChildren = button ? 1 : 0;
    SendMessageW(tree, TVM_SETITEMW, 0, LPARAM(&data));
}

// The node's item in the control under its parent's item, after the
// given sibling; false when the control has no room for it. The label
// goes in as the control keeps it, so it is not converted again.
bool ShowItem(FolderTreeItems* items, unsigned id, HTREEITEM parent, HTREEITEM after) {
    FolderTreeNode& node = items->nodes[id];
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<WCHAR*>(node.key.c_str());
    insert.item.iImage = 0;
    insert.item.lParam = LPARAM(id);
    insert.item.cChildren = node.children.empty() ? 0 : 1;
    node.item = reinterpret_cast<HTREEITEM>(SendMessageW(items->tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
    return node.item != nullptr;
}

// The node keeps only its first kept children; with none left its item
// loses its button.
void KeepFirstChildren(FolderTreeItems* items, FolderTreeNode* node, size_t kept) {
    if (kept == node->children.size())
        return;
    node->children.resize(kept);
    if (!kept && node->item)
        SetButton(items->tree, node->item, false);
}

// Below an item never expanded the folders are only listed as they came,
// without labels: nobody sees their order until the item is expanded, and
// most items never are. The worker ends each folder before it starts the
// next sibling, so every sibling before a folder had its final label when
// the folder came.
void ListHiddenChild(FolderTreeItems* items, FolderTreeNode* parent, unsigned id) {
    parent->children.push_back(id);
    if (parent->item && parent->children.size() == 1)
        SetButton(items->tree, parent->item, true);
}

// The siblings listed as they came, each put where the control's sorted
// insert puts it among those before it: by its in-progress label among
// theirs as they were then.
void PlaceChildren(FolderTreeItems* items, FolderTreeNode* parent) {
    std::vector<unsigned>& children = parent->children;
    // In the order they came, the order of their ids, also after a placing
    // that ran out of memory half-way.
    if (!std::is_sorted(children.begin(), children.end()))
        std::sort(children.begin(), children.end());
    parent->childrenSorted = true;
    // Those before k are placed.
    for (size_t k = 0; k < children.size(); ++k) {
        FolderTreeNode& node = items->nodes[children[k]];
        node.key = NodeKey(node, false);
        size_t at = SortedPosition(*items, *parent, k, node.key);
        std::rotate(children.begin() + at, children.begin() + k, children.begin() + k + 1);
        if (node.finished) {
            node.key = NodeKey(node, true);
            CheckOrder(items, parent, k + 1, at);
        }
    }
    if (items->bySize)
        ArrangeBySize(items, parent, nullptr);
}

// finish, when the same batch also relabels the item: the item is placed
// by its in-progress label but shown at once with its final one, which is
// what the user sees anyway once the batch is drawn.
// drawing: the control draws the change itself.
void InsertItem(FolderTreeItems* items, TreeUpdate& update, const TreeUpdate* finish, bool drawing) {
    if (update.id >= items->nodes.size())
        items->nodes.resize(update.id + 1, NewNode());
    if (update.parent >= items->nodes.size())
        return;
    FolderTreeNode& node = items->nodes[update.id];
    FolderTreeNode& parent = items->nodes[update.parent];
    if (parent.hidden) {
        // The folder is still scanned and counted; it only has no item.
        node.hidden = true;
        return;
    }
    node.name = std::move(update.name);
    if (finish)
        node.bytes = finish->bytes;
    if (!parent.childrenShown) {
        node.finished = finish != nullptr;
        ListHiddenChild(items, &parent, update.id);
        return;
    }
    node.key = NodeKey(node, false);
    // By size a new folder comes last; it takes its place once its size
    // is known, at the end of the batch.
    size_t at = items->bySize ? parent.children.size()
                              : SortedPosition(*items, parent, parent.children.size(), node.key);
    if (finish) {
        node.key = NodeKey(node, true);
        node.finished = true;
    }
    parent.children.insert(parent.children.begin() + at, update.id);
    // The control checks a handle by searching all its items; the first
    // and last places need none.
    HTREEITEM after = at == 0 ? TVI_FIRST
                      : at + 1 == parent.children.size() ? TVI_LAST
                                                         : items->nodes[parent.children[at - 1]].item;
    if (!ShowItem(items, update.id, update.parent ? parent.item : TVI_ROOT, after)) {
        parent.children.erase(parent.children.begin() + at);
        node.hidden = true;
        return;
    }
    // The line down to the new item starts in the row above, which the
    // control drawing it leaves as it was. (The control finds the item
    // for its rectangle by searching all its items.)
    RECT above;
    if (drawing && at > 0 && TreeView_GetItemRect(items->tree, items->nodes[parent.children[at - 1]].item, &above, FALSE))
        InvalidateRect(items->tree, &above, TRUE);
    if (finish && items->bySize)
        items->sized.emplace_back(update.parent, update.id);
    else if (finish)
        CheckOrder(items, &parent, parent.children.size(), at);
}

void RelabelItem(FolderTreeItems* items, const TreeUpdate& update) {
    if (update.id >= items->nodes.size() || update.parent >= items->nodes.size())
        return;
    FolderTreeNode& node = items->nodes[update.id];
    if (node.hidden)
        return;
    node.bytes = update.bytes;
    FolderTreeNode& parent = items->nodes[update.parent];
    // Listed, not yet placed: its labels are made when it is.
    if (!parent.childrenShown) {
        node.finished = true;
        return;
    }
    // Without memory for its label the item stays in progress, and is
    // taken out once the scan has ended.
    node.key = NodeKey(node, true);
    node.finished = true;
    if (node.item) {
        TVITEMW item = {};
        item.mask = TVIF_TEXT;
        item.hItem = node.item;
        item.pszText = const_cast<WCHAR*>(node.key.c_str());
        SendMessageW(items->tree, TVM_SETITEMW, 0, LPARAM(&item));
    }
    if (items->bySize) {
        items->sized.emplace_back(update.parent, update.id);
    } else if (parent.childrenSorted) {
        auto at = std::find(parent.children.begin(), parent.children.end(), update.id);
        if (at != parent.children.end())
            CheckOrder(items, &parent, parent.children.size(), size_t(at - parent.children.begin()));
    }
}

// Whether more than most updates of the batch are in sight: those at the
// top level and under an expanded item. Items under a collapsed parent
// are out of sight: the control then draws only the parent's new button
// itself. Updates below an item never expanded change only the model.
bool MoreInSightThan(const FolderTreeItems& items, const std::vector<TreeUpdate>& batch, size_t most) {
    size_t count = 0;
    unsigned collapsed = 0, expanded = 0;  // the parents last looked at
    for (const TreeUpdate& update : batch) {
        if (count > most)
            return true;
        if (update.parent == 0 || update.parent == expanded) {
            ++count;
            continue;
        }
        if (update.parent == collapsed || update.parent >= items.nodes.size())
            continue;
        const FolderTreeNode& parent = items.nodes[update.parent];
        if (!parent.item || !parent.childrenShown)
            continue;
        if (SendMessageW(items.tree, TVM_GETITEMSTATE, WPARAM(parent.item), TVIS_EXPANDED) & TVIS_EXPANDED) {
            expanded = update.parent;
            ++count;
        } else {
            collapsed = update.parent;
        }
    }
    return count > most;
}

}  // namespace

double TreeBatchDelay(double lastBatchMs) {
    return std::min(TREE_BATCH_DELAY_MAX, std::max(TREE_BATCH_DELAY_MIN, 9 * lastBatchMs));
}

void ResetFolderTree(FolderTreeItems* items, HWND tree) {
    items->tree = tree;
    items->bySize = false;
    items->sized.clear();
    items->exactNames.clear();
    items->nodes.assign(1, NewNode());
    items->nodes[0].childrenShown = true;
}

void ShowFolderChildren(FolderTreeItems* items, HTREEITEM item, LPARAM id) {
    if (id <= 0 || size_t(id) >= items->nodes.size())
        return;
    FolderTreeNode& node = items->nodes[size_t(id)];
    if (node.item != item || node.childrenShown || node.hidden)
        return;
    try {
        PlaceChildren(items, &node);
    } catch (const std::bad_alloc&) {
        // Without memory for their labels the children wait in the model
        // and are placed again when the item is next expanded.
        return;
    }
    node.childrenShown = true;
    // The children in the order of the siblings, each after the last.
    size_t kept = 0;
    for (unsigned child : node.children) {
        if (ShowItem(items, child, item, TVI_LAST))
            node.children[kept++] = child;
        else
            items->nodes[child].hidden = true;
    }
    KeepFirstChildren(items, &node, kept);
}

void RemoveUnfinishedFolders(FolderTreeItems* items) {
    // A parent's id is below its children's: the worker gives out ids in
    // the order of the inserts. So a folder taken out has passed its mark
    // on before its own children are looked at. No stack is kept: trees
    // can be thousands of levels deep.
    for (FolderTreeNode& node : items->nodes) {
        if (node.hidden) {
            // The control took its items out with their parent's.
            for (unsigned child : node.children) {
                items->nodes[child].hidden = true;
                items->nodes[child].item = nullptr;
            }
            continue;
        }
        size_t kept = 0;
        for (unsigned child : node.children) {
            FolderTreeNode& folder = items->nodes[child];
            if (folder.finished) {
                node.children[kept++] = child;
                continue;
            }
            if (folder.item)
                SendMessageW(items->tree, TVM_DELETEITEM, 0, LPARAM(folder.item));
            folder.item = nullptr;
            folder.hidden = true;
        }
        KeepFirstChildren(items, &node, kept);
    }
}

void ApplyTreeUpdates(FolderTreeItems* items, std::vector<TreeUpdate>&& batch) {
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
    std::vector<const TreeUpdate*>& finals = items->finishes;
    finals.clear();
    if (firstNew) {
        for (const TreeUpdate& update : batch) {
            if (update.insert || update.id < firstNew)
                continue;
            size_t k = update.id - firstNew;
            if (k >= finals.size())
                finals.resize(k + 1, nullptr);
            finals[k] = &update;
        }
    }
    auto finish = [&](unsigned id) -> const TreeUpdate* {
        return firstNew && id >= firstNew && id - firstNew < finals.size() ? finals[id - firstNew] : nullptr;
    };
    auto applyAll = [&](bool drawing) {
        items->sized.clear();
        for (TreeUpdate& update : batch) {
            if (update.insert)
                InsertItem(items, update, finish(update.id), drawing);
            else if (!finish(update.id))
                RelabelItem(items, update);
        }
        PlaceSizedFolders(items);
    };
    // A few changes in sight are drawn by the control as they are made:
    // it repaints only the rows they touch. Many are made with its
    // drawing off and the tree drawn once, as an insert with drawing on
    // measures the rows in sight again.
    bool bar = (GetWindowLongW(items->tree, GWL_STYLE) & WS_VSCROLL) != 0;
    if (!MoreInSightThan(*items, batch, bar ? DRAWN_UPDATES_WITH_BAR : DRAWN_UPDATES)) {
        applyAll(true);
        return;
    }
    SendMessageA(items->tree, WM_SETREDRAW, FALSE, 0);
    applyAll(false);
    SendMessageA(items->tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items->tree, nullptr, TRUE);
}

void SetFolderOrder(FolderTreeItems* items, bool bySize) {
    items->bySize = bySize;
    items->sized.clear();
    SendMessageA(items->tree, WM_SETREDRAW, FALSE, 0);
    std::vector<unsigned> before;
    for (unsigned id = 0; id < items->nodes.size(); ++id) {
        FolderTreeNode& node = items->nodes[id];
        if (!node.childrenShown || node.hidden || node.children.size() < 2 || (id && !node.item))
            continue;
        before = node.children;
        // Back in name order the siblings stand where the sorted insert
        // put them as they came.
        if (bySize)
            ArrangeBySize(items, &node, nullptr);
        else
            PlaceChildren(items, &node);
        if (node.children != before)
            SortControlChildren(items, id);
    }
    SendMessageA(items->tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items->tree, nullptr, TRUE);
}

std::wstring FolderPath(const FolderTreeItems& items, HTREEITEM item, char drive) {
    std::vector<unsigned> chain;
    for (HTREEITEM at = item; at; at = TreeView_GetParent(items.tree, at)) {
        TVITEMW data = {};
        data.mask = TVIF_PARAM;
        data.hItem = at;
        if (!SendMessageW(items.tree, TVM_GETITEMW, 0, LPARAM(&data)) || data.lParam <= 0 ||
            size_t(data.lParam) >= items.nodes.size())
            return std::wstring();
        chain.push_back(unsigned(data.lParam));
    }
    std::wstring path(1, WCHAR(BYTE(drive)));
    path += L":";
    for (auto id = chain.rbegin(); id != chain.rend(); ++id) {
        path += L'\\';
        auto exact = std::lower_bound(items.exactNames.begin(), items.exactNames.end(), ExactName(*id, std::wstring()));
        if (exact != items.exactNames.end() && exact->first == *id) {
            path += exact->second;
            continue;
        }
        const std::string& name = items.nodes[*id].name;
        WCHAR wide[LABEL_SIZE * 2];
        int n = MultiByteToWideChar(932, 0, name.data(), int(name.size()), wide, LABEL_SIZE * 2);
        path.append(wide, n > 0 ? size_t(n) : 0);
    }
    return path;
}
