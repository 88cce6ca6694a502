// The folder scanner's labels and sort order, and the folder usage dialog
// scanning real trees on real Wine drives.
#include <gtest/gtest.h>
#include "app/app.h"
#include "drives/drives.h"
#include "folders/folders.h"
#include "res/resource.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/folder_tree.h"
#include "tests/support/import_patch.h"
#include "tests/support/pixels.h"
#include "tests/support/program_state.h"
#include "tests/support/shell_starts.h"
#include "tests/support/slow_drive.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <new>

// Out of memory on demand: while armed, the allocation numbered failAt on
// the chosen side (the worker threads, or the test's own thread, which is
// the dialog's user-interface thread) fails; the others are counted.
namespace failing_allocation {
DWORD mainThread = GetCurrentThreadId();
volatile LONG armed = 0;
volatile LONG onWorker = 1;
volatile LONG count = 0;
volatile LONG failAt = 0;
// While set, every array that a worker thread asks for without exceptions
// is refused: the scan's listing buffers.
volatile LONG refuseWorkerArrays = 0;
}  // namespace failing_allocation

void* operator new(size_t size) {
    using namespace failing_allocation;
    if (armed && (GetCurrentThreadId() != mainThread) == (onWorker != 0) && InterlockedIncrement(&count) == failAt)
        throw std::bad_alloc();
    void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    using namespace failing_allocation;
    if (refuseWorkerArrays && GetCurrentThreadId() != mainThread)
        return nullptr;
    try {
        return operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept {
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}

void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

const ULONGLONG MiB = 1048576;

TEST(FolderLabels, FinalLabelPutsTheSizeAfterByte34) {
    struct Case {
        const char* name;
        ULONGLONG bytes;
        const char* label;
    } cases[] = {
        {"Windows", 1234567890ull, "Windows............................[ 1177MB]"},
        {"Temp", 1048575, "Temp...............................[    0MB]"},
        {"Temp", 1048576, "Temp...............................[    1MB]"},
        {"", 0, "...................................[    0MB]"},
        // 35 bytes: the bracket follows at once.
        {"abcdefghijklmnopqrstuvwxyz012345678", 5 * MiB, "abcdefghijklmnopqrstuvwxyz012345678[    5MB]"},
        // Longer: cut after the 35th byte.
        {"abcdefghijklmnopqrstuvwxyz0123456789XYZ", 0, "abcdefghijklmnopqrstuvwxyz012345678[    0MB]"},
        // 34 bytes then a double-byte character: the cut comes before its
        // lead byte and a dot fills the column, so the "[" stays a bracket.
        {"abcdefghijklmnopqrstuvwxyz01234567\x95\x5C", 0,
         "abcdefghijklmnopqrstuvwxyz01234567.[    0MB]"},
        {"abcdefghijklmnopqrstuvwxyz01234567\x95\x5Cmore", 2 * MiB,
         "abcdefghijklmnopqrstuvwxyz01234567.[    2MB]"},
        // Double-byte characters all the way: 17 of them fill 34 bytes.
        {"\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C"
         "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C",
         0,
         "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C"
         "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C.[    0MB]"},
        // A double-byte character that ends exactly at byte 35 is kept.
        {"abcdefghijklmnopqrstuvwxyz0123456\x95\x5C", 0, "abcdefghijklmnopqrstuvwxyz0123456\x95\x5C[    0MB]"},
        // Half-width katakana are single bytes.
        {"\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7"
         "\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4",
         0,
         "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7"
         "\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3[    0MB]"},
        {"\x95\x5C\x8E\xA6", 99999 * MiB, "\x95\x5C\x8E\xA6...............................[99999MB]"},
        // 100,000 MB and more widen the figure.
        {"big", 100000 * MiB, "big................................[100000MB]"},
        {"huge", 12345678 * MiB + 5, "huge...............................[12345678MB]"},
        // 4 GiB and more keep every bit.
        {"sparse", 5ull << 30, "sparse.............................[ 5120MB]"},
        {"max", ~0ull, "max................................[17592186044415MB]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char out[LABEL_SIZE];
        memset(out, 'x', sizeof out);
        FormatFinalLabel(c.name, c.bytes, out);
        EXPECT_STREQ(out, c.label);
    }
}

TEST(FolderLabels, ProgressLabelAppendsTheSearchingMark) {
    struct Case {
        std::string name, label;
    } cases[] = {
        {"Windows", "Windows \x28\x8c\x9f\x8d\xf5\x92\x86\x2e\x2e\x2e\x29"},
        {"Program Files", "Program Files (検索中...)"},
        {"", " (検索中...)"},
        {std::string(243, 'a'), std::string(243, 'a') + " (検索中...)"},
        {std::string(300, 'b'), std::string(243, 'b') + " (検索中...)"},
        // Cut between characters: 242 single bytes and a double-byte one.
        {std::string(242, 'c') + "\x95\x5C" + "d", std::string(242, 'c') + " (検索中...)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        char out[LABEL_SIZE];
        FormatProgressLabel(c.name.c_str(), out);
        EXPECT_EQ(std::string(out), c.label);
    }
}

TEST(FolderLabels, NamesTheCodePageCannotHoldShowQuestionMarks) {
    struct Case {
        const WCHAR* name;
        const char* text;
    } cases[] = {
        {L"Windows", "Windows"},
        {L"\u8868\u793A\u30BD", "\x95\x5C\x8E\xA6\x83\x5C"},
        {L"\u0416", "\x84\x47"},
        {L"\uD55C\uAD6D", "??"},
        {L"\u00C5x", "?x"},  // no best-fit "A"
        {L"apache.", "apache."},
        {L"trail ", "trail "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        FolderNameText(c.name, int(wcslen(c.name)), out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    char out[64];
    FolderNameText(L"\U0001F600", 2, out, sizeof out);
    EXPECT_TRUE(strchr(out, '?') && !strchr(out, '\x81')) << out;
}

// Path steps at the system's limit of 32,767 characters: the buffer's
// last character is the terminator, and nothing goes past it.
TEST(FolderPaths, NamesAndPatternsStayInsideTheBuffer) {
    struct Case {
        bool pattern;  // the search's "*", or a name of nameLength and "\"
        size_t length, nameLength;
        bool fits;
    } cases[] = {
        {false, 7, 5, true},
        {false, PATH_CAPACITY - 3, 1, true},  // a path of exactly 32,767 characters
        {false, PATH_CAPACITY - 2, 1, false},
        {false, PATH_CAPACITY - 1, 1, false},
        {false, PATH_CAPACITY - 300, 255, true},
        {false, PATH_CAPACITY - 250, 255, false},
        {true, 7, 0, true},
        {true, PATH_CAPACITY - 2, 0, true},
        {true, PATH_CAPACITY - 1, 0, false},  // the path already has 32,767
    };
    const size_t GUARD = 64;
    std::vector<WCHAR> buffer(PATH_CAPACITY + GUARD);
    std::vector<WCHAR> name(255, L'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.pattern ? " pattern" : " name of " + std::to_string(c.nameLength)));
        std::fill(buffer.begin(), buffer.end(), L'g');
        std::fill(buffer.begin(), buffer.begin() + c.length, L'p');
        buffer[c.length] = L'\0';
        bool fits = c.pattern ? AppendSearchPattern(buffer.data(), c.length)
                              : AppendFolderName(buffer.data(), c.length, name.data(), c.nameLength);
        EXPECT_EQ(fits, c.fits);
        size_t end = c.length + (fits ? (c.pattern ? 1 : c.nameLength + 1) : 0);
        EXPECT_EQ(buffer[end], L'\0');
        if (fits) {
            EXPECT_EQ(buffer[end - 1], c.pattern ? L'*' : L'\\');
        }
        for (size_t i = end + 1; i < buffer.size(); ++i)
            if (buffer[i] != L'g') {
                ADD_FAILURE() << "written at " << i;
                break;
            }
    }
}

// The real scanner on a folder whose long path has exactly 32,767
// characters: nothing lists it (no system can open it), and the search's
// pattern would not fit.
TEST(FolderPaths, APathOfTheLongestLengthIsScannedAsEmpty) {
    std::wstring path = L"\\\\?\\Z:\\";
    while (path.size() < PATH_CAPACITY - 1)
        path += L"a\\";
    ASSERT_EQ(path.size(), PATH_CAPACITY - 1);
    ScanJob* job = CreateScanJobAt(path.c_str(), nullptr);
    ASSERT_TRUE(job);
    EXPECT_EQ(ScanThreadProc(job), 0u);
    std::vector<TreeUpdate> updates;
    EXPECT_TRUE(TakeTreeUpdates(job, &updates));
    EXPECT_TRUE(updates.empty());
    Attach(job, nullptr);
}

TEST(FolderTotals, AddSizesSaturatesBelowTheStopValue) {
    const ULONGLONG MAX = ~0ull - 1;  // 2^64 - 1 is never a total
    struct Case {
        ULONGLONG total, size, sum;
    } cases[] = {
        {0, 0, 0},
        {1, 2, 3},
        {5ull << 30, 5ull << 30, 10ull << 30},
        {0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull},
        {0xFFFFFFFFFFFFFFFEull, 0, MAX},
        {0xFFFFFFFFFFFFFFFDull, 1, MAX},
        {0xFFFFFFFFFFFFFFFEull, 1, MAX},
        {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, MAX},
        {0x8000000000000000ull, 0x8000000000000000ull, MAX},
        {MAX, MAX, MAX},
        {1, ~0ull, MAX},
        {~0ull, 0, MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " + " + std::to_string(c.size));
        EXPECT_EQ(AddSizes(c.total, c.size), c.sum);
        EXPECT_EQ(AddSizes(c.size, c.total), c.sum);
    }
}

// The control's own sorted insert of an item with image 0, and its
// relabel: how a scan's items were shown when each went into the control
// as it came.
HTREEITEM SortedTreeInsert(HWND tree, HTREEITEM parent, const char* label) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE;
    insert.item.pszText = const_cast<char*>(label);
    insert.item.iImage = 0;
    return HTREEITEM(SendMessageA(tree, TVM_INSERTITEMA, 0, LPARAM(&insert)));
}

void RelabelTreeItem(HWND tree, HTREEITEM item, const char* label) {
    TVITEMA relabel = {};
    relabel.mask = TVIF_TEXT;
    relabel.hItem = item;
    relabel.pszText = const_cast<char*>(label);
    SendMessageA(tree, TVM_SETITEMA, 0, LPARAM(&relabel));
}

// The window that holds the tree filled by ApplyTreeUpdates: as the
// dialog does, it puts an item's children into the control when the item
// is first expanded.
FolderTreeItems* hostedItems = nullptr;

LRESULT CALLBACK TreeHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && hostedItems) {
        const NMTREEVIEWA* notice = reinterpret_cast<const NMTREEVIEWA*>(lParam);
        if (notice->hdr.code == TVN_ITEMEXPANDINGA && (notice->action & (TVE_COLLAPSE | TVE_EXPAND)) == TVE_EXPAND)
            ShowFolderChildren(hostedItems, notice->itemNew.hItem, notice->itemNew.lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Two real tree controls side by side, shown as the dialog's: one filled
// with the control's own sorted insert and relabels, one by
// ApplyTreeUpdates; every item gets its final label before the next
// sibling is inserted, as in a scan.
class FolderSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitCommonControls();
        WNDCLASSA host = {};
        host.lpfnWndProc = TreeHostProc;
        host.hInstance = GetModuleHandleA(nullptr);
        host.lpszClassName = "FolderTreeHost";
        RegisterClassA(&host);
        const DWORD style = WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
        trees[0] = CreateWindowExA(WS_EX_TOPMOST, WC_TREEVIEWA, "", WS_POPUP | style, 10, 10, 300, 300, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        hostWindow = CreateWindowExA(WS_EX_TOPMOST, "FolderTreeHost", "", WS_POPUP | WS_VISIBLE, 330, 10, 300, 300,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        trees[1] = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | style, 0, 0, 300, 300, hostWindow, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        ResetFolderTree(&items, trees[1]);
        hostedItems = &items;
    }
    void TearDown() override {
        hostedItems = nullptr;
        DestroyWindow(trees[0]);
        DestroyWindow(hostWindow);
    }
    // The name of top-level folder id in the tests of what is drawn.
    static std::string TopName(unsigned id) {
        char text[8];
        snprintf(text, sizeof text, "f%02u", id);
        return std::string(text);
    }
    // Folders 1 to count found and finished at the top level, drawn.
    void ShowFinishedTopLevel(unsigned count) {
        std::vector<TreeUpdate> batch;
        for (unsigned id = 1; id <= count; ++id) {
            batch.push_back(TreeUpdate{id, 0, true, 0, TopName(id)});
            batch.push_back(TreeUpdate{id, 0, false, id * MiB, ""});
        }
        ApplyTreeUpdates(&items, std::move(batch));
        UpdateWindow(trees[1]);
    }
    // Draws what a batch left to be drawn and checks the tree against a
    // whole repaint of it.
    void ExpectWhatAWholeRepaintShows() {
        RECT client;
        GetClientRect(trees[1], &client);
        UpdateWindow(trees[1]);
        Picture drawn = CaptureClient(trees[1]);
        InvalidateRect(trees[1], nullptr, TRUE);
        UpdateWindow(trees[1]);
        EXPECT_EQ(ComparePictures(drawn, 0, 0, CaptureClient(trees[1]), 0, 0, client.right, client.bottom), "");
    }
    // Expands the item in both controls to read its children, as a user
    // would, and collapses it again unless it was open.
    void CompareChildren(HTREEITEM item, HTREEITEM reference) {
        HTREEITEM both[2] = {reference, item};
        bool open[2];
        for (int i = 0; i < 2; ++i) {
            open[i] = both[i] == TVI_ROOT ||
                      (SendMessageA(trees[i], TVM_GETITEMSTATE, WPARAM(both[i]), TVIS_EXPANDED) & TVIS_EXPANDED);
            if (!open[i])
                SendMessageA(trees[i], TVM_EXPAND, TVE_EXPAND, LPARAM(both[i]));
        }
        EXPECT_EQ(open[1], open[0]);
        EXPECT_EQ(Labels(trees[1], item), Labels(trees[0], reference));
        for (int i = 0; i < 2; ++i)
            if (!open[i])
                SendMessageA(trees[i], TVM_EXPAND, TVE_COLLAPSE, LPARAM(both[i]));
    }
    static std::vector<std::string> Labels(HWND tree, HTREEITEM parent) {
        TreeReader reader(tree, GetCurrentProcessId());
        std::vector<std::string> labels;
        for (const TreeReader::Item& item : reader.Children(parent))
            labels.push_back(item.label);
        return labels;
    }
    // The reference control's insert with TVI_SORT, then its relabel.
    HTREEITEM SortedInsert(HTREEITEM parent, char* label) { return SortedTreeInsert(trees[0], parent, label); }
    void Relabel(HTREEITEM item, char* label) { RelabelTreeItem(trees[0], item, label); }
    HWND trees[2] = {}, hostWindow = nullptr;
    FolderTreeItems items;
};

const char* const SORT_NAMES[] = {
    "beta", "Alpha", "alpha", "ALPHA2", "10", "9", "100", "a10", "a9", "_under", "-dash", "~tilde", "!bang",
    "(paren", "abc", "abc!", "abc.", "abc.d", "abc d", "abc (", "abcdefghijklmnopqrstuvwxyz0123456789",
    "abcdefghijklmnopqrstuvwxyz012345678", "\x95\x5C\x8E\xA6", "\x83\x65\x83\x58\x83\x67", "\xB6\xC0\xB6\xC5",
    "\x82\xA0", "\x82\x60\x82\x61", "ABC", "Zeta", "zeta", "[x]", "{y}", "#hash", "$dollar", "Program Files",
    "Program Files (x86)", "ProgramData", ".git", ".config", "..x", "apache", "apache.", "temp", "Temp",
};

// A folder's insert and its relabel reach the dialog in batches of their
// own, or (a folder scanned within one tick) in the same batch, where the
// item is inserted once with its final label: in both cases it stands
// where its in-progress label put it among its siblings' labels. The
// same holds for folders found under an item the user expands only once
// they have all come: until then they wait in the dialog's model.
TEST_F(FolderSortTest, PlacementMatchesTheControlsSortedInsert) {
    for (bool expandedLate : {false, true}) {
        for (bool sameBatch : {false, true}) {
            SCOPED_TRACE(std::string(expandedLate ? "under an item expanded at the end, " : "at the top level, ") +
                         (sameBatch ? "insert and relabel in one batch" : "insert and relabel in batches of their own"));
            SendMessageA(trees[0], TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
            SendMessageA(trees[1], TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
            ResetFolderTree(&items, trees[1]);
            unsigned id = 0, parentId = 0;
            HTREEITEM parent = TVI_ROOT;
            if (expandedLate) {
                char progress[LABEL_SIZE];
                FormatProgressLabel("parent", progress);
                parent = SortedInsert(TVI_ROOT, progress);
                parentId = ++id;
                ApplyTreeUpdates(&items, {TreeUpdate{parentId, 0, true, 0, "parent"}});
            }
            // What the user sees now of the folders placed so far.
            auto shown = [&](const char* when, const char* name) {
                if (!expandedLate) {
                    EXPECT_EQ(Labels(trees[1], TVI_ROOT), Labels(trees[0], TVI_ROOT)) << when << name;
                }
            };
            ULONGLONG size = 0;
            for (const char* name : SORT_NAMES) {
                char progress[LABEL_SIZE], final[LABEL_SIZE];
                FormatProgressLabel(name, progress);
                size = size * 7 + 3 * MiB + 12345;
                ULONGLONG bytes = size % (5000 * MiB);
                FormatFinalLabel(name, bytes, final);
                HTREEITEM item = SortedInsert(parent, progress);
                ++id;
                if (sameBatch) {
                    Relabel(item, final);
                    ApplyTreeUpdates(&items, {TreeUpdate{id, parentId, true, 0, name},
                                              TreeUpdate{id, parentId, false, bytes, ""}});
                    shown("after ", name);
                } else {
                    ApplyTreeUpdates(&items, {TreeUpdate{id, parentId, true, 0, name}});
                    shown("after inserting ", name);
                    Relabel(item, final);
                    ApplyTreeUpdates(&items, {TreeUpdate{id, parentId, false, bytes, ""}});
                }
            }
            if (expandedLate) {
                ASSERT_TRUE(items.nodes[parentId].item);
                CompareChildren(items.nodes[parentId].item, parent);
            } else {
                EXPECT_EQ(Labels(trees[1], TVI_ROOT), Labels(trees[0], TVI_ROOT));
            }
        }
    }
}

// Size order on the model: a folder still counted stays in the place it
// had, the others stand largest first around it, ties by their labels; a
// folder that gets its size goes to its place; back in name order every
// folder stands where the control's sorted insert put it.
TEST_F(FolderSortTest, InSizeOrderAFolderBeingCountedKeepsItsPlace) {
    struct Folder {
        const char* name;
        ULONGLONG bytes;
    } folders[] = {{"a", 3 * MiB}, {"c", 1 * MiB}, {"e", 2 * MiB}, {"b", 5 * MiB}, {"d", 2 * MiB}};
    HTREEITEM reference[5];
    auto insert = [&](unsigned k, bool finished) {
        char progress[LABEL_SIZE], final[LABEL_SIZE];
        FormatProgressLabel(folders[k].name, progress);
        reference[k] = SortedInsert(TVI_ROOT, progress);
        std::vector<TreeUpdate> batch = {TreeUpdate{k + 1, 0, true, 0, folders[k].name}};
        if (finished) {
            FormatFinalLabel(folders[k].name, folders[k].bytes, final);
            Relabel(reference[k], final);
            batch.push_back(TreeUpdate{k + 1, 0, false, folders[k].bytes, ""});
        }
        ApplyTreeUpdates(&items, std::move(batch));
    };
    auto finish = [&](unsigned k) {
        char final[LABEL_SIZE];
        FormatFinalLabel(folders[k].name, folders[k].bytes, final);
        Relabel(reference[k], final);
        ApplyTreeUpdates(&items, {TreeUpdate{k + 1, 0, false, folders[k].bytes, ""}});
    };
    auto order = [&] {
        std::string names;
        for (const std::string& label : Labels(trees[1], TVI_ROOT))
            names += label.find('[') != std::string::npos ? label.substr(0, 1) : "(" + label.substr(0, 1) + ")";
        return names;
    };
    insert(0, true);
    insert(1, true);
    insert(2, true);
    insert(3, false);
    ASSERT_EQ(order(), "a(b)ce");
    SetFolderOrder(&items, true);
    EXPECT_EQ(order(), "a(b)ec");
    finish(3);
    EXPECT_EQ(order(), "baec");
    // A new folder waits at the end until it has its size.
    insert(4, false);
    EXPECT_EQ(order(), "baec(d)");
    finish(4);
    EXPECT_EQ(order(), "badec");
    SetFolderOrder(&items, false);
    EXPECT_EQ(Labels(trees[1], TVI_ROOT), Labels(trees[0], TVI_ROOT));
    EXPECT_EQ(order(), "abcde");
}

// A scan's batches as they come: a folder whose subfolders arrive in the
// same batch as its own insert, one finished in a later batch, subfolders
// under a collapsed item (the batch is applied without repainting the
// whole tree, yet the item's button must show), and an expanded item.
// Both controls must show the same pixels.
TEST_F(FolderSortTest, BatchesShowWhatTheSortedInsertShows) {
    struct Folder {
        unsigned parent;
        const char* name;
    };
    // Ids from 1 in this order; the parent's id, 0 for the top level.
    const Folder folders[] = {
        {0, "beta"},  {1, "zz"},     {1, "Aa"},   {1, "\x83\x65\x83\x58\x83\x67"}, {0, "alpha"}, {5, "sub"},
        {5, "10"},    {5, "9"},      {0, "Temp"}, {9, "x"},                    {0, "temp"},  {11, "deep"},
        {12, "deeper"}, {0, "ALPHA2"}, {14, "kid"},
    };
    const size_t count = sizeof folders / sizeof folders[0];
    // Each folder's relabel follows its subfolders'; the batches end after
    // these updates (indices into the sequence of inserts and relabels).
    struct Step {
        unsigned id;
        bool insert;
    };
    std::vector<Step> steps;
    std::function<void(unsigned)> visit = [&](unsigned id) {
        steps.push_back({id, true});
        for (unsigned child = id + 1; child <= count; ++child)
            if (folders[child - 1].parent == id)
                visit(child);
        steps.push_back({id, false});
    };
    for (unsigned id = 1; id <= count; ++id)
        if (folders[id - 1].parent == 0)
            visit(id);
    const std::vector<size_t> batchEnds = {1, 9, 10, 14, 17, 18, 23, steps.size()};
    ASSERT_EQ(steps.size(), 30u);

    auto bytes = [](unsigned id) { return id * 3 * MiB; };
    std::vector<std::string> progress(count + 1), final(count + 1);
    for (unsigned id = 1; id <= count; ++id) {
        char text[LABEL_SIZE];
        FormatProgressLabel(folders[id - 1].name, text);
        progress[id] = text;
        FormatFinalLabel(folders[id - 1].name, bytes(id), text);
        final[id] = text;
    }
    std::vector<HTREEITEM> reference(count + 1, TVI_ROOT);
    size_t done = 0;
    for (size_t end : batchEnds) {
        SendMessageA(trees[0], WM_SETREDRAW, FALSE, 0);
        std::vector<TreeUpdate> batch;
        for (; done < end; ++done) {
            const Step& step = steps[done];
            unsigned parent = folders[step.id - 1].parent;
            if (step.insert) {
                reference[step.id] = SortedInsert(reference[parent], &progress[step.id][0]);
                batch.push_back(TreeUpdate{step.id, parent, true, 0, folders[step.id - 1].name});
            } else {
                Relabel(reference[step.id], &final[step.id][0]);
                batch.push_back(TreeUpdate{step.id, parent, false, bytes(step.id), ""});
            }
        }
        SendMessageA(trees[0], WM_SETREDRAW, TRUE, 0);
        InvalidateRect(trees[0], nullptr, TRUE);
        ApplyTreeUpdates(&items, std::move(batch));
        // "temp" is opened by the user while its subfolders come in.
        if (end == 23) {
            SendMessageA(trees[0], TVM_EXPAND, TVE_EXPAND, LPARAM(reference[11]));
            SendMessageA(trees[1], TVM_EXPAND, TVE_EXPAND, LPARAM(items.nodes[11].item));
        }
        for (HWND tree : trees)
            UpdateWindow(tree);
        SCOPED_TRACE("after the batch ending at update " + std::to_string(end));
        EXPECT_EQ(ComparePictures(CaptureClient(trees[1]), 0, 0, CaptureClient(trees[0]), 0, 0, 300, 300), "");
        // The levels in the control: the top level, and the children of
        // the item the user expanded.
        for (unsigned id = 0; id <= count && id < items.nodes.size(); ++id) {
            if (id && !(items.nodes[id].item && items.nodes[id].childrenShown))
                continue;
            SCOPED_TRACE(id ? folders[id - 1].name : "top level");
            EXPECT_EQ(Labels(trees[1], id ? items.nodes[id].item : TVI_ROOT), Labels(trees[0], reference[id]));
        }
    }
    // Every folder, parents first, as the user sees it once the item above
    // is expanded: also those relabelled while they waited in the model.
    for (unsigned id = 0; id <= count; ++id) {
        SCOPED_TRACE(id ? folders[id - 1].name : "top level");
        ASSERT_TRUE(!id || items.nodes[id].item) << "not in the control once its parent was expanded";
        CompareChildren(id ? items.nodes[id].item : TVI_ROOT, reference[id]);
    }
}

// A batch with a few changes in sight leaves only the rows they touch to
// be drawn again, and the tree then shows what a whole repaint shows: a
// relabel its row, a folder found after the last its own row and the one
// above, where the line down to it starts.
TEST_F(FolderSortTest, AFewChangesInSightRedrawOnlyTheRowsTheyTouch) {
    ShowFinishedTopLevel(10);
    struct Case {
        const char* what;
        unsigned id;
        bool insert;
    } cases[] = {{"a relabel", 5, false}, {"a folder after the last", 11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A relabel gives a new size.
        TreeUpdate update{c.id, 0, c.insert, c.insert ? 0 : c.id * 3 * MiB, c.insert ? TopName(c.id) : ""};
        ApplyTreeUpdates(&items, {update});
        ASSERT_TRUE(items.nodes[c.id].item);
        RECT row = {}, changed = {};
        ASSERT_TRUE(TreeView_GetItemRect(trees[1], items.nodes[c.id].item, &row, FALSE));
        ASSERT_TRUE(GetUpdateRect(trees[1], &changed, FALSE));
        if (c.insert) {
            RECT above = {};
            ASSERT_TRUE(TreeView_GetItemRect(trees[1], items.nodes[c.id - 1].item, &above, FALSE));
            EXPECT_GE(changed.top, above.top);
        } else {
            EXPECT_GE(changed.top, row.top);
            EXPECT_LE(changed.bottom, row.bottom);
        }
        ExpectWhatAWholeRepaintShows();
    }
}

// With the tree taller than the control, its scroll bar shown, every change
// in sight sets the bar again; more than two are made with the control's
// drawing off and the tree drawn once. Either way the tree shows what a
// whole repaint shows.
TEST_F(FolderSortTest, WithTheScrollBarShownMoreThanTwoChangesRedrawTheWholeTree) {
    ShowFinishedTopLevel(40);
    ASSERT_TRUE(GetWindowLongA(trees[1], GWL_STYLE) & WS_VSCROLL);
    RECT client;
    GetClientRect(trees[1], &client);
    struct Case {
        const char* what;
        std::vector<unsigned> ids;
        bool whole;
    } cases[] = {{"two relabels", {3, 4}, false}, {"three relabels", {3, 4, 5}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TreeUpdate> batch;
        for (unsigned id : c.ids)
            batch.push_back(TreeUpdate{id, 0, false, id * 3 * MiB, ""});
        ApplyTreeUpdates(&items, std::move(batch));
        RECT changed = {}, top = {}, bottom = {};
        ASSERT_TRUE(GetUpdateRect(trees[1], &changed, FALSE));
        ASSERT_TRUE(TreeView_GetItemRect(trees[1], items.nodes[c.ids.front()].item, &top, FALSE));
        ASSERT_TRUE(TreeView_GetItemRect(trees[1], items.nodes[c.ids.back()].item, &bottom, FALSE));
        if (c.whole) {
            EXPECT_TRUE(EqualRect(&changed, &client));
        } else {
            EXPECT_GE(changed.top, top.top);
            EXPECT_LE(changed.bottom, bottom.bottom);
        }
        ExpectWhatAWholeRepaintShows();
    }
}

// Folders whose sizes were lost for want of memory are taken out at the
// end of the scan: an item left with no folder below it shows no expand
// button, whether or not it had been opened, so the user is not offered a
// branch that opens onto nothing.
TEST_F(FolderSortTest, AnItemWhoseFoldersAreAllTakenOutLosesItsButton) {
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened before the end" : "never opened");
        ResetFolderTree(&items, trees[1]);
        std::vector<TreeUpdate> batch = {
            {1, 0, true, 0, "a"}, {2, 1, true, 0, "b"}, {3, 1, true, 0, "c"}, {1, 0, false, 5 * MiB, ""},
            {4, 0, true, 0, "d"}, {5, 4, true, 0, "e"}, {5, 4, false, MiB, ""}, {4, 0, false, MiB, ""},
        };
        ApplyTreeUpdates(&items, std::move(batch));
        HTREEITEM a = items.nodes[1].item, d = items.nodes[4].item;
        ASSERT_TRUE(a && d);
        auto button = [&](HTREEITEM item) {
            TVITEMA data = {};
            data.mask = TVIF_CHILDREN;
            data.hItem = item;
            SendMessageA(trees[1], TVM_GETITEMA, 0, LPARAM(&data));
            return data.cChildren;
        };
        ASSERT_EQ(button(a), 1);
        if (opened) {
            SendMessageA(trees[1], TVM_EXPAND, TVE_EXPAND, LPARAM(a));
            ASSERT_TRUE(TreeView_GetChild(trees[1], a));
        }
        RemoveUnfinishedFolders(&items);
        EXPECT_EQ(TreeView_GetChild(trees[1], a), nullptr);
        EXPECT_EQ(button(a), 0) << "a branch with nothing below it";
        // A finished folder below keeps its branch.
        EXPECT_EQ(button(d), 1);
        SendMessageA(trees[1], TVM_EXPAND, TVE_EXPAND, LPARAM(d));
        EXPECT_TRUE(TreeView_GetChild(trees[1], d));
        SendMessageA(trees[1], TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    }
}

TEST(FolderDialogTemplate, IsTheTabledDialog) {
    HRSRC found = FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCEA(IDD_FOLDERS),
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    ASSERT_TRUE(found);
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    const DLGTEMPLATE* dlg = reinterpret_cast<const DLGTEMPLATE*>(data);
    ASSERT_NE(*reinterpret_cast<const WORD*>(data + 2), 0xFFFF) << "an extended template";
    EXPECT_EQ(dlg->style, 0x80C800C0u);
    EXPECT_EQ(dlg->cdit, 2);
    EXPECT_EQ(dlg->x, 0);
    EXPECT_EQ(dlg->y, 0);
    EXPECT_EQ(dlg->cx, 304);
    EXPECT_EQ(dlg->cy, 215);
    const WORD* p = reinterpret_cast<const WORD*>(dlg + 1);
    auto text = [&]() {
        std::wstring s;
        while (*p)
            s += WCHAR(*p++);
        ++p;
        return s;
    };
    EXPECT_EQ(*p++, 0);  // no menu
    EXPECT_EQ(*p++, 0);  // the dialog class
    EXPECT_EQ(text(), L"\uFF80\uFF9E\uFF72\uFF71\uFF9B\uFF78\uFF9E");
    EXPECT_EQ(*p++, 9);
    EXPECT_EQ(text(), L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
    struct Control {
        DWORD style;
        short x, y, cx, cy;
        WORD id;
        std::wstring cls, title;
    } expected[] = {
        {0x50010001, 247, 192, 50, 14, 1, L"\x0080", L"\u9589\u3058\u308B(&C)"},
        // TVS_SHOWSELALWAYS (0x20) keeps the selection in sight while the
        // close button has the focus.
        {0x50810037, 7, 7, 290, 175, 1024, L"SysTreeView32", L"Tree1"},
    };
    for (const Control& c : expected) {
        SCOPED_TRACE(c.id);
        p = reinterpret_cast<const WORD*>((reinterpret_cast<UINT_PTR>(p) + 3) & ~UINT_PTR(3));
        const DLGITEMTEMPLATE* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
        EXPECT_EQ(item->style, c.style);
        EXPECT_EQ(item->x, c.x);
        EXPECT_EQ(item->y, c.y);
        EXPECT_EQ(item->cx, c.cx);
        EXPECT_EQ(item->cy, c.cy);
        EXPECT_EQ(item->id, c.id);
        p = reinterpret_cast<const WORD*>(item + 1);
        std::wstring cls;
        if (*p == 0xFFFF) {
            cls = WCHAR(p[1]);
            p += 2;
        } else {
            cls = text();
        }
        EXPECT_EQ(_wcsicmp(cls.c_str(), c.cls.c_str()), 0) << "class names ignore case";
        EXPECT_EQ(text(), c.title);
        p += 1 + *p / 2;  // creation data
    }
}

// The folder usage dialog of the test process, on a drive letter defined
// at a Unix folder.
class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        appInstance = GetModuleHandleA(nullptr);
        InitCommonControls();
        if (TestEnvDir().empty())
            GTEST_SKIP() << "no test environment";
        letter = FreeDriveLetter();
        ASSERT_TRUE(letter);
    }
    void TearDown() override {
        if (dialog) {
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            DestroyWindow(dialog);
        }
        if (defined)
            RemoveDrive(letter);
        for (auto at = mounts.rbegin(); at != mounts.rend(); ++at)
            RunUnixShell("umount '" + *at + "' 2>/dev/null || true");
        if (!root.empty())
            RunUnixShell("chmod -R u+rwx '" + root + "' 2>/dev/null || true; rm -rf '" + root + "' '" + root +
                         ".du' '" + root + ".other' '" + root + ".links' '" + root + ".locked' '" + root + ".dirs' '" + root +
                         ".files'");
    }
    // Makes the folder with the script (run in it), defines the letter.
    void MakeTree(const std::string& name, const std::string& script) {
        root = TestEnvDir() + "/work/" + name;
        ASSERT_EQ(RunUnixShell("rm -rf '" + root + "'; mkdir -p '" + root + "'; cd '" + root + "'\n" + script), 0);
        ASSERT_TRUE(defined = DefineDrive(letter, root, DRIVE_FIXED));
    }
    // The mount manager gives a new drive its serial number a moment
    // after the letter is defined; until then every folder reads 0.
    void WaitForVolumeSerial() {
        std::wstring rootPath = std::wstring(1, WCHAR(letter)) + L":\\";
        ASSERT_TRUE(WaitUntil(
            [&] {
                HANDLE h = CreateFileW(rootPath.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
                BY_HANDLE_FILE_INFORMATION info = {};
                GetFileInformationByHandle(h, &info);
                CloseHandle(h);
                return info.dwVolumeSerialNumber != 0;
            },
            10000));
    }
    // Opens the dialog for the letter; its scan starts. Without memory the
    // dialog may have no worker.
    void OpenDialog(bool workerRequired = true) {
        hoverIndex = letter - 'A';
        dialog = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_FOLDERS), nullptr, FolderUsageDlgProc, 0);
        ASSERT_TRUE(dialog) << GetLastError();
        tree = GetDlgItem(dialog, IDC_FOLDER_TREE);
        if (workerRequired) {
            ASSERT_TRUE(scanThread);
        }
    }
    // Opens the dialog and waits until its scan is shown.
    void ScanWithDialog(bool workerRequired = true) {
        ASSERT_NO_FATAL_FAILURE(OpenDialog(workerRequired));
        DWORD start = GetTickCount();
        while (scanThread && WaitForSingleObject(scanThread, 0) == WAIT_TIMEOUT && GetTickCount() - start < 60000)
            PumpFor(20);
        PumpFor(100);
    }
    char letter = 0;
    bool defined = false;
    std::vector<std::string> mounts;  // the tmpfs the test mounted, in order
    std::string root;
    HWND dialog = nullptr, tree = nullptr;
};

struct ExpectedFolder {
    std::string name;  // UTF-8
    ULONGLONG bytes = 0;
    bool link = false;
};

std::string LabelText(const std::string& utf8Name, ULONGLONG bytes) {
    WCHAR wide[512];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8Name.data(), int(utf8Name.size()), wide, 512);
    char name[1024], label[LABEL_SIZE];
    FolderNameText(wide, n, name, sizeof name);
    FormatFinalLabel(name, bytes, label);
    return label;
}

// Compares the items under the parent with the folders that find listed, and
// goes down every folder that is entered.
void CompareLevel(TreeReader& reader, HTREEITEM parent, const std::string& path,
                  std::map<std::string, std::vector<ExpectedFolder>>& expected, int* compared) {
    std::vector<TreeReader::Item> items = reader.ExpandedChildren(parent);
    std::vector<std::string> shown, wanted;
    for (const TreeReader::Item& item : items)
        shown.push_back(item.label);
    for (const ExpectedFolder& folder : expected[path])
        wanted.push_back(LabelText(folder.name, folder.bytes));
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted) << "under " << path;
    for (const ExpectedFolder& folder : expected[path]) {
        std::string label = LabelText(folder.name, folder.bytes);
        for (const TreeReader::Item& item : items) {
            if (item.label != label)
                continue;
            ++*compared;
            if (folder.link)
                EXPECT_TRUE(reader.ExpandedChildren(item.handle).empty()) << "a link was entered: " << folder.name;
            else
                CompareLevel(reader, item.handle, path + "/" + folder.name, expected, compared);
            break;
        }
    }
}

// Every folder's size as find gives it: the lengths of the regular files
// below it. Run in the tree's root; the Unix path relative to it ("." for
// the root) with the bytes.
std::map<std::string, ULONGLONG> FolderSizesFromFind(const std::string& root) {
    std::map<std::string, ULONGLONG> sizes;
    std::istringstream dirs(ReadUnixFile(root + ".dirs")), files(ReadUnixFile(root + ".files"));
    std::string line;
    while (std::getline(dirs, line))
        sizes[line] = 0;
    while (std::getline(files, line)) {
        size_t tab = line.find('\t');
        ULONGLONG bytes = std::stoull(line.substr(0, tab));
        std::string path = line.substr(tab + 1);
        for (size_t slash = path.rfind('/'); slash != std::string::npos; slash = path.rfind('/', slash - 1)) {
            std::string folder = path.substr(0, slash);
            if (sizes.count(folder))
                sizes[folder] = AddSizes(sizes[folder], bytes);
            if (slash == 0)
                break;
        }
    }
    return sizes;
}

const char FIND_ORACLE[] = "find . -type d ! -path . > \"$PWD.dirs\"\n"
                           "find . -type f -printf '%s\\t%p\\n' > \"$PWD.files\"\n";

// The tree that find describes: each folder with its figure, and the links
// to folders, which are shown but not entered. (A folder's own size, which
// du would add, is whatever the file system and Wine make of it.)
std::map<std::string, std::vector<ExpectedFolder>> FoldersFromFind(const std::string& root) {
    std::map<std::string, std::vector<ExpectedFolder>> tree;
    auto add = [&](const std::string& path, ULONGLONG bytes, bool link) {
        size_t slash = path.rfind('/');
        tree[path.substr(0, slash)].push_back(ExpectedFolder{path.substr(slash + 1), bytes, link});
    };
    for (const auto& folder : FolderSizesFromFind(root))
        if (folder.first != ".")
            add(folder.first, folder.second, false);
    std::istringstream links(ReadUnixFile(root + ".links"));
    std::string line;
    while (std::getline(links, line))
        add(line, 0, true);
    return tree;
}

TEST_F(FolderScanTest, EveryFolderShowsTheLengthsOfTheFilesBelowIt) {
    // Fifty-character folder names, six deep: a path of over 300
    // characters.
    std::string script = u8R"(
mkdir -p Windows/System32 Temp .config/sub empty apache 'apache.' 'trail ' 'ÅЖ😀' '한국' big files_only/inner
truncate -s 1234567890 Windows/explorer.exe
truncate -s 1000 Windows/System32/kernel32.dll
truncate -s 1048575 Temp/a.tmp
truncate -s 10 Temp/.hidden
truncate -s 3145728 .config/sub/settings
truncate -s 2097151 .config/.rc
truncate -s 5368709120 big/sparse.bin
truncate -s 1048576 apache/x
truncate -s 7340032 'apache./y'
truncate -s 2097152 'trail /z'
truncate -s 4194304 'ÅЖ😀/a'
truncate -s 5242880 '한국/b'
truncate -s 123 files_only/inner/f
truncate -s 999 rootfile
p=long
for i in 1 2 3 4 5 6; do p=$p/d${i}_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw; done
mkdir -p "$p"
truncate -s 9437184 "$p/deep"
truncate -s 2097152 long/top
ln -s .. Windows/System32/up
ln -s "$PWD" Temp/root
ln -s ../Windows apache/windows-link
ln -s ../Temp apache/temp-link
mkdir locked
truncate -s 1048576 locked/f
chmod 000 locked
)";
    script += FIND_ORACLE;
    script += "find . -type l -xtype d > \"$PWD.links\"\n";
    ASSERT_NO_FATAL_FAILURE(MakeTree("scanfix", script));
    // Hidden and system files count like any other.
    std::string hidden = std::string(1, letter) + ":\\Temp\\a.tmp";
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
    TreeReader reader(tree, GetCurrentProcessId());
    ASSERT_TRUE(reader.ok());
    std::vector<std::string> labels = reader.AllLabels();
    EXPECT_EQ(CountInProgress(labels), 0);
    std::map<std::string, std::vector<ExpectedFolder>> expected = FoldersFromFind(root);
    // The sizes the fixture was made for, so a broken oracle shows too.
    auto top = expected["."];
    auto find = [&](const char* name) {
        for (const ExpectedFolder& f : top)
            if (f.name == name)
                return f.bytes;
        return ~0ull;
    };
    EXPECT_EQ(find("Windows"), 1234568890ull);
    EXPECT_EQ(find("big"), 5368709120ull);
    EXPECT_EQ(find("Temp"), 1048585ull);
    EXPECT_EQ(find(".config"), 5242879ull);
    EXPECT_EQ(find("long"), 11534336ull);
    int compared = 0;
    CompareLevel(reader, TVI_ROOT, ".", expected, &compared);
    EXPECT_GE(compared, 24);
    // The final labels as the user reads them.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Windows............................[ 1177MB]"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "big................................[ 5120MB]"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "apache.............................[    7MB]"), labels.end());
}

TEST_F(FolderScanTest, DialogShowsCaptionAndSwapsIconsOnExpandAndCollapse) {
    ASSERT_NO_FATAL_FAILURE(MakeTree("iconfix", "mkdir -p a/b/c x\ntruncate -s 3145728 a/b/f\n"));
    ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
    char caption[128] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    std::string want = std::string(1, letter) + "\x83\x68\x83\x89\x83\x43\x83\x75\x82\xcc\x83\x74\x83\x48\x83\x8b"
                       "\x83\x5f\x95\xca\x8e\x67\x97\x70\x97\x65\x97\xca";
    EXPECT_EQ(caption, want);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));

    TreeReader reader(tree, GetCurrentProcessId());
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].label, "a..................................[    3MB]");
    EXPECT_EQ(top[1].label, "x..................................[    0MB]");
    HTREEITEM a = top[0].handle;
    EXPECT_EQ(reader.Read(a).image, 0);
    EXPECT_EQ(reader.Read(a).selectedImage, 0);
    IconSteps steps = ExpandAndCollapse(reader, tree, a);
    EXPECT_EQ(steps.expanded, 1);
    EXPECT_EQ(steps.expandedSelected, 1);
    EXPECT_EQ(steps.collapsed, 0);
    EXPECT_EQ(steps.collapsedSelected, 0);
    EXPECT_TRUE(folderImages);
    EXPECT_EQ(ImageList_GetImageCount(folderImages), 2);

    // The update timer went once the worker had handed over its last
    // update.
    EXPECT_FALSE(KillTimer(dialog, 1));

    DWORD start = GetTickCount();
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_LT(GetTickCount() - start, 200u);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_FALSE(scanThread);
    EXPECT_FALSE(folderImages);
}

// The slow drive's listings take the seconds set, and none once the test
// has ended, however it ended.
struct SlowListings {
    void Set(int seconds) { SetSlowDelay("readdir", seconds); }
    ~SlowListings() { Set(0); }
};

// A folder the worker is still listing shows with its in-progress label
// while the scan runs, however the batches are spaced; every label is
// final once it has ended.
TEST_F(FolderScanTest, TreeFillsWhileTheScanRuns) {
    if (!SlowDriveAvailable())
        GTEST_SKIP() << SlowDriveMissingReason();
    SlowListings delay;
    ASSERT_EQ(RunUnixShell("d='" + TestEnvDir() + "/mnt/slowback/fillfix'; rm -rf \"$d\"; mkdir -p \"$d/a/b\" "
                           "\"$d/c/e\" \"$d/d\"; truncate -s 2097152 \"$d/a/b/f\""),
              0);
    root = TestEnvDir() + "/mnt/slowback/fillfix";
    ASSERT_TRUE(defined = DefineDrive(letter, TestEnvDir() + "/mnt/slow/fillfix", DRIVE_FIXED));
    delay.Set(2);  // every listing takes two seconds
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    TreeReader reader(tree, GetCurrentProcessId());
    bool seenInProgress = false;
    DWORD start = GetTickCount();
    while (!seenInProgress && WaitForSingleObject(scanThread, 0) == WAIT_TIMEOUT && GetTickCount() - start < 30000) {
        PumpFor(20);
        seenInProgress = CountInProgress(reader.AllLabels()) > 0;
    }
    bool workerRan = WaitForSingleObject(scanThread, 0) == WAIT_TIMEOUT;
    EXPECT_TRUE(seenInProgress) << "no in-progress label was shown while the worker listed the folders";
    EXPECT_TRUE(workerRan) << "the worker ended before an in-progress label was shown";
    delay.Set(0);
    start = GetTickCount();
    while (WaitForSingleObject(scanThread, 0) == WAIT_TIMEOUT && GetTickCount() - start < 30000)
        PumpFor(20);
    PumpFor(100);
    std::vector<std::string> labels = reader.AllLabels();
    EXPECT_EQ(labels.size(), 5u);
    EXPECT_EQ(CountInProgress(labels), 0);
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].label, "a..................................[    2MB]");
}

