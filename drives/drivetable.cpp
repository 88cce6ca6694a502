#include "drives/drives.h"
#include "app/platform.h"
#include "app/settings.h"
#include <new>

DWORD driveMask = 0;
DWORD driveTypeBits[DRIVE_COUNT] = {};
DWORD driveStatus[DRIVE_COUNT] = {};

const char NOT_READY_FORMAT[] = "Drive %s  デバイスの準備ができていません";

namespace {

// A drive that does not answer (a share gone away, a FUSE mount that
// sleeps) must not freeze the window: each free-space query runs on a
// thread of its own, and the user-interface thread waits for the answers
// of one pass only until its deadline.
struct DriveQuery {
    HANDLE thread;
    unsigned pass;  // the pass that asked
    char root[4];
    bool withType;  // the drive scan also asks for the drive type
    // Written by the query's thread: the type first (then typeKnown), the
    // free space before the thread ends.
    UINT type;
    volatile LONG typeKnown;
    BOOL result;
    ULONGLONG total, free;
};

// Per drive, the query not yet collected: running, or finished but unread.
// At most one per drive, so a drive that never answers keeps one thread.
DriveQuery* driveQueries[DRIVE_COUNT] = {};
unsigned passNumber = 0;
bool passOpen = false;
bool passWithTypes = false;
DWORD passStart = 0;

// A query needs little stack; the reservation is explicit so it does not
// follow whatever the program's own threads reserve.
const SIZE_T QUERY_STACK = 64 * 1024;

DWORD WINAPI RunDriveQuery(void* parameter) {
    DriveQuery* q = static_cast<DriveQuery*>(parameter);
    // Where the drive type is read from the file system (Wine asks the
    // same statfs as for the free space), it waits as long.
    if (q->withType) {
        q->type = platform.GetDriveTypeA(q->root);
        InterlockedExchange(&q->typeKnown, 1);
    }
    ULARGE_INTEGER available, totalBytes, freeBytes;
    q->result = platform.GetDiskFreeSpaceExA(q->root, &available, &totalBytes, &freeBytes);
    if (q->result) {
        q->total = totalBytes.QuadPart;
        q->free = freeBytes.QuadPart;
    }
    return 0;
}

bool Finished(const DriveQuery* q) {
    return WaitForSingleObject(q->thread, 0) == WAIT_OBJECT_0;
}

void Collect(int index) {
    CloseHandle(driveQueries[index]->thread);
    delete driveQueries[index];
    driveQueries[index] = nullptr;
}

// Late answers of earlier passes change nothing: they are dropped.
void CollectFinishedEarlierQueries() {
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (driveQueries[i] && (driveQueries[i]->pass != passNumber || !passOpen) && Finished(driveQueries[i]))
            Collect(i);
}

// Asks the drive in the current pass, unless its query of this pass is
// still open or an earlier one still runs (then it is not asked again).
void StartQuery(int index) {
    if (driveQueries[index])
        return;
    DriveQuery* q = new (std::nothrow) DriveQuery();
    if (!q)
        return;
    q->pass = passNumber;
    q->withType = passWithTypes;
    DriveRoot(index, q->root);
    q->thread = CreateThread(nullptr, QUERY_STACK, RunDriveQuery, q, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!q->thread) {
        delete q;
        return;
    }
    driveQueries[index] = q;
}

DWORD RemainingPassWait() {
    DWORD elapsed = GetTickCount() - passStart;
    return elapsed >= DRIVE_PASS_WAIT ? 0 : DRIVE_PASS_WAIT - elapsed;
}

int IndexOfRoot(const char* root) {
    if (!root || root[0] < 'A' || root[0] > 'Z' || root[1] != ':')
        return -1;
    return root[0] - 'A';
}

}  // namespace

void DriveRoot(int index, char root[4]) {
    root[0] = char('A' + index);
    root[1] = ':';
    root[2] = '\\';
    root[3] = '\0';
}

void BeginDrivePass(DWORD mask, bool withTypes) {
    ++passNumber;
    passOpen = true;
    passWithTypes = withTypes;
    passStart = GetTickCount();
    CollectFinishedEarlierQueries();
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (mask & (1u << i))
            StartQuery(i);
}

void EndDrivePass() {
    passOpen = false;
}

bool QueryDriveType(const char* root, UINT* type) {
    int index = IndexOfRoot(root);
    DriveQuery* q = index >= 0 && passOpen ? driveQueries[index] : nullptr;
    if (!q || q->pass != passNumber || !q->withType)
        return false;
    WaitForSingleObject(q->thread, RemainingPassWait());
    if (!InterlockedCompareExchange(&q->typeKnown, 0, 0))
        return false;
    *type = q->type;
    return true;
}

BOOL QueryDriveSpace(const char* root, ULONGLONG* total, ULONGLONG* free) {
    int index = IndexOfRoot(root);
    if (index < 0)
        return FALSE;
    bool ownPass = !passOpen;
    if (ownPass)
        BeginDrivePass(0, false);
    // A second query of the same drive in one pass (the tray drive) asks
    // again once the first answer has been read.
    StartQuery(index);
    BOOL result = FALSE;
    DriveQuery* q = driveQueries[index];
    if (q && q->pass == passNumber && WaitForSingleObject(q->thread, RemainingPassWait()) == WAIT_OBJECT_0) {
        result = q->result;
        if (result) {
            *total = q->total;
            *free = q->free;
        }
        Collect(index);
    }
    if (ownPass)
        EndDrivePass();
    return result;
}

int RunningDriveQueries() {
    CollectFinishedEarlierQueries();
    int running = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        running += driveQueries[i] != nullptr;
    return running;
}

bool IsDriveListed(int index) {
    return (AppSettings.ShowFlag & driveTypeBits[index]) != 0 &&
           (driveStatus[index] & AppSettings.ShowFlag) == 0;
}

DWORD ListedReadyDrives() {
    DWORD mask = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (IsDriveListed(i) && driveStatus[i] == DRIVE_READY)
            mask |= 1u << i;
    return mask;
}

int ScanDrives() {
    for (int i = 0; i < DRIVE_COUNT; ++i)
        driveStatus[i] = DRIVE_READY;
    driveMask = platform.GetLogicalDrives();
    BeginDrivePass(driveMask, true);
    int rows = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (driveMask & (1u << i)) {
            char root[4];
            DriveRoot(i, root);
            // A drive that does not even tell its type keeps the type it
            // had; a letter seen for the first time counts as unknown.
            UINT type;
            if (QueryDriveType(root, &type))
                driveTypeBits[i] = 1u << (type & 31);
            else if (driveTypeBits[i] == 0)
                driveTypeBits[i] = 1u << DRIVE_UNKNOWN;
            ULONGLONG total, free;
            driveStatus[i] = QueryDriveSpace(root, &total, &free) == 1 ? DRIVE_READY : DRIVE_NOT_READY;
        } else {
            driveStatus[i] = DRIVE_NOT_READY;
        }
        // A letter that has disappeared but keeps its old type bit is still
        // painted as a not-ready row, so it counts as a row here too.
        if (IsDriveListed(i))
            ++rows;
    }
    EndDrivePass();
    return rows;
}
