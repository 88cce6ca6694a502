#include "drives/drives.h"
#include "app/platform.h"
#include "app/settings.h"

DWORD driveMask = 0;
DWORD driveTypeBits[DRIVE_COUNT] = {};
DWORD driveStatus[DRIVE_COUNT] = {};

const char NOT_READY_FORMAT[] = "Drive %s  デバイスの準備ができていません";

namespace {

// A drive that does not answer (a share gone away, a FUSE mount that
// sleeps) must not freeze the window: each drive's queries run on a thread
// of its own, and the user-interface thread waits for the answers of one
// pass only until its deadline. A drive's thread is started when the drive
// is first asked and then lives on, parked on its event between passes:
// under Wine every thread start and end is several round trips to the
// wineserver, which a new thread per drive would pay at every refresh.
// Exit waits for none of them: the process ends with its query threads
// parked or stuck in a call, and the system takes them with it.
struct DriveQuery {
    HANDLE thread;
    HANDLE asked;     // auto-reset: a request has been handed over
    HANDLE answered;  // auto-reset: a request is done
    char root[4];
    // The request, written while the thread is not busy.
    unsigned pass;  // the pass that asked
    bool withType;  // the drive scan also asks for the drive type
    bool read;      // the answer has been taken
    // The thread is busy while done differs from request: a thread stuck
    // in a call stays busy and is not asked again.
    volatile LONG request;
    volatile LONG done;
    // Set while the user-interface thread waits for the answer: only then
    // is it woken, as every signal is a wineserver round trip.
    volatile LONG waiting;
    // Written by the thread: the type first (then typeKnown), the free
    // space before done.
    UINT type;
    volatile LONG typeKnown;
    BOOL result;
    ULONGLONG total, free;
};

// One slot per drive letter, so a drive never has more than one thread.
DriveQuery driveQueries[DRIVE_COUNT] = {};
unsigned passNumber = 0;
bool passOpen = false;
bool passWithTypes = false;
DWORD passStart = 0;

// A query needs little stack; the reservation is explicit so it does not
// follow whatever the program's own threads reserve.
const SIZE_T QUERY_STACK = 64 * 1024;

DWORD WINAPI RunDriveQueries(void* parameter) {
    DriveQuery* q = static_cast<DriveQuery*>(parameter);
    while (WaitForSingleObject(q->asked, INFINITE) == WAIT_OBJECT_0) {
        LONG request = q->request;
        // Where the drive type is read from the file system (Wine asks the
        // same statfs as for the free space), it waits as long.
        if (q->withType) {
            q->type = platform.GetDriveTypeA(q->root);
            InterlockedExchange(&q->typeKnown, 1);
        }
        // Each query opens and closes the root (three wineserver round
        // trips under Wine); a handle kept open between passes would save
        // them but stop a removable drive from being ejected.
        ULARGE_INTEGER available, totalBytes, freeBytes;
        q->result = platform.GetDiskFreeSpaceExA(q->root, &available, &totalBytes, &freeBytes);
        if (q->result) {
            q->total = totalBytes.QuadPart;
            q->free = freeBytes.QuadPart;
        }
        InterlockedExchange(&q->done, request);
        if (InterlockedCompareExchange(&q->waiting, 0, 0))
            SetEvent(q->answered);
    }
    return 0;
}

bool Busy(DriveQuery* q) {
    return InterlockedCompareExchange(&q->done, 0, 0) != q->request;
}

DWORD RemainingPassWait() {
    DWORD elapsed = GetTickCount() - passStart;
    return elapsed >= DRIVE_PASS_WAIT ? 0 : DRIVE_PASS_WAIT - elapsed;
}

// Waits for the drive's answer until the pass's deadline. The thread
// sees the wait or the wait sees the answer (both flags are set with full
// barriers); a signal left when both did only costs one more turn.
bool WaitForAnswer(DriveQuery* q) {
    while (Busy(q)) {
        DWORD wait = RemainingPassWait();
        if (wait == 0)
            return false;
        InterlockedExchange(&q->waiting, 1);
        DWORD woken = Busy(q) ? WaitForSingleObject(q->answered, wait) : WAIT_OBJECT_0;
        InterlockedExchange(&q->waiting, 0);
        if (woken != WAIT_OBJECT_0)
            return !Busy(q);
    }
    return true;
}

bool StartQueryThread(int index, DriveQuery* q) {
    DriveRoot(index, q->root);
    q->asked = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    q->answered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (q->asked && q->answered)
        q->thread = CreateThread(nullptr, QUERY_STACK, RunDriveQueries, q, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (q->thread)
        return true;
    // Tried again at the drive's next query.
    if (q->asked)
        CloseHandle(q->asked);
    if (q->answered)
        CloseHandle(q->answered);
    q->asked = q->answered = nullptr;
    return false;
}

// Asks the drive in the current pass, unless its answer of this pass is
// still unread or its thread is still busy (then it is not asked again).
void StartQuery(int index) {
    DriveQuery* q = &driveQueries[index];
    if (!q->thread && !StartQueryThread(index, q))
        return;
    if (Busy(q) || (q->pass == passNumber && !q->read))
        return;
    q->pass = passNumber;
    q->read = false;
    q->withType = passWithTypes;
    q->typeKnown = 0;
    LONG request = q->done + 1;
    InterlockedExchange(&q->request, request);
    if (!SetEvent(q->asked))
        InterlockedExchange(&q->request, q->done);
}

// The drive's request of this pass, or null.
DriveQuery* AskedInThisPass(int index) {
    DriveQuery* q = &driveQueries[index];
    return q->thread && q->pass == passNumber && !q->read ? q : nullptr;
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
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (mask & (1u << i))
            StartQuery(i);
}

void EndDrivePass() {
    passOpen = false;
}

bool QueryDriveType(const char* root, UINT* type) {
    int index = IndexOfRoot(root);
    DriveQuery* q = index >= 0 && passOpen ? AskedInThisPass(index) : nullptr;
    if (!q || !q->withType)
        return false;
    WaitForAnswer(q);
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
    // A second query of the same drive in one pass asks again once the
    // first answer has been read.
    StartQuery(index);
    BOOL result = FALSE;
    DriveQuery* q = AskedInThisPass(index);
    if (q && WaitForAnswer(q)) {
        result = q->result;
        if (result) {
            *total = q->total;
            *free = q->free;
        }
        q->read = true;
    }
    if (ownPass)
        EndDrivePass();
    return result;
}

int RunningDriveQueries() {
    int running = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        running += driveQueries[i].thread && Busy(&driveQueries[i]);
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