// The dialog as it was when every item went into the control as the
// worker found it: the same template and images, each item placed by the
// control's own sorted insert and relabelled in place, the folder icon
// opened and closed with the branch.
INT_PTR CALLBACK ReferenceDlgProc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == TVN_ITEMEXPANDEDA) {
        const NMTREEVIEWA* notice = reinterpret_cast<const NMTREEVIEWA*>(lParam);
        TVITEMA item = {};
        item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.hItem = notice->itemNew.hItem;
        item.iImage = item.iSelectedImage = notice->action == TVE_EXPAND ? 1 : 0;
        SendMessageA(notice->hdr.hwndFrom, TVM_SETITEMA, 0, LPARAM(&item));
    }
    return FALSE;
}

// Both trees show the same items under the two parents: labels, images,
// children, in the same order; each item with children is expanded in
// both first, as a user opening every branch. Returns the items compared.
int CompareExpanded(TreeReader& shown, HTREEITEM shownParent, TreeReader& reference, HTREEITEM referenceParent,
                    const std::string& path) {
    std::vector<TreeReader::Item> want = reference.ExpandedChildren(referenceParent);
    std::vector<TreeReader::Item> got = shown.ExpandedChildren(shownParent);
    std::vector<std::string> wantLabels, gotLabels;
    for (const TreeReader::Item& item : want)
        wantLabels.push_back(item.label);
    for (const TreeReader::Item& item : got)
        gotLabels.push_back(item.label);
    EXPECT_EQ(gotLabels, wantLabels) << "under " << path;
    if (gotLabels != wantLabels)
        return 0;
    int compared = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        ++compared;
        compared += CompareExpanded(shown, got[i].handle, reference, want[i].handle, path + "/" + want[i].label);
        // Read again once expanded: the open folder.
        TreeReader::Item a = shown.Read(got[i].handle), b = reference.Read(want[i].handle);
        EXPECT_EQ(a.image, b.image) << want[i].label;
        EXPECT_EQ(a.selectedImage, b.selectedImage) << want[i].label;
    }
    return compared;
}

