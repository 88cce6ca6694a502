#include "folders/folders.h"
#include <cstring>
#include <new>

namespace {

// The system's limit for a long path, terminator included.
const size_t PATH_CAPACITY = 32768;
const DWORD ENTRY_BUFFER_SIZE = 65536;
const char LONG_PREFIX[] = "\\\\?\\";

}  // namespace

struct ScanJob {
    LONG references = 2;  // the dialog's and the worker's
    volatile LONG stop = 0;
    CRITICAL_SECTION lock;
    HWND window = nullptr;  // null once the dialog has let go
    bool finished = false;
    std::vector<TreeUpdate> pending;
    unsigned lastId = 0;
    // The long path of the folder being scanned; each level appends its
    // subfolder's name and cuts it off again.
    WCHAR path[PATH_CAPACITY];
    // File ids of the folders on the current path, the root first. The
    // scan does not leave the root's volume (mounted folders are name
    // surrogates and are not entered), so the id alone names a folder.
    std::vector<LONGLONG> ancestors;
    FolderScanner* rootScanner = nullptr;

    ScanJob() { InitializeCriticalSection(&lock); }
    ~ScanJob() {
        delete rootScanner;
        DeleteCriticalSection(&lock);
    }
};

namespace {

void Release(ScanJob* job) {
    if (InterlockedDecrement(&job->references) == 0)
        delete job;
}

void Publish(ScanJob* job, unsigned id, unsigned parent, bool insert, const char* label) {
    EnterCriticalSection(&job->lock);
    job->pending.push_back(TreeUpdate{id, parent, insert, label});
    LeaveCriticalSection(&job->lock);
}

bool OnCurrentPath(const ScanJob* job, LONGLONG fileId) {
    if (fileId == 0)  // the file system gives no ids
        return false;
    for (LONGLONG id : job->ancestors)
        if (id == fileId)
            return true;
    return false;
}

bool IsDotOrDotDot(const WCHAR* name, int length) {
    return (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
}

}  // namespace

struct FolderScanner::Entry {
    const WCHAR* name;
    int length;
    DWORD attributes;
    DWORD reparseTag;
    ULONGLONG size;
    LONGLONG fileId;  // 0 when unknown
};

FolderScanner::FolderScanner(ScanJob* owner)
    : job(owner), findHandle(INVALID_HANDLE_VALUE), findApi(false), entries(nullptr), entryOffset(0),
      entriesValid(false), findData(), totalSize(0) {}

FolderScanner::~FolderScanner() {
    CloseFolder();
    delete[] entries;
}

bool FolderScanner::OpenFolder() {
    // The directory listing by handle gives each entry's file id along
    // with its size, which the check against links back up the tree needs,
    // at no extra cost per folder.
    findHandle = CreateFileW(job->path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (findHandle != INVALID_HANDLE_VALUE) {
        if (!entries)
            entries = new (std::nothrow) BYTE[ENTRY_BUFFER_SIZE];
        if (entries &&
            GetFileInformationByHandleEx(findHandle, FileIdBothDirectoryRestartInfo, entries, ENTRY_BUFFER_SIZE)) {
            findApi = false;
            entryOffset = 0;
            entriesValid = true;
            return true;
        }
        DWORD error = GetLastError();
        CloseHandle(findHandle);
        findHandle = INVALID_HANDLE_VALUE;
        if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND)
            return false;  // an empty listing
    }
    // File systems that do not list by handle: the search API, without
    // ids. Systems before Windows 7 refuse the basic information level and
    // the large fetch.
    size_t length = wcslen(job->path);
    job->path[length] = L'*';
    job->path[length + 1] = L'\0';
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

ULONGLONG FolderScanner::Scan(size_t pathLength, unsigned parentId) {
    totalSize = 0;
    if (!OpenFolder())
        return 0;
    Entry entry;
    while (NextEntry(&entry) && !job->stop) {
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            totalSize += entry.size;
        } else if (IsDotOrDotDot(entry.name, entry.length)) {
            // The root learns its own id from its "." entry.
            if (entry.length == 1 && job->ancestors.size() == 1 && job->ancestors[0] == 0)
                job->ancestors[0] = entry.fileId;
        } else {
            char name[1024], label[LABEL_SIZE];
            FolderNameText(entry.name, entry.length, name, sizeof name);
            unsigned id = ++job->lastId;
            FormatProgressLabel(name, label);
            Publish(job, id, parentId, true, label);

            // Links, junctions and mounted folders are shown but not
            // entered, and so is a folder already on the current path
            // (some systems report links as plain folders): nothing is
            // counted twice and no link can loop. Tag 0 is reserved and never
            // stored; Wine reports a Unix link to a folder that way.
            bool surrogate = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                             (IsReparseTagNameSurrogate(entry.reparseTag) || entry.reparseTag == 0);
            size_t childLength = pathLength + entry.length + 1;
            ULONGLONG folderSize = 0;
            if (!surrogate && !OnCurrentPath(job, entry.fileId) && childLength < PATH_CAPACITY) {
                FolderScanner* child = new (std::nothrow) FolderScanner(job);
                if (child) {
                    memcpy(job->path + pathLength, entry.name, entry.length * sizeof(WCHAR));
                    job->path[childLength - 1] = L'\\';
                    job->path[childLength] = L'\0';
                    job->ancestors.push_back(entry.fileId);
                    folderSize = child->Scan(childLength, id);
                    job->ancestors.pop_back();
                    job->path[pathLength] = L'\0';
                    delete child;
                }
            }
            totalSize += folderSize;
            if (job->stop)
                break;
            FormatFinalLabel(name, folderSize, label);
            Publish(job, id, parentId, false, label);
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
                entriesValid = GetFileInformationByHandleEx(findHandle, FileIdBothDirectoryInfo, entries,
                                                            ENTRY_BUFFER_SIZE) != 0;
            }
        }
    }
    CloseFolder();
    return totalSize;
}

ScanJob* CreateScanJob(const char* rootPath, HWND window) {
    ScanJob* job = new (std::nothrow) ScanJob;
    if (!job)
        return nullptr;
    job->rootScanner = new (std::nothrow) FolderScanner(job);
    if (!job->rootScanner) {
        delete job;
        return nullptr;
    }
    size_t n = 0;
    for (const char* p = LONG_PREFIX; *p; ++p)
        job->path[n++] = WCHAR(*p);
    for (const char* p = rootPath; *p && n < 16; ++p)
        job->path[n++] = WCHAR(BYTE(*p));
    job->path[n] = L'\0';
    job->window = window;
    return job;
}

DWORD WINAPI ScanThreadProc(LPVOID parameter) {
    ScanJob* job = static_cast<ScanJob*>(parameter);
    job->ancestors.assign(1, 0);
    job->rootScanner->Scan(wcslen(job->path), 0);
    EnterCriticalSection(&job->lock);
    job->finished = true;
    if (job->window)
        PostMessageA(job->window, WM_FOLDER_UPDATES, 0, 0);
    LeaveCriticalSection(&job->lock);
    Release(job);
    return 0;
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

bool TakeTreeUpdates(ScanJob* job, std::vector<TreeUpdate>* out) {
    out->clear();
    EnterCriticalSection(&job->lock);
    out->swap(job->pending);
    bool finished = job->finished;
    LeaveCriticalSection(&job->lock);
    return finished;
}
