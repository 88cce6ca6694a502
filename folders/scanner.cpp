#include "folders/folders.h"
#include <cstring>
#include <new>

namespace {

const DWORD ENTRY_BUFFER_SIZE = 65536;
// Below the first levels a folder is listed in small fetches, so that a
// chain of thousands of folders stays within a 32-bit address space. A
// fetch holds at least one entry of the longest name.
const unsigned LARGE_BUFFER_LEVELS = 32;
const DWORD DEEP_ENTRY_BUFFER_SIZE = 2048;
const char LONG_PREFIX[] = "\\\\?\\";
const ULONGLONG LARGEST_TOTAL = ~0ull - 1;
// The thread's own start and the system's calls below the deepest level.
const SIZE_T STACK_BASE = 256 * 1024;

}  // namespace

struct ScanJob {
    LONG references = 2;  // the dialog's and the worker's
    volatile LONG stop = 0;
    CRITICAL_SECTION lock;
    HWND window = nullptr;  // null once the dialog has let go
    bool finished = false;
    bool updatesLost = false;
    std::vector<TreeUpdate> pending;
    std::vector<ExactName> pendingNames;
    unsigned lastId = 0;
    // The long path of the folder being scanned; each level appends its
    // subfolder's name and cuts it off again.
    WCHAR path[PATH_CAPACITY];
    // Used by one level at a time: the name of the subfolder at hand and
    // the path a folder really stands at.
    char name[1024];
    WCHAR finalPath[PATH_CAPACITY];
    FolderScanner* rootScanner = nullptr;
    // The listing buffer of each of the first levels, used by one folder
    // of the level after the other: a buffer for every folder would cost
    // an allocation and fresh pages each time.
    BYTE* listings[LARGE_BUFFER_LEVELS] = {};

    ScanJob() { InitializeCriticalSection(&lock); }
    ~ScanJob() {
        delete rootScanner;
        FreeListings();
        DeleteCriticalSection(&lock);
    }
    void FreeListings() {
        for (BYTE*& listing : listings) {
            delete[] listing;
            listing = nullptr;
        }
    }
};