// Collapses the item and expands it again with the keys a user presses.
void CollapseAndExpandByKeys(HWND tree, HTREEITEM item) {
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
    SendMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(tree, WM_KEYDOWN, VK_RIGHT, 0);
}

// After the scan the control holds the top level only, and looks as it
// did when it held every folder; expanding every item shows the same
// tree, with final labels in the same order, as often as it is
// collapsed and expanded again; a folder without subfolders shows no
// button and cannot be expanded.
TEST_F(FolderScanTest, ItemsGoIntoTheControlWhenTheirParentIsExpanded) {
    ASSERT_NO_FATAL_FAILURE(MakeTree("lazyfix", std::string(u8R"(
mkdir -p beta/zz beta/Aa 'beta/テスト/x' alpha/sub/deeper alpha/10 alpha/9 Temp/empty temporary/deep/deeper/deepest
mkdir -p empty 'Program Files/a' 'Program Files (x86)' 'abc d' abc.d
truncate -s 3145728 beta/zz/f
truncate -s 1048576 'beta/テスト/x/g'
truncate -s 5242880 alpha/sub/deeper/h
truncate -s 2097152 temporary/deep/deeper/deepest/i
truncate -s 7 empty/j
)") + FIND_ORACLE));
    std::map<std::string, ULONGLONG> sizes = FolderSizesFromFind(root);
    size_t topLevel = 0;
    for (const auto& folder : sizes)
        topLevel += folder.first.find('/', 2) == std::string::npos;
    ASSERT_EQ(topLevel, 9u);
    ASSERT_EQ(sizes.size(), 22u);

    // The same scan's updates, as the worker hands them over.
    ScanJob* job = CreateScanJob((std::string(1, letter) + ":\\").c_str(), nullptr);
    ASSERT_TRUE(job);
    ScanThreadProc(job);
    std::vector<TreeUpdate> updates;
    EXPECT_TRUE(TakeTreeUpdates(job, &updates));
    Attach(job, nullptr);
    ASSERT_EQ(updates.size(), 2 * sizes.size());

    ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
    EXPECT_EQ(folderItems.nodes.size(), sizes.size() + 1) << "every folder is in the dialog's model";
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), LRESULT(topLevel)) << "only the top level is in the control";
    TreeReader reader(tree, GetCurrentProcessId());
    for (const TreeReader::Item& item : reader.Children(TVI_ROOT))
        EXPECT_TRUE(reader.Children(item.handle).empty()) << item.label << " has items before it was expanded";

    HWND referenceDialog =
        CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_FOLDERS), nullptr, ReferenceDlgProc, 0);
    ASSERT_TRUE(referenceDialog);
    struct Closer {
        HWND window;
        ~Closer() { DestroyWindow(window); }
    } closer{referenceDialog};
    HWND reference = GetDlgItem(referenceDialog, IDC_FOLDER_TREE);
    SendMessageA(reference, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(folderImages));
    std::map<unsigned, HTREEITEM> placed = {{0u, TVI_ROOT}};
    std::map<unsigned, std::string> names;
    for (const TreeUpdate& update : updates) {
        char label[LABEL_SIZE];
        if (update.insert) {
            names[update.id] = update.name;
            FormatProgressLabel(update.name.c_str(), label);
            placed[update.id] = SortedTreeInsert(reference, placed[update.parent], label);
        } else {
            FormatFinalLabel(names[update.id].c_str(), update.bytes, label);
            RelabelTreeItem(reference, placed[update.id], label);
        }
    }
    RECT shownRect;
    GetWindowRect(dialog, &shownRect);
    SetWindowPos(referenceDialog, nullptr, shownRect.right + 10, shownRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dialog, SW_SHOWNA);
    ShowWindow(referenceDialog, SW_SHOWNA);
    auto samePictures = [&](const char* when) {
        UpdateWindow(tree);
        UpdateWindow(reference);
        Picture a = CaptureClient(tree), b = CaptureClient(reference);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_EQ(ComparePictures(a, 0, 0, b, 0, 0, a.width, a.height), "") << when;
    };
    // The buttons: on the folders with subfolders, not on the others.
    samePictures("before any item was expanded");

    TreeReader referenceReader(reference, GetCurrentProcessId());
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    for (const TreeReader::Item& item : top) {
        if (item.label.compare(0, 5, "empty") == 0) {
            EXPECT_FALSE(reader.Expand(item.handle)) << "a folder without subfolders has a button";
        }
    }
    EXPECT_EQ(CompareExpanded(reader, TVI_ROOT, referenceReader, TVI_ROOT, "."), 22);
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), LRESULT(sizes.size()));
    EXPECT_EQ(CountInProgress(reader.AllLabels()), 0);
    samePictures("with every item expanded, at the top");
    SendMessageA(tree, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageA(reference, WM_VSCROLL, SB_BOTTOM, 0);
    samePictures("with every item expanded, at the bottom");
    SendMessageA(tree, WM_VSCROLL, SB_TOP, 0);
    SendMessageA(reference, WM_VSCROLL, SB_TOP, 0);

    // Collapsed and expanded again, by the keys a user presses: the same
    // children, once each.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("collapsed and expanded again, round " + std::to_string(round + 1));
        std::vector<TreeReader::Item> referenceTop = referenceReader.Children(TVI_ROOT);
        ASSERT_EQ(referenceTop.size(), top.size());
        for (size_t i = 0; i < top.size(); ++i) {
            CollapseAndExpandByKeys(tree, top[i].handle);
            CollapseAndExpandByKeys(reference, referenceTop[i].handle);
        }
        EXPECT_EQ(CompareExpanded(reader, TVI_ROOT, referenceReader, TVI_ROOT, "."), 22);
        EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), LRESULT(sizes.size()));
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, 0);
        SendMessageA(reference, TVM_SELECTITEM, TVGN_CARET, 0);
        samePictures("expanded again");
    }
}

// Holds the worker at the opening of the first of two folders it comes
// to, so that the test sees the scan at a known point.
namespace folder_gate {
decltype(&CreateFileW) realCreateFile = nullptr;
HANDLE reached = nullptr, released = nullptr;
volatile LONG armed = 0;
const WCHAR* const NAMES[] = {L"\\b\\", L"\\c\\"};

HANDLE WINAPI GatedCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
    size_t n = wcslen(path);
    for (const WCHAR* name : NAMES)
        if (n >= 3 && wcscmp(path + n - 3, name) == 0 && InterlockedExchange(&armed, 0)) {
            SetEvent(reached);
            WaitForSingleObject(released, 60000);
        }
    return realCreateFile(path, access, share, security, disposition, flags, templateFile);
}
}  // namespace folder_gate

// An item expanded while its folder is scanned shows the children found
// so far with their labels as they stand, and then every later change
// below it as it comes: new children in their places, final labels, the
// buttons of children that find subfolders.
TEST_F(FolderScanTest, ExpandingDuringTheScanShowsTheChildrenAsTheyCome) {
    ASSERT_NO_FATAL_FAILURE(MakeTree("lazyscanfix", "mkdir -p a/b/x a/b/y a/c d\ntruncate -s 1048576 a/b/x/f\n"
                                     "truncate -s 2097152 a/c/g\n"));
    using namespace folder_gate;
    reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    realCreateFile = reinterpret_cast<decltype(realCreateFile)>(
        PatchImport("CreateFileW", reinterpret_cast<void*>(GatedCreateFile)));
    ASSERT_TRUE(realCreateFile);
    struct Restore {
        ~Restore() {
            armed = 0;
            SetEvent(released);
            PatchImport("CreateFileW", reinterpret_cast<void*>(realCreateFile));
        }
    } restore;
    armed = 1;
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ShowWindow(dialog, SW_SHOWNA);
    ASSERT_TRUE(WaitUntil([&] { return WaitForSingleObject(reached, 0) == WAIT_OBJECT_0; }, 30000));

    // The worker waits at the first of b and c, whose insert it has
    // handed over: "a" is in progress and has a button.
    TreeReader reader(tree, GetCurrentProcessId());
    HTREEITEM a = nullptr;
    auto childrenFlag = [&](HTREEITEM item) {
        TVITEMA data = {};
        data.mask = TVIF_CHILDREN;
        data.hItem = item;
        SendMessageA(tree, TVM_GETITEMA, 0, LPARAM(&data));
        return data.cChildren;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            PumpFor(10);
            for (const TreeReader::Item& item : reader.Children(TVI_ROOT))
                if (item.label == "a (検索中...)" && childrenFlag(item.handle) == 1)
                    a = item.handle;
            return a != nullptr;
        },
        10000));
    EXPECT_TRUE(reader.Children(a).empty());
    ASSERT_TRUE(reader.Expand(a));
    std::vector<TreeReader::Item> children = reader.Children(a);
    ASSERT_EQ(children.size(), 1u);
    bool bFirst = children[0].label == "b (検索中...)";
    EXPECT_TRUE(bFirst || children[0].label == "c (検索中...)") << children[0].label;
    // Nothing found below it yet: no button.
    EXPECT_EQ(childrenFlag(children[0].handle), 0);
    EXPECT_FALSE(reader.Expand(children[0].handle));
    EXPECT_EQ(reader.Read(a).image, 1);

    SetEvent(released);
    ASSERT_TRUE(WaitUntil(
        [&] {
            PumpFor(10);
            return WaitForSingleObject(scanThread, 0) == WAIT_OBJECT_0;
        },
        30000));
    PumpFor(100);
    // a stayed expanded; the other folder went in beside the first, and
    // both have their sizes.
    EXPECT_TRUE(reader.Expanded(a));
    children = reader.Children(a);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].label, "b..................................[    1MB]");
    EXPECT_EQ(children[1].label, "c..................................[    2MB]");
    EXPECT_EQ(reader.Read(a).label, "a..................................[    3MB]");
    // b found its subfolders after it was shown: its button came with
    // the first, and its children are there once it is expanded.
    EXPECT_EQ(childrenFlag(children[0].handle), 1);
    EXPECT_EQ(childrenFlag(children[1].handle), 0);
    std::vector<TreeReader::Item> below = reader.ExpandedChildren(children[0].handle);
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0].label, "x..................................[    1MB]");
    EXPECT_EQ(below[1].label, "y..................................[    0MB]");
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1].label, "d..................................[    0MB]");
    EXPECT_EQ(CountInProgress(reader.AllLabels()), 0);
    EXPECT_EQ(reader.AllLabels().size(), 6u);
    SCOPED_TRACE(bFirst ? "b was found first" : "c was found first");
}