namespace {

void Release(ScanJob* job) {
    if (InterlockedDecrement(&job->references) == 0)
        delete job;
}

// Without memory for the update the folder is still scanned and counted;
// its item is missing or keeps its in-progress label, and the dialog
// learns that updates were lost.
// exact: the folder's name when its text lost characters.
void Publish(ScanJob* job, unsigned id, unsigned parent, bool insert, ULONGLONG bytes, const char* name,
             const WCHAR* exact = nullptr, int exactLength = 0) {
    EnterCriticalSection(&job->lock);
    try {
        job->pending.push_back(TreeUpdate{id, parent, insert, bytes, name});
        if (exact)
            job->pendingNames.emplace_back(id, std::wstring(exact, size_t(exactLength)));
    } catch (const std::bad_alloc&) {
        job->updatesLost = true;
    }
    LeaveCriticalSection(&job->lock);
}

bool IsDotOrDotDot(const WCHAR* name, int length) {
    return (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
}

// Opens the folder itself (not a link's target, where the system can tell)
// and reads its volume serial number and file index. With link set, also
// whether the folder really stands at the path: a link that the system
// reports without its tag leads elsewhere.
bool ReadFolderIdentity(ScanJob* job, size_t pathLength, DWORD* serial, LONGLONG* fileIndex, bool* link) {
    HANDLE folder = CreateFileW(job->path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool read = GetFileInformationByHandle(folder, &info) != 0;
    if (read) {
        *serial = info.dwVolumeSerialNumber;
        *fileIndex = LONGLONG((ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    }
    if (read && link) {
        DWORD n = GetFinalPathNameByHandleW(folder, job->finalPath, DWORD(PATH_CAPACITY), FILE_NAME_NORMALIZED);
        // The path without its closing backslash.
        size_t length = pathLength - 1;
        *link = !(n == length && CompareStringOrdinal(job->finalPath, int(n), job->path, int(length), TRUE) == CSTR_EQUAL);
    }
    CloseHandle(folder);
    return read;
}

}  // namespace

bool AppendFolderName(WCHAR* path, size_t length, const WCHAR* name, size_t nameLength) {
    // The name, the backslash and the terminator.
    if (length + nameLength + 2 > PATH_CAPACITY)
        return false;
    memcpy(path + length, name, nameLength * sizeof(WCHAR));
    path[length + nameLength] = L'\\';
    path[length + nameLength + 1] = L'\0';
    return true;
}

bool AppendSearchPattern(WCHAR* path, size_t length) {
    if (length + 2 > PATH_CAPACITY)
        return false;
    path[length] = L'*';
    path[length + 1] = L'\0';
    return true;
}

ULONGLONG AddSizes(ULONGLONG total, ULONGLONG size) {
    return total >= LARGEST_TOTAL || size > LARGEST_TOTAL - total ? LARGEST_TOTAL : total + size;
}

SIZE_T ScanStackReservation() {
    // Every level takes at least a one-character name and its backslash.
    return STACK_BASE + PATH_CAPACITY / 2 * SCAN_LEVEL_STACK;
}

struct FolderScanner::Entry {
    const WCHAR* name;
    int length;
    DWORD attributes;
    DWORD reparseTag;
    ULONGLONG size;
    LONGLONG fileId;  // 0 when unknown
};

FolderScanner::FolderScanner(ScanJob* owner)
    : job(owner), parent(nullptr), depth(0), serial(0), fileIndex(0), findHandle(INVALID_HANDLE_VALUE),
      findApi(false), entries(nullptr), entriesSize(0), entryOffset(0), entriesValid(false), findData(),
      totalSize(0) {}

FolderScanner::~FolderScanner() {
    CloseFolder();
    if (depth >= LARGE_BUFFER_LEVELS)
        delete[] entries;
}

bool FolderScanner::OpenFolder() {
    // The directory listing by handle gives each entry's file id along
    // with its size, which the check against links back up the tree needs,
    // at no extra cost per folder.
    findHandle = CreateFileW(job->path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (findHandle != INVALID_HANDLE_VALUE) {
        if (!entries && depth < LARGE_BUFFER_LEVELS) {
            BYTE*& listing = job->listings[depth];
            if (!listing)
                listing = new (std::nothrow) BYTE[ENTRY_BUFFER_SIZE];
            entries = listing;
            entriesSize = ENTRY_BUFFER_SIZE;
        } else if (!entries) {
            entries = new (std::nothrow) BYTE[DEEP_ENTRY_BUFFER_SIZE];
            entriesSize = DEEP_ENTRY_BUFFER_SIZE;
        }
        if (entries && GetFileInformationByHandleEx(findHandle, FileIdBothDirectoryRestartInfo, entries, entriesSize)) {
            findApi = false;
            entryOffset = 0;
            entriesValid = true;
            return true;
        }
        DWORD error = GetLastError();
        CloseHandle(findHandle);
        findHandle = INVALID_HANDLE_VALUE;
        if (entries && (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND))
            return false;  // an empty listing
    }
    // File systems that do not list by handle, and a listing without
    // memory for its buffer: the search API, without ids. Systems before
    // Windows 7 refuse the basic information level and the large fetch.
    size_t length = wcslen(job->path);
    if (!AppendSearchPattern(job->path, length))
        return false;
    findHandle = FindFirstFileExW(job->path, FindExInfoBasic, &findData, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (findHandle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        findHandle = FindFirstFileExW(job->path, FindExInfoStandard, &findData, FindExSearchNameMatch, nullptr, 0);
    job->path[length] = L'\0';
    findApi = true;
    entriesValid = findHandle != INVALID_HANDLE_VALUE;
    return entriesValid;
}

bool FolderScanner::NextEntry(Entry* entry) {
    if (!entriesValid)
        return false;
    if (findApi) {
        entry->name = findData.cFileName;
        entry->length = int(wcslen(findData.cFileName));
        entry->attributes = findData.dwFileAttributes;
        entry->reparseTag = findData.dwReserved0;
        entry->size = (ULONGLONG(findData.nFileSizeHigh) << 32) | findData.nFileSizeLow;
        entry->fileId = 0;
        return true;
    }
    const FILE_ID_BOTH_DIR_INFO* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entries + entryOffset);
    entry->name = info->FileName;
    entry->length = int(info->FileNameLength / sizeof(WCHAR));
    entry->attributes = info->FileAttributes;
    // A reparse point's tag stands in the extended-attribute size.
    entry->reparseTag = info->EaSize;
    entry->size = ULONGLONG(info->EndOfFile.QuadPart);
    entry->fileId = info->FileId.QuadPart;
    return true;
}

void FolderScanner::CloseFolder() {
    if (findHandle != INVALID_HANDLE_VALUE) {
        if (findApi)
            FindClose(findHandle);
        else
            CloseHandle(findHandle);
    }
    findHandle = INVALID_HANDLE_VALUE;
    entriesValid = false;
}

bool FolderScanner::OnCurrentPath(DWORD volume, LONGLONG index) const {
    if (index == 0)  // the system gives no ids
        return false;
    for (const FolderScanner* level = this; level; level = level->parent)
        if (level->fileIndex == index && level->serial == volume)
            return true;
    return false;
}

// Links, junctions and mounted folders are shown but not entered, and so
// is a folder already on the current path (some systems report links as
// plain folders): nothing is counted twice and no link can loop. A folder
// is known by its volume and its file index together, so the root of
// another file system mounted inside the drive is not taken for a folder
// on the path. The subfolder's path stands in the job's buffer.
bool FolderScanner::MayEnter(const Entry& entry, size_t childLength, DWORD* volume, LONGLONG* index) const {
    bool reparse = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (reparse && IsReparseTagNameSurrogate(entry.reparseTag))
        return false;
    // Tag 0 is reserved and never stored: Wine reports a Unix link to a
    // folder and a Unix mount point that way. Only the mount point stands
    // where the path says.
    bool untagged = reparse && entry.reparseTag == 0;
    *volume = serial;
    *index = entry.fileId;
    if (untagged || entry.fileId == 0) {
        bool link = false;
        if (!ReadFolderIdentity(job, childLength, volume, index, untagged ? &link : nullptr))
            *index = 0;
        if (link)
            return false;
    }
    return !OnCurrentPath(*volume, *index);
}

ULONGLONG FolderScanner::ScanSubfolder(const Entry& entry, size_t pathLength, unsigned parentId) {
    size_t childLength = pathLength + entry.length + 1;
    if (!AppendFolderName(job->path, pathLength, entry.name, size_t(entry.length)))
        return 0;
    ULONGLONG size = 0;
    FolderScanner child(job);
    if (MayEnter(entry, childLength, &child.serial, &child.fileIndex)) {
        child.parent = this;
        child.depth = depth + 1;
        size = child.Scan(childLength, parentId);
    }
    job->path[pathLength] = L'\0';
    return size;
}

ULONGLONG FolderScanner::Scan(size_t pathLength, unsigned parentId) {
    totalSize = 0;
    if (!OpenFolder())
        return 0;
    Entry entry;
    while (NextEntry(&entry) && !job->stop) {
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            totalSize = AddSizes(totalSize, entry.size);
        } else if (!IsDotOrDotDot(entry.name, entry.length)) {
            bool exact = FolderNameText(entry.name, entry.length, job->name, sizeof job->name);
            unsigned id = ++job->lastId;
            Publish(job, id, parentId, true, 0, job->name, exact ? nullptr : entry.name, entry.length);
            ULONGLONG folderSize = ScanSubfolder(entry, pathLength, id);
            totalSize = AddSizes(totalSize, folderSize);
            if (job->stop)
                break;
            Publish(job, id, parentId, false, folderSize, "");
        }
        if (findApi) {
            entriesValid = FindNextFileW(findHandle, &findData) != 0;
        } else {
            const FILE_ID_BOTH_DIR_INFO* info =
                reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entries + entryOffset);
            if (info->NextEntryOffset) {
                entryOffset += info->NextEntryOffset;
            } else {
                entryOffset = 0;
                entriesValid =
                    GetFileInformationByHandleEx(findHandle, FileIdBothDirectoryInfo, entries, entriesSize) != 0;
            }
        }
    }
    CloseFolder();
    return totalSize;
}

ScanJob* CreateScanJobAt(const WCHAR* longPath, HWND window) {
    size_t length = wcslen(longPath);
    if (length + 1 > PATH_CAPACITY)
        return nullptr;
    ScanJob* job = new (std::nothrow) ScanJob;
    if (!job)
        return nullptr;
    job->rootScanner = new (std::nothrow) FolderScanner(job);
    if (!job->rootScanner) {
        delete job;
        return nullptr;
    }
    memcpy(job->path, longPath, (length + 1) * sizeof(WCHAR));
    job->window = window;
    return job;
}

ScanJob* CreateScanJob(const char* rootPath, HWND window) {
    WCHAR path[24];
    size_t n = 0;
    for (const char* p = LONG_PREFIX; *p; ++p)
        path[n++] = WCHAR(*p);
    for (const char* p = rootPath; *p && n < 16; ++p)
        path[n++] = WCHAR(BYTE(*p));
    path[n] = L'\0';
    return CreateScanJobAt(path, window);
}

DWORD WINAPI ScanThreadProc(LPVOID parameter) {
    ScanJob* job = static_cast<ScanJob*>(parameter);
    FolderScanner* root = job->rootScanner;
    size_t length = wcslen(job->path);
    if (!ReadFolderIdentity(job, length, &root->serial, &root->fileIndex, nullptr))
        root->fileIndex = 0;
    root->Scan(length, 0);
    // The job stays while its dialog is open; the listings are done.
    root->entries = nullptr;
    job->FreeListings();
    EnterCriticalSection(&job->lock);
    job->finished = true;
    if (job->window)
        PostMessageA(job->window, WM_FOLDER_UPDATES, 0, 0);
    LeaveCriticalSection(&job->lock);
    Release(job);
    return 0;
}

HANDLE StartScanWorker(ScanJob* job) {
    DWORD threadId;
    HANDLE thread =
        CreateThread(nullptr, ScanStackReservation(), ScanThreadProc, job, STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId);
    if (!thread)
        Release(job);
    return thread;
}

void ReleaseWorker(ScanJob* job) {
    Release(job);
}

void Attach(ScanJob* job, HWND window) {
    EnterCriticalSection(&job->lock);
    job->window = window;
    if (!window)
        InterlockedExchange(&job->stop, 1);
    LeaveCriticalSection(&job->lock);
    if (!window)
        Release(job);
}

bool TakeTreeUpdates(ScanJob* job, std::vector<TreeUpdate>* out, std::vector<ExactName>* names) {
    out->clear();
    if (names)
        names->clear();
    EnterCriticalSection(&job->lock);
    out->swap(job->pending);
    if (names)
        names->swap(job->pendingNames);
    bool finished = job->finished;
    LeaveCriticalSection(&job->lock);
    return finished;
}

bool TreeUpdatesLost(ScanJob* job) {
    EnterCriticalSection(&job->lock);
    bool lost = job->updatesLost;
    LeaveCriticalSection(&job->lock);
    return lost;
}