TEST(FolderBatches, ComeLessOftenWhileEachCostsMore) {
    struct Case {
        double lastBatchMs, delayMs;
    } cases[] = {
        {0, 50}, {1, 50}, {5.5, 50}, {10, 90}, {100, 900}, {222, 1998}, {223, 2000}, {5000, 2000},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TreeBatchDelay(c.lastBatchMs), c.delayMs) << "after a batch of " << c.lastBatchMs << " ms";
}

// Each shown item has its folder's label, and no item still reads "(検索中...)";
// folders under path missing from the tree are allowed when missingAllowed.
void CompareWithFind(TreeReader& reader, HTREEITEM parent, const std::string& path,
                     const std::map<std::string, ULONGLONG>& sizes, bool missingAllowed, int* compared) {
    std::map<std::string, std::string> wanted;  // label, path
    for (const auto& folder : sizes) {
        size_t slash = folder.first.rfind('/');
        if (folder.first.compare(0, slash, path) == 0 && slash == path.size())
            wanted[LabelText(folder.first.substr(slash + 1), folder.second)] = folder.first;
    }
    size_t shown = 0;
    for (const TreeReader::Item& item : reader.ExpandedChildren(parent)) {
        ++shown;
        auto found = wanted.find(item.label);
        if (found == wanted.end()) {
            ADD_FAILURE() << "under " << path << ": " << item.label;
            continue;
        }
        ++*compared;
        CompareWithFind(reader, item.handle, found->second, sizes, missingAllowed, compared);
    }
    if (!missingAllowed) {
        EXPECT_EQ(shown, wanted.size()) << "under " << path;
    }
}

// A file system mounted inside a drive that is a tmpfs: its root has the
// same file index as the drive's root (every tmpfs root has), yet it is
// another volume, so it is scanned and counted like a folder; the links beside it
// are still not entered.
TEST_F(FolderScanTest, AFileSystemMountedInsideIsScannedLikeAFolder) {
    if (!SizedDrivesAvailable())
        GTEST_SKIP() << "mounting a tmpfs needs root or a user namespace";
    mounts = {TestEnvDir() + "/work/mountfix", TestEnvDir() + "/work/mountfix/inside"};
    ASSERT_NO_FATAL_FAILURE(MakeTree("mountfix", std::string("cd ..\nmount -t tmpfs -o size=16m tmpfs mountfix\ncd mountfix\n"
                                     "mkdir -p inside plain/sub\nmount -t tmpfs -o size=16m tmpfs inside\n"
                                     "mkdir -p inside/inner inside/.dot\ntruncate -s 3145728 inside/inner/f\n"
                                     "truncate -s 1048576 inside/.dot/g\ntruncate -s 2097152 inside/top\n"
                                     "truncate -s 5242880 plain/sub/h\nln -s .. inside/inner/up\n"
                                     "ln -s plain link\n") +
                                     FIND_ORACLE + "find . -type l -xtype d > \"$PWD.links\"\n"));
    ASSERT_NO_FATAL_FAILURE(WaitForVolumeSerial());
    ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
    TreeReader reader(tree, GetCurrentProcessId());
    std::map<std::string, ULONGLONG> sizes = FolderSizesFromFind(root);
    ASSERT_EQ(sizes["./inside"], 6291456u);
    // The links show with nothing below them and count nothing.
    std::istringstream links(ReadUnixFile(root + ".links"));
    std::string line;
    while (std::getline(links, line))
        sizes[line] = 0;
    int compared = 0;
    CompareWithFind(reader, TVI_ROOT, ".", sizes, false, &compared);
    EXPECT_EQ(compared, 7);
    EXPECT_EQ(CountInProgress(reader.AllLabels()), 0);
}

// A share that cannot list a folder by handle answers the listing's
// classes with ERROR_INVALID_PARAMETER; every other query is answered.
namespace handle_listing {
decltype(&GetFileInformationByHandleEx) real = nullptr;

BOOL WINAPI Refused(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer, DWORD size) {
    if (kind == FileIdBothDirectoryInfo || kind == FileIdBothDirectoryRestartInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return real(file, kind, buffer, size);
}
}  // namespace handle_listing

// A folder that is one on the current path but is listed as a plain
// folder (a bind mount of its grandparent, which Wine lists with neither a
// link's attribute nor a tag) is shown and not entered, however the
// folder was listed: by handle its id comes with the listing; where the
// listing gives none (a share that cannot list by handle, no memory for
// the listing's buffer) the folder itself is asked who it is.
TEST_F(FolderScanTest, AFolderOnThePathListedAsAPlainOneIsNotEntered) {
    if (!SizedDrivesAvailable())
        GTEST_SKIP() << "a bind mount needs root or a user namespace";
    enum Listing { BY_HANDLE, HANDLE_REFUSED, NO_BUFFER };
    struct Case {
        const char* what;
        Listing listing;
    } cases[] = {
        {"listed by handle", BY_HANDLE},
        {"a share that cannot list by handle", HANDLE_REFUSED},
        {"no memory for the listing buffer", NO_BUFFER},
    };
    mounts = {TestEnvDir() + "/work/bindfix/a/b/loop"};
    ASSERT_NO_FATAL_FAILURE(MakeTree("bindfix", "mkdir -p a/b/loop\ntruncate -s 1048576 a/f\n"
                                                "truncate -s 2097152 a/b/g\nmount --bind a a/b/loop\n"));
    ASSERT_NO_FATAL_FAILURE(WaitForVolumeSerial());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            struct Listed {
                Listing listing;
                explicit Listed(Listing how) : listing(how) {
                    if (listing == HANDLE_REFUSED)
                        handle_listing::real = reinterpret_cast<decltype(handle_listing::real)>(PatchImport(
                            "GetFileInformationByHandleEx", reinterpret_cast<void*>(handle_listing::Refused)));
                    failing_allocation::refuseWorkerArrays = listing == NO_BUFFER;
                }
                ~Listed() {
                    if (listing == HANDLE_REFUSED)
                        PatchImport("GetFileInformationByHandleEx", reinterpret_cast<void*>(handle_listing::real));
                    failing_allocation::refuseWorkerArrays = 0;
                }
            } listed(c.listing);
            if (c.listing == HANDLE_REFUSED) {
                ASSERT_TRUE(handle_listing::real);
            }
            ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
        }
        TreeReader reader(tree, GetCurrentProcessId());
        std::vector<TreeReader::Item> a = reader.Children(TVI_ROOT);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].label, LabelText("a", 3 * MiB));
        std::vector<TreeReader::Item> b = reader.ExpandedChildren(a[0].handle);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].label, LabelText("b", 2 * MiB));
        std::vector<TreeReader::Item> loop = reader.ExpandedChildren(b[0].handle);
        ASSERT_EQ(loop.size(), 1u);
        EXPECT_EQ(loop[0].label, LabelText("loop", 0));
        EXPECT_TRUE(reader.ExpandedChildren(loop[0].handle).empty()) << "the folder on the path was entered";
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

// Three files of 2^63 - 1 bytes (sparse, on a tmpfs, which takes files of
// that length) make a total of more than 2^64.
TEST_F(FolderScanTest, HugeTotalsStopAtTheLargestFigure) {
    if (!SizedDrivesAvailable())
        GTEST_SKIP() << "mounting a tmpfs needs root or a user namespace";
    mounts = {TestEnvDir() + "/work/hugefix"};
    ASSERT_NO_FATAL_FAILURE(MakeTree("hugefix", "cd ..\nmount -t tmpfs -o size=1m tmpfs hugefix\ncd hugefix\nmkdir -p huge/three small\nfor f in a b c; do truncate -s 9223372036854775807 huge/three/$f; done\n"
                        "truncate -s 9223372036854775807 huge/one\ntruncate -s 1048576 small/f\n"));
    ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
    TreeReader reader(tree, GetCurrentProcessId());
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].label, "huge...............................[17592186044415MB]");
    EXPECT_EQ(top[1].label, "small..............................[    1MB]");
    std::vector<TreeReader::Item> inner = reader.ExpandedChildren(top[0].handle);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].label, "three..............................[17592186044415MB]");
}

// A chain of folders scanned on a stack of the reservation per level that
// the worker's stack is sized by, and no more (Wine rounds it up to 64 KiB
// and to at least 1 MiB, so the chain is deep enough to need more): a
// level that takes more overflows it. (Wine opens a path component by component, so
// the deepest chain it can open, about 1,900 levels, takes minutes; the
// real program scans that one.)
TEST_F(FolderScanTest, DeepestChainFitsTheStackReservedPerLevel) {
    const int LEVELS = 1100;
    ASSERT_NO_FATAL_FAILURE(MakeTree("deepfix", "p=.\ni=0\nwhile [ $i -lt " + std::to_string(LEVELS) +
                            " ]; do p=$p/a; i=$((i + 1)); done\nmkdir -p $p\n"
                            "q=.\ni=0\nwhile [ $i -lt " + std::to_string(LEVELS) +
                            " ]; do q=$q/a; i=$((i + 1)); [ $((i % 97)) = 0 ] && truncate -s $((i * 4099)) $q/f; done\n"
                            "truncate -s 1234567 $p/bottom\n" + FIND_ORACLE));
    std::string unixRoot = root;
    std::map<std::string, ULONGLONG> sizes = FolderSizesFromFind(root);
    ASSERT_EQ(sizes.size(), size_t(LEVELS));
    ScanJob* job = CreateScanJob((std::string(1, letter) + ":\\").c_str(), nullptr);
    ASSERT_TRUE(job);
    DWORD id;
    HANDLE thread = CreateThread(nullptr, LEVELS * SCAN_LEVEL_STACK, ScanThreadProc, job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    ASSERT_TRUE(thread);
    EXPECT_EQ(WaitForSingleObject(thread, 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u) << "the worker died";
    std::vector<TreeUpdate> updates;
    EXPECT_TRUE(TakeTreeUpdates(job, &updates));
    Attach(job, nullptr);
    // Level k: "a", and the total below "./a/.../a" (k times).
    std::vector<std::string> names(LEVELS + 1);
    std::vector<ULONGLONG> totals(LEVELS + 1, ~0ull);
    for (const TreeUpdate& update : updates) {
        if (update.id > unsigned(LEVELS) || update.parent + 1 != update.id)
            continue;
        if (update.insert)
            names[update.id] = update.name;
        else
            totals[update.id] = update.bytes;
    }
    std::string path = ".";
    for (int k = 1; k <= LEVELS; ++k) {
        path += "/a";
        if (names[k] != "a" || totals[k] != sizes[path]) {
            ADD_FAILURE() << "level " << k << ": " << names[k] << " " << totals[k];
            break;
        }
    }
}

// Out of memory at any one allocation of the scan, on the worker or on
// the dialog's side: nothing ends the program, every item shown has its
// folder's full size (so a folder left out is still counted in its
// parent's), and none stays "(検索中...)".
TEST_F(FolderScanTest, OutOfMemoryAnywhereLeavesOnlyRightSizes) {
    ASSERT_NO_FATAL_FAILURE(MakeTree("oomfix", std::string("mkdir -p a/b/c a/d e/f/g/h i\ntruncate -s 3145728 a/b/c/x\n"
                                   "truncate -s 1048576 a/d/y\ntruncate -s 2097152 e/f/g/h/z\ntruncate -s 7 i/w\n"
                                   "truncate -s 5 top\n") +
                                   FIND_ORACLE));
    std::map<std::string, ULONGLONG> sizes = FolderSizesFromFind(root);
    using namespace failing_allocation;
    for (bool worker : {true, false}) {
        // A scan without failures first, to learn how many allocations
        // there are on that side.
        onWorker = worker;
        count = 0;
        failAt = 0;
        armed = 1;
        ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
        armed = 0;
        LONG allocations = count;
        ASSERT_GT(allocations, 0);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        DestroyWindow(dialog);
        dialog = nullptr;
        for (LONG n = 1; n <= allocations; ++n) {
            SCOPED_TRACE(std::string(worker ? "worker" : "dialog") + " allocation " + std::to_string(n) + " of " +
                         std::to_string(allocations));
            count = 0;
            failAt = n;
            armed = 1;
            ASSERT_NO_FATAL_FAILURE(ScanWithDialog(false));
            armed = 0;
            ASSERT_TRUE(dialog);
            TreeReader reader(tree, GetCurrentProcessId());
            EXPECT_EQ(CountInProgress(reader.AllLabels()), 0);
            int compared = 0;
            CompareWithFind(reader, TVI_ROOT, ".", sizes, true, &compared);
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            DestroyWindow(dialog);
            dialog = nullptr;
        }
    }
}

// Out of memory at any one allocation while an item is first expanded:
// nothing ends the program, and the next expansion shows its children in
// the order and with the sizes of an expansion that had memory.
TEST_F(FolderScanTest, OutOfMemoryWhileExpandingShowsTheChildrenNextTime) {
    // "ab" and "ab!" stand in one order by their in-progress labels and in
    // the other by their final ones: where they go depends on which came
    // first.
    ASSERT_NO_FATAL_FAILURE(MakeTree("oomexpand", std::string("mkdir -p a/c a/B a/ab 'a/ab!' a/b2 a/a1 'a/abc d'\n"
                                                              "truncate -s 3145728 a/c/x\ntruncate -s 1048576 a/B/y\n") +
                                                      FIND_ORACLE));
    std::map<std::string, ULONGLONG> sizes = FolderSizesFromFind(root);
    using namespace failing_allocation;
    // As the user opens it: the control tells the dialog every time.
    auto expandByKey = [&](HTREEITEM item) {
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
        SendMessageA(tree, WM_KEYDOWN, VK_RIGHT, 0);
    };
    std::vector<std::string> wanted;  // from an expansion with memory
    for (LONG n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of the expansion fails");
        ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
        TreeReader reader(tree, GetCurrentProcessId());
        std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
        ASSERT_EQ(top.size(), 1u);
        HTREEITEM a = top[0].handle;
        onWorker = 0;
        count = 0;
        failAt = n;
        armed = 1;
        expandByKey(a);
        armed = 0;
        bool failed = n > 0 && count >= n;
        if (failed) {
            SendMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
            expandByKey(a);
        }
        std::vector<std::string> labels;
        for (const TreeReader::Item& item : reader.Children(a))
            labels.push_back(item.label);
        if (n == 0) {
            wanted = labels;
            EXPECT_EQ(wanted.size(), 7u);
            int compared = 0;
            CompareWithFind(reader, TVI_ROOT, ".", sizes, false, &compared);
            EXPECT_EQ(compared, int(sizes.size()));
        } else {
            EXPECT_EQ(labels, wanted);
        }
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        DestroyWindow(dialog);
        dialog = nullptr;
        if (n > 0 && !failed)
            break;
    }
}

TEST_F(FolderScanTest, RootWithFilesOnlyLeavesTheTreeEmpty) {
    ASSERT_NO_FATAL_FAILURE(MakeTree("filesfix", "truncate -s 5000000 a.bin\ntruncate -s 10 .b\n"));
    ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
    TreeReader reader(tree, GetCurrentProcessId());
    EXPECT_TRUE(reader.Children(TVI_ROOT).empty());
}

// The tree's context menu while it is open: what it offers, the item
// selected then, and the choice made with the keyboard.
struct FolderMenuProbe {
    HWND tree = nullptr;
    char key = 0;  // the mnemonic of the entry chosen; 0 closes the menu
    bool done = false;
    std::vector<std::string> texts;  // "" for a separator
    std::vector<UINT> ids, states;
    HTREEITEM selection = nullptr;
    HWND owner = nullptr;  // of the menu window
};
FolderMenuProbe* menuProbe = nullptr;

HWND OwnMenuWindow() {
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
        if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && IsWindowVisible(w))
            return w;
    return nullptr;
}

void CALLBACK ProbeFolderMenu(HWND, UINT, UINT_PTR, DWORD) {
    FolderMenuProbe* probe = menuProbe;
    if (!probe || probe->done)
        return;
    HWND window = OwnMenuWindow();
    if (!window)
        return;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
    if (!menu)
        return;
    probe->done = true;
    for (int k = 0; k < GetMenuItemCount(menu); ++k) {
        char text[128] = "";
        GetMenuStringA(menu, k, text, sizeof text, MF_BYPOSITION);
        probe->texts.push_back(text);
        probe->ids.push_back(GetMenuItemID(menu, k));
        probe->states.push_back(GetMenuState(menu, k, MF_BYPOSITION));
    }
    probe->selection = TreeView_GetSelection(probe->tree);
    probe->owner = GetWindow(window, GW_OWNER);
    HWND dialog = GetParent(probe->tree);
    // By its mnemonic, whatever item the pointer may have lit.
    if (probe->key)
        PostMessageA(dialog, WM_CHAR, WPARAM(probe->key), 0);
    else
        EndMenu();
}

enum MenuWay { RIGHT_CLICK, SHIFT_F10, MENU_KEY };
const char* const MENU_WAYS[] = {"right click", "Shift+F10", "menu key"};
// The menu's entries by their mnemonics.
const char CHOOSE_OPEN = 'o', CHOOSE_COPY = 'c', CHOOSE_BY_SIZE = 's';

// Opens the tree's menu the given way on the item (a right click at its
// label's middle; the keys with it selected; with no item, a right click
// below the last row) and waits until the menu has closed and its choice
// is carried out.
bool RunFolderMenu(HWND tree, HTREEITEM item, MenuWay way, FolderMenuProbe* probe) {
    probe->tree = tree;
    menuProbe = probe;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, ProbeFolderMenu);
    if (way == RIGHT_CLICK) {
        RECT r = {};
        POINT at = {20, 0};
        if (item && TreeView_GetItemRect(tree, item, &r, TRUE)) {
            at.x = (r.left + r.right) / 2;
            at.y = (r.top + r.bottom) / 2;
        } else {
            RECT client;
            GetClientRect(tree, &client);
            at.y = client.bottom - 3;
        }
        PostMessageA(tree, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
        PostMessageA(tree, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    } else {
        // The keys as the keyboard gives them, to the tree with the focus.
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
        SetForegroundWindow(GetParent(tree));
        SetFocus(tree);
        EXPECT_EQ(GetFocus(), tree);
        std::vector<WORD> keys = way == SHIFT_F10 ? std::vector<WORD>{VK_SHIFT, VK_F10} : std::vector<WORD>{VK_APPS};
        std::vector<INPUT> input;
        for (size_t k = 0; k < 2 * keys.size(); ++k) {
            INPUT key = {};
            key.type = INPUT_KEYBOARD;
            key.ki.wVk = k < keys.size() ? keys[k] : keys[2 * keys.size() - 1 - k];
            key.ki.dwFlags = k < keys.size() ? 0 : KEYEVENTF_KEYUP;
            input.push_back(key);
        }
        EXPECT_EQ(SendInput(UINT(input.size()), input.data(), sizeof input[0]), UINT(input.size()));
    }
    bool closed = PumpUntil([&] { return probe->done && !OwnMenuWindow(); }, 10000);
    KillTimer(nullptr, timer);
    menuProbe = nullptr;
    PumpFor(50);
    return closed && probe->done;
}

void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"(the clipboard cannot be opened)";
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR* p = data ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
    if (p) {
        text = p;
        GlobalUnlock(data);
    } else {
        text = L"(no text)";
    }
    CloseClipboard();
    return text;
}

std::wstring Wide(const std::string& utf8) {
    WCHAR wide[2048];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide, 2048);
    return std::wstring(wide, n > 0 ? size_t(n) : 0);
}

std::string Utf8(const std::wstring& wide) {
    char text[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text, sizeof text, nullptr, nullptr);
    return std::string(text, n > 0 ? size_t(n) : 0);
}

// The item under the parent whose label begins with the folder's name as
// the labels show it, followed by its dots.
HTREEITEM FindChild(TreeReader& reader, HTREEITEM parent, const std::string& utf8Name) {
    std::string label = LabelText(utf8Name, 0).substr(0, 35);
    for (const TreeReader::Item& item : reader.Children(parent))
        if (item.label.compare(0, 35, label) == 0)
            return item.handle;
    return nullptr;
}

const char ODD_NAME[] = u8R"(ÅЖ😀)";

// Folders whose name order and size order differ, one with a name code
// page 932 cannot hold, and a chain whose deepest path is over 260
// characters long.
const char MENU_TREE[] = u8R"(
mkdir -p alpha beta/b1 beta/b2 beta/b3 gamma/inner delta/d1 delta/d2 'ÅЖ😀' eta zeta
truncate -s 1048576 alpha/f
truncate -s 7000000 beta/f
truncate -s 1000 beta/b1/f
truncate -s 3000000 beta/b2/f
truncate -s 2000000 beta/b3/f
truncate -s 3145728 gamma/inner/f
truncate -s 1 delta/f
truncate -s 1048576 delta/d1/f
truncate -s 2097152 delta/d2/f
truncate -s 2097152 'ÅЖ😀/f'
p=long
for i in 1 2 3 4 5 6; do p=$p/d${i}_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw; done
mkdir -p "$p"
truncate -s 10 "$p/deep"
)";

class FolderMenuTest : public FolderScanTest {
protected:
    void OpenScanned() {
        std::string script = MENU_TREE;
        script += FIND_ORACLE;
        ASSERT_NO_FATAL_FAILURE(MakeTree("menufix", script));
        ASSERT_NO_FATAL_FAILURE(ScanWithDialog());
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
    }
    std::wstring Drive() const { return std::wstring(1, WCHAR(letter)) + L":"; }
};

TEST_F(FolderMenuTest, RightClickAndKeysOpenTheMenuOnTheItemAndCopyItsPath) {
    ASSERT_NO_FATAL_FAILURE(OpenScanned());
    TreeReader reader(tree, GetCurrentProcessId());
    HTREEITEM beta = FindChild(reader, TVI_ROOT, "beta"), gamma = FindChild(reader, TVI_ROOT, "gamma");
    ASSERT_TRUE(beta && gamma);
    struct Row {
        MenuWay way;
        HTREEITEM item;
        const wchar_t* path;
    } rows[] = {{RIGHT_CLICK, beta, L"\\beta"}, {SHIFT_F10, gamma, L"\\gamma"}, {MENU_KEY, beta, L"\\beta"},
                {RIGHT_CLICK, gamma, L"\\gamma"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(MENU_WAYS[r.way]);
        // The other item is selected first: the click's item takes the
        // selection.
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(r.item == beta ? gamma : beta));
        EmptyTheClipboard();
        FolderMenuProbe probe;
        probe.key = CHOOSE_COPY;
        ASSERT_TRUE(RunFolderMenu(tree, r.item, r.way, &probe)) << "no menu came";
        EXPECT_EQ(probe.selection, r.item);
        EXPECT_EQ(probe.owner, dialog);
        // "ｴｸｽﾌﾟﾛｰﾗで開く(&O)", "ﾊﾟｽをｺﾋﾟｰ(&C)", a separator, "ｻｲｽﾞ順に並べる(&S)".
        std::vector<std::string> texts = {"\xb4\xb8\xbd\xcc\xdf\xdb\xb0\xd7\x82\xc5\x8a\x4a\x82\xad(&O)",
                                          "\xca\xdf\xbd\x82\xf0\xba\xcb\xdf\xb0(&C)", "",
                                          "\xbb\xb2\xbd\xde\x8f\x87\x82\xc9\x95\xc0\x82\xd7\x82\xe9(&S)"};
        EXPECT_EQ(probe.texts, texts);
        EXPECT_EQ(probe.ids, (std::vector<UINT>{IDM_FOLDER_OPEN, IDM_FOLDER_COPY_PATH, 0, IDM_FOLDER_BY_SIZE}));
        ASSERT_EQ(probe.states.size(), 4u);
        EXPECT_EQ(probe.states[0] & (MF_GRAYED | MF_DISABLED), 0u);
        EXPECT_EQ(probe.states[1] & (MF_GRAYED | MF_DISABLED), 0u);
        EXPECT_TRUE(probe.states[2] & MF_SEPARATOR);
        EXPECT_EQ(probe.states[3] & MF_CHECKED, 0u) << "name order is the default";
        EXPECT_EQ(ClipboardText(), Drive() + r.path);
    }
    // Below the last row there is no folder to open or copy; the order can
    // still be chosen.
    FolderMenuProbe blank;
    ASSERT_TRUE(RunFolderMenu(tree, nullptr, RIGHT_CLICK, &blank));
    ASSERT_EQ(blank.states.size(), 4u);
    EXPECT_TRUE(blank.states[0] & MF_GRAYED);
    EXPECT_TRUE(blank.states[1] & MF_GRAYED);
    EXPECT_FALSE(blank.states[3] & MF_GRAYED);
}

// The path on the clipboard is the folder's own, whatever the labels can
// show and however long it is, and never in the long form.
TEST_F(FolderMenuTest, CopiedPathsAreExactForEveryNameAndLength) {
    ASSERT_NO_FATAL_FAILURE(OpenScanned());
    TreeReader reader(tree, GetCurrentProcessId());
    HTREEITEM odd = FindChild(reader, TVI_ROOT, ODD_NAME);
    ASSERT_TRUE(odd);
    EmptyTheClipboard();
    FolderMenuProbe probe;
    probe.key = CHOOSE_COPY;
    ASSERT_TRUE(RunFolderMenu(tree, odd, RIGHT_CLICK, &probe));
    EXPECT_EQ(Utf8(ClipboardText()), Utf8(Drive() + L"\\" + Wide(ODD_NAME)));

    HTREEITEM item = FindChild(reader, TVI_ROOT, "long");
    std::wstring want = Drive() + L"\\long";
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(item);
        std::string name = "d" + std::to_string(i) + "_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw";
        std::vector<TreeReader::Item> children = reader.ExpandedChildren(item);
        item = FindChild(reader, item, name);
        want += L"\\" + Wide(name);
    }
    ASSERT_TRUE(item);
    EmptyTheClipboard();
    FolderMenuProbe deep;
    deep.key = CHOOSE_COPY;
    ASSERT_TRUE(RunFolderMenu(tree, item, SHIFT_F10, &deep));
    std::wstring got = ClipboardText();
    EXPECT_GT(got.size(), 260u);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.find(L"\\\\?\\"), std::wstring::npos);
}

TEST_F(FolderMenuTest, OpenShowsTheFolderInTheFileManagerOrSaysItCouldNot) {
    ASSERT_NO_FATAL_FAILURE(OpenScanned());
    ShellStartRecorder recorder("Folder", "explore");
    ASSERT_TRUE(recorder.ok());
    TreeReader reader(tree, GetCurrentProcessId());
    struct Row {
        const char* name;  // UTF-8
    } rows[] = {{"beta"}, {ODD_NAME}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        recorder.Clear();
        HTREEITEM item = FindChild(reader, TVI_ROOT, r.name);
        ASSERT_TRUE(item);
        {
            // An error box would hold the test in its modal loop.
            WindowWatcher noError("エラー", nullptr);
            FolderMenuProbe probe;
            probe.key = CHOOSE_OPEN;
            ASSERT_TRUE(RunFolderMenu(tree, item, RIGHT_CLICK, &probe));
            EXPECT_FALSE(noError.seen()) << "the folder could not be opened";
        }
        bool settled = false;
        std::vector<ShellStartRecorder::Start> starts = recorder.Starts(20000, &settled);
        EXPECT_TRUE(settled);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].show, SW_SHOWNORMAL);
        EXPECT_EQ(starts[0].argument, Utf8(Drive() + L"\\") + r.name);
    }

    // A folder gone since the scan: the error box, owned by the dialog.
    ASSERT_EQ(RunUnixShell("rm -rf '" + root + "/alpha'"), 0);
    recorder.Clear();
    HTREEITEM alpha = FindChild(reader, TVI_ROOT, "alpha");
    ASSERT_TRUE(alpha);
    SeenMessageBox box;
    {
        WindowWatcher watcher("エラー", [&](HWND window) { box = ReadMessageBox(window); });
        FolderMenuProbe probe;
        probe.key = CHOOSE_OPEN;
        ASSERT_TRUE(RunFolderMenu(tree, alpha, RIGHT_CLICK, &probe));
    }
    ASSERT_TRUE(box.seen) << "no error box";
    EXPECT_EQ(box.owner, dialog);
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(box.text, std::string(1, letter) + ":\\alpha を開けませんでした。");
    EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_ERROR));
    EXPECT_TRUE(recorder.Starts(5000).empty());
}

// The labels of the items under the parent, as the control orders them.
std::vector<std::string> Labels(TreeReader& reader, HTREEITEM parent) {
    std::vector<std::string> labels;
    for (const TreeReader::Item& item : reader.Children(parent))
        labels.push_back(item.label);
    return labels;
}

// The folders under the path as find sums them, largest first and those
// of one size in the control's order of their labels: the labels in that
// order.
std::vector<std::string> SizeOrderFromFind(const std::map<std::string, ULONGLONG>& sizes, const std::string& path) {
    std::vector<std::pair<ULONGLONG, std::string>> folders;
    for (const auto& folder : sizes) {
        size_t slash = folder.first.rfind('/');
        if (folder.first != "." && folder.first.substr(0, slash) == path)
            folders.emplace_back(folder.second, LabelText(folder.first.substr(slash + 1), folder.second));
    }
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : CompareFolderLabels(a.second.c_str(), b.second.c_str()) < 0;
    });
    std::vector<std::string> labels;
    for (const auto& folder : folders)
        labels.push_back(folder.second);
    return labels;
}

TEST_F(FolderMenuTest, SizeOrderFollowsTheSumsOfFindAndNameOrderComesBack) {
    ASSERT_NO_FATAL_FAILURE(OpenScanned());
    std::map<std::string, ULONGLONG> sizes = FolderSizesFromFind(root);
    ASSERT_EQ(sizes["./beta"], 12001000u);
    TreeReader reader(tree, GetCurrentProcessId());
    HTREEITEM beta = FindChild(reader, TVI_ROOT, "beta"), delta = FindChild(reader, TVI_ROOT, "delta");
    ASSERT_TRUE(beta && delta);
    // beta is open before the order changes; delta is first opened after.
    reader.ExpandedChildren(beta);
    std::vector<std::string> topByName = Labels(reader, TVI_ROOT), betaByName = Labels(reader, beta);
    ASSERT_NE(topByName, SizeOrderFromFind(sizes, ".")) << "the fixture must tell the orders apart";

    FolderMenuProbe probe;
    probe.key = CHOOSE_BY_SIZE;
    ASSERT_TRUE(RunFolderMenu(tree, beta, SHIFT_F10, &probe));
    EXPECT_EQ(Labels(reader, TVI_ROOT), SizeOrderFromFind(sizes, "."));
    EXPECT_EQ(Labels(reader, beta), SizeOrderFromFind(sizes, "./beta"));
    EXPECT_EQ(reader.ExpandedChildren(delta).size(), 2u);
    EXPECT_EQ(Labels(reader, delta), SizeOrderFromFind(sizes, "./delta"));
    // The items kept their children and their handles.
    EXPECT_TRUE(reader.Expanded(beta));
    EXPECT_EQ(FindChild(reader, TVI_ROOT, "beta"), beta);
    // The menu shows the order chosen; choosing again goes back.
    FolderMenuProbe again;
    again.key = CHOOSE_BY_SIZE;
    ASSERT_TRUE(RunFolderMenu(tree, delta, RIGHT_CLICK, &again));
    ASSERT_EQ(again.states.size(), 4u);
    EXPECT_TRUE(again.states[3] & MF_CHECKED);
    EXPECT_EQ(Labels(reader, TVI_ROOT), topByName);
    EXPECT_EQ(Labels(reader, beta), betaByName);
    std::vector<std::string> deltaByName = Labels(reader, delta);
    EXPECT_EQ(deltaByName, (std::vector<std::string>{LabelText("d1", 1048576), LabelText("d2", 2097152)}));
}

// With readdir slow on the drive, the order is switched while the scan
// runs: the folder being counted stays where it stands, the others are in
// size order at every look, and the end is find's order.
TEST_F(FolderMenuTest, DuringTheScanFoldersBeingCountedKeepTheirPlace) {
    if (!SlowDriveAvailable())
        GTEST_SKIP() << SlowDriveMissingReason();
    SlowListings delay;
    root = TestEnvDir() + "/mnt/slowback/orderfix";
    ASSERT_EQ(RunUnixShell("d='" + root + "'; rm -rf \"$d\"; mkdir -p \"$d\"; cd \"$d\"\n"
                           "for n in a:1 b:3 c:2 d:5 e:4; do mkdir -p ${n%:*}/sub; "
                           "truncate -s $((${n#*:} * 1048576)) ${n%:*}/sub/f; done\n" + std::string(FIND_ORACLE)),
              0);
    std::map<std::string, ULONGLONG> sizes = FolderSizesFromFind(root);
    ASSERT_EQ(sizes.size(), 10u);
    ASSERT_TRUE(defined = DefineDrive(letter, TestEnvDir() + "/mnt/slow/orderfix", DRIVE_FIXED));
    delay.Set(1);  // every listing takes a second
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    ShowWindow(dialog, SW_SHOW);
    TreeReader reader(tree, GetCurrentProcessId());
    auto running = [&] { return WaitForSingleObject(scanThread, 0) == WAIT_TIMEOUT; };
    ASSERT_TRUE(PumpUntil([&] { return !reader.Children(TVI_ROOT).empty(); }, 30000));
    FolderMenuProbe probe;
    probe.key = CHOOSE_BY_SIZE;
    ASSERT_TRUE(RunFolderMenu(tree, reader.Children(TVI_ROOT)[0].handle, SHIFT_F10, &probe));
    ASSERT_TRUE(running()) << "the scan ended before the order was changed";

    int looksWhileCounting = 0, finishedSeenBeforeCounted = 0;
    std::map<HTREEITEM, size_t> countedAt;  // where each folder being counted stood
    while (running()) {
        std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
        std::vector<int> finishedMb;
        for (size_t k = 0; k < top.size(); ++k) {
            const std::string& label = top[k].label;
            if (CountInProgress({label})) {
                ++looksWhileCounting;
                finishedSeenBeforeCounted += int(finishedMb.size());
                auto known = countedAt.find(top[k].handle);
                if (known != countedAt.end()) {
                    EXPECT_EQ(known->second, k) << "a folder being counted moved: " << label;
                }
                countedAt[top[k].handle] = k;
            } else {
                finishedMb.push_back(atoi(label.c_str() + label.find('[') + 1));
            }
        }
        EXPECT_TRUE(std::is_sorted(finishedMb.rbegin(), finishedMb.rend())) << "finished folders out of size order";
        PumpFor(100);
    }
    EXPECT_GE(looksWhileCounting, 3);
    EXPECT_GT(finishedSeenBeforeCounted, 0) << "no look had sized folders beside one being counted";
    PumpFor(200);
    EXPECT_EQ(Labels(reader, TVI_ROOT), SizeOrderFromFind(sizes, "."));
    delay.Set(0);
    FolderMenuProbe back;
    back.key = CHOOSE_BY_SIZE;
    ASSERT_TRUE(RunFolderMenu(tree, reader.Children(TVI_ROOT)[0].handle, SHIFT_F10, &back));
    std::vector<std::string> byName = SizeOrderFromFind(sizes, ".");
    std::sort(byName.begin(), byName.end(),
              [](const std::string& a, const std::string& b) { return CompareFolderLabels(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(Labels(reader, TVI_ROOT), byName);
}

}  // namespace
