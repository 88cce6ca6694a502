#include "drives/drives.h"
#include "app/platform.h"
#include "app/settings.h"
#include <dbt.h>

DWORD driveMask = 0;
DWORD driveTypeBits[DRIVE_COUNT] = {};
DWORD driveStatus[DRIVE_COUNT] = {};

const char NOT_READY_FORMAT[] = "Drive %s  デバイスの準備ができていません";

namespace {

// A drive that does not answer (a share gone away, a FUSE mount that
// sleeps) must not freeze the window: each drive's queries run on a thread
// of its own, and the user-interface thread waits for the answers of one
// pass only until its deadline. A drive's thread is started when the drive
// is first asked and then lives on, parked between passes: under Wine
// every thread start and end is several round trips to the wineserver,
// which a new thread per drive would pay at every refresh.
// Exit waits for none of them: the process ends with its query threads
// parked or stuck in a call, and the system takes them with it.
//
// The hand-overs go through one lock and condition variables, which wait
// and wake within the process: an event is a kernel object, and under
// Wine each set of it and each wait on it is a wineserver round trip, two
// or more per drive and pass.
//
// The drives of a pass are asked at once, but their threads start one
// after another, each woken by the one before, and the user-interface
// thread is woken only when the answer it waits for is in and nothing
// runs on: drives that answer at once cost one thread switch each, not
// two. Should one of them take longer than CHAIN_WAIT, every drive not
// yet started is started at once, so a slow drive holds up the others by
// that much at most.
struct DriveQuery {
    HANDLE thread;
    CONDITION_VARIABLE asked;  // a request has been handed over
    char root[4];
    // The request, written while the thread is not busy.
    unsigned pass;  // the pass that asked
    bool withType;  // the drive scan also asks for the drive type
    bool read;      // the answer has been taken
    // The thread is busy while done differs from request: a thread stuck
    // in a call stays busy and is not asked again.
    LONG request;
    LONG done;
    bool woken;  // the thread has been told to run the request
    // Written by the thread: the type first (then typeKnown), the free
    // space with done.
    UINT type;
    bool typeKnown;
    BOOL result;
    ULONGLONG total, free;
    // The root kept open between passes (fixed and RAM drives), asked by
    // handle: a path query opens, asks and closes the root each time,
    // which under Wine is two wineserver round trips beside the statfs.
    // Opened by the drive's thread after its answer in the drive scan's
    // pass, registered for the device's removal notices, taken out and
    // closed by whoever takes it out first;
    // epoch counts the takings, so an answer from a handle taken out
    // meanwhile is not used.
    HANDLE rootHandle;
    HDEVNOTIFY notify;
    unsigned epoch;
    // Where the free space is a figure the handle's record gives twice (a
    // quota sets them apart), which of them the path query reports: 0
    // unknown, 1 the volume's, 2 the caller's.
    int freeFigure;
    bool opening;  // the thread opens the root after the scan's answer
};

// Guards every field of the requests and answers above but the thread
// handle and the root, which only the user-interface thread touches.
SRWLOCK queryLock = SRWLOCK_INIT;
// The user-interface thread waits here for the answer of awaited.
CONDITION_VARIABLE answered = CONDITION_VARIABLE_INIT;
DriveQuery* awaited = nullptr;
// The drive whose thread runs now as a link of the pass's chain, or -1;
// after CHAIN_WAIT of a pass, every asked drive runs at once.
const DWORD CHAIN_WAIT = 20;
int chainDrive = -1;
bool passSpread = false;

// One slot per drive letter, so a drive never has more than one thread.
DriveQuery driveQueries[DRIVE_COUNT] = {};
unsigned passNumber = 0;
bool passOpen = false;
bool passWithTypes = false;
DWORD passStart = 0;

// Roots are kept open only during a run, for the window that gets their
// removal notices.
bool keepingRoots = false;
HWND rootWindow = nullptr;

// A query needs little stack; the reservation is explicit so it does not
// follow whatever the program's own threads reserve.
const SIZE_T QUERY_STACK = 64 * 1024;

// Called with the lock held.
bool Busy(const DriveQuery* q) {
    return q->done != q->request;
}

// Marks the drives whose threads are to run now: the next link of the
// chain when none runs, or every drive not yet started once the pass is
// spread. Called with the lock held; the caller wakes them after it.
DWORD NextToRun() {
    DWORD mask = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        DriveQuery* q = &driveQueries[i];
        if (!q->thread || !Busy(q) || q->woken)
            continue;
        if (!passSpread && chainDrive >= 0)
            break;
        q->woken = true;
        mask |= 1u << i;
        if (!passSpread) {
            chainDrive = i;
            break;
        }
    }
    return mask;
}

void WakeDrives(DWORD mask) {
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (mask & (1u << i))
            WakeConditionVariable(&driveQueries[i].asked);
}

// Starts every drive not yet started. Called with the lock held, which it
// gives up while it wakes them.
void SpreadPass() {
    passSpread = true;
    DWORD mask = NextToRun();
    ReleaseSRWLockExclusive(&queryLock);
    WakeDrives(mask);
    AcquireSRWLockExclusive(&queryLock);
}

// A drive the user does not take away in normal use; removable, CD-ROM
// and network drives are asked by path, so nothing of the program holds
// them. (A USB hard disk counts as fixed: its kept root goes at the
// device's query-remove notice.)
bool KeepsRoot(UINT type) {
    return type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

// Takes the kept root out of the drive's record, unless it was taken out
// already since the epoch given (anyEpoch: whenever it was opened); the
// caller closes what it got. Called with the lock held.
bool TakeRoot(DriveQuery* q, unsigned epoch, bool anyEpoch, HANDLE* root, HDEVNOTIFY* notify) {
    if (!q->rootHandle || (!anyEpoch && q->epoch != epoch))
        return false;
    *root = q->rootHandle;
    *notify = q->notify;
    q->rootHandle = nullptr;
    q->notify = nullptr;
    q->freeFigure = 0;
    ++q->epoch;
    return true;
}

// The notice goes before the handle, so none arrives for a closed one.
void CloseRoot(HANDLE root, HDEVNOTIFY notify) {
    platform.UnregisterDeviceNotification(notify);
    platform.CloseHandle(root);
}

// Opens and registers the drive's root for keeping. Runs on the drive's
// thread: opening a root that does not answer waits like its query.
void OpenRoot(DriveQuery* q) {
    AcquireSRWLockExclusive(&queryLock);
    bool wanted = keepingRoots && !q->rootHandle;
    unsigned epoch = q->epoch;
    HWND window = rootWindow;
    ReleaseSRWLockExclusive(&queryLock);
    if (!wanted)
        return;
    // Every share mode and only the right to read attributes: the kept
    // root stands in nobody's way.
    HANDLE root = platform.CreateFileA(q->root, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (root == INVALID_HANDLE_VALUE)
        return;
    DEV_BROADCAST_HANDLE filter = {};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = root;
    HDEVNOTIFY notify = platform.RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // A root whose removal the program would not hear of is not kept.
    AcquireSRWLockExclusive(&queryLock);
    bool keep = notify && keepingRoots && rootWindow == window && q->epoch == epoch && !q->rootHandle;
    if (keep) {
        q->rootHandle = root;
        q->notify = notify;
        q->freeFigure = 0;
    }
    ReleaseSRWLockExclusive(&queryLock);
    if (!keep) {
        if (notify)
            platform.UnregisterDeviceNotification(notify);
        platform.CloseHandle(root);
    }
}

ULONGLONG VolumeBytes(const VolumeSizes& sizes, LONGLONG units) {
    return ULONGLONG(units) * sizes.sectorsPerUnit * sizes.bytesPerSector;
}

// Asks the kept root, if any; true when it answered. A root that fails is
// closed (the path query of this pass tells what the drive is, and it is
// opened again at the next drive scan). Where the two free figures of the
// record differ and the path query's choice is not known yet, no answer
// is given but *pathNeeded is set and *sizes kept, so the path query
// tells which one it reports.
bool AskKeptRoot(DriveQuery* q, ULONGLONG* total, ULONGLONG* free, VolumeSizes* sizes, bool* pathNeeded) {
    AcquireSRWLockExclusive(&queryLock);
    HANDLE root = q->rootHandle;
    unsigned epoch = q->epoch;
    ReleaseSRWLockExclusive(&queryLock);
    if (!root)
        return false;
    BOOL asked = platform.GetVolumeSizes(root, sizes);
    AcquireSRWLockExclusive(&queryLock);
    bool current = q->epoch == epoch;
    HDEVNOTIFY notify = nullptr;
    bool failed = !asked && TakeRoot(q, epoch, false, &root, &notify);
    int figure = q->freeFigure;
    ReleaseSRWLockExclusive(&queryLock);
    if (failed)
        CloseRoot(root, notify);
    if (!asked || !current)
        return false;
    if (sizes->callerAvailableUnits != sizes->actualAvailableUnits && figure == 0) {
        *pathNeeded = true;
        return false;
    }
    *total = VolumeBytes(*sizes, sizes->totalUnits);
    *free = VolumeBytes(*sizes, figure == 2 ? sizes->callerAvailableUnits : sizes->actualAvailableUnits);
    return true;
}

// Which free figure of the handle's record the path query reported, or 0.
int MatchingFreeFigure(const VolumeSizes& sizes, ULONGLONG pathTotal, ULONGLONG pathFree) {
    if (VolumeBytes(sizes, sizes.totalUnits) != pathTotal)
        return 0;
    if (VolumeBytes(sizes, sizes.actualAvailableUnits) == pathFree)
        return 1;
    return VolumeBytes(sizes, sizes.callerAvailableUnits) == pathFree ? 2 : 0;
}

// One free-space query of the drive: by its kept root where it has one,
// by path otherwise.
BOOL AskDrive(DriveQuery* q, ULONGLONG* total, ULONGLONG* free) {
    VolumeSizes sizes;
    bool pathNeeded = false;
    if (AskKeptRoot(q, total, free, &sizes, &pathNeeded))
        return TRUE;
    ULARGE_INTEGER available, totalBytes, freeBytes;
    if (!platform.GetDiskFreeSpaceExA(q->root, &available, &totalBytes, &freeBytes))
        return FALSE;
    *total = totalBytes.QuadPart;
    *free = freeBytes.QuadPart;
    if (pathNeeded) {
        int figure = MatchingFreeFigure(sizes, *total, *free);
        AcquireSRWLockExclusive(&queryLock);
        if (q->rootHandle && q->freeFigure == 0)
            q->freeFigure = figure;
        ReleaseSRWLockExclusive(&queryLock);
    }
    return TRUE;
}

// Takes the drive's kept root out and closes it, if it has one (and, when
// only is given, if it is that one); true when it closed one.
bool CloseKeptRoot(DriveQuery* q, HANDLE only) {
    AcquireSRWLockExclusive(&queryLock);
    HANDLE root;
    HDEVNOTIFY notify;
    bool taken = (!only || q->rootHandle == only) && TakeRoot(q, 0, true, &root, &notify);
    ReleaseSRWLockExclusive(&queryLock);
    if (taken)
        CloseRoot(root, notify);
    return taken;
}

void CloseKeptRoots() {
    for (DriveQuery& q : driveQueries)
        CloseKeptRoot(&q, nullptr);
}

DWORD WINAPI RunDriveQueries(void* parameter) {
    DriveQuery* q = static_cast<DriveQuery*>(parameter);
    for (;;) {
        AcquireSRWLockExclusive(&queryLock);
        while (!Busy(q) || !q->woken)
            SleepConditionVariableSRW(&q->asked, &queryLock, INFINITE, 0);
        LONG request = q->request;
        bool withType = q->withType;
        ReleaseSRWLockExclusive(&queryLock);
        // Where the drive type is read from the file system (Wine asks the
        // same statfs as for the free space), it waits as long.
        bool open = false;
        if (withType) {
            UINT type = platform.GetDriveTypeA(q->root);
            AcquireSRWLockExclusive(&queryLock);
            q->type = type;
            q->typeKnown = true;
            ReleaseSRWLockExclusive(&queryLock);
            open = KeepsRoot(type);
        }
        ULONGLONG total = 0, free = 0;
        BOOL result = AskDrive(q, &total, &free);
        AcquireSRWLockExclusive(&queryLock);
        q->result = result;
        if (result) {
            q->total = total;
            q->free = free;
        }
        q->opening = open && result;
        q->done = request;
        q->woken = false;
        if (chainDrive == q - driveQueries)
            chainDrive = -1;
        DWORD next = NextToRun();
        bool heard = awaited && !Busy(awaited) && next == 0;
        ReleaseSRWLockExclusive(&queryLock);
        WakeDrives(next);
        if (heard)
            WakeConditionVariable(&answered);
        // The scan's own answer comes by path; the root is opened after it
        // is handed over, so the open and its registration, which under
        // Wine asks a system service, never hold up the scan.
        if (open && result) {
            OpenRoot(q);
            AcquireSRWLockExclusive(&queryLock);
            q->opening = false;
            ReleaseSRWLockExclusive(&queryLock);
        }
    }
}

DWORD RemainingPassWait() {
    DWORD elapsed = GetTickCount() - passStart;
    return elapsed >= DRIVE_PASS_WAIT ? 0 : DRIVE_PASS_WAIT - elapsed;
}

// Waits for the drive's answer until the pass's deadline; true when it
// came. Called with the lock held, which the wait gives up meanwhile.
bool WaitForAnswer(DriveQuery* q) {
    while (Busy(q)) {
        DWORD wait = RemainingPassWait();
        if (wait == 0)
            return false;
        if (!passSpread) {
            DWORD elapsed = GetTickCount() - passStart;
            if (elapsed >= CHAIN_WAIT) {
                SpreadPass();
                continue;
            }
            if (wait > CHAIN_WAIT - elapsed)
                wait = CHAIN_WAIT - elapsed;
        }
        awaited = q;
        SleepConditionVariableSRW(&answered, &queryLock, wait, 0);
        awaited = nullptr;
    }
    return true;
}

bool StartQueryThread(int index, DriveQuery* q) {
    DriveRoot(index, q->root);
    // Tried again at the drive's next query when it cannot be started.
    q->thread = CreateThread(nullptr, QUERY_STACK, RunDriveQueries, q, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return q->thread != nullptr;
}

// Asks the drive in the current pass, unless its answer of this pass is
// still unread or its thread is still busy (then it is not asked again).
void StartQuery(int index) {
    DriveQuery* q = &driveQueries[index];
    if (!q->thread && !StartQueryThread(index, q))
        return;
    AcquireSRWLockExclusive(&queryLock);
    bool ask = !Busy(q) && !(q->pass == passNumber && !q->read);
    if (ask) {
        q->pass = passNumber;
        q->read = false;
        q->withType = passWithTypes;
        q->typeKnown = false;
        q->woken = false;
        q->request = q->done + 1;
    }
    ReleaseSRWLockExclusive(&queryLock);
}

// Sets the pass's chain going, or the drive just asked when the chain has
// ended.
void RunAsked() {
    AcquireSRWLockExclusive(&queryLock);
    DWORD mask = NextToRun();
    ReleaseSRWLockExclusive(&queryLock);
    WakeDrives(mask);
}

// The drive's request of this pass, or null. Called with the lock held.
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
    AcquireSRWLockExclusive(&queryLock);
    // A thread stuck since an earlier pass is no link of this one.
    chainDrive = -1;
    passSpread = false;
    ReleaseSRWLockExclusive(&queryLock);
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (mask & (1u << i))
            StartQuery(i);
    RunAsked();
}

void EndDrivePass() {
    passOpen = false;
    // No request may wait unstarted for a pass that never comes: its
    // drive would count as busy for good.
    AcquireSRWLockExclusive(&queryLock);
    SpreadPass();
    ReleaseSRWLockExclusive(&queryLock);
}

bool QueryDriveType(const char* root, UINT* type) {
    int index = IndexOfRoot(root);
    if (index < 0 || !passOpen)
        return false;
    AcquireSRWLockExclusive(&queryLock);
    DriveQuery* q = AskedInThisPass(index);
    bool known = false;
    if (q && q->withType) {
        WaitForAnswer(q);
        known = q->typeKnown;
        if (known)
            *type = q->type;
    }
    ReleaseSRWLockExclusive(&queryLock);
    return known;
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
    RunAsked();
    BOOL result = FALSE;
    AcquireSRWLockExclusive(&queryLock);
    DriveQuery* q = AskedInThisPass(index);
    if (q && WaitForAnswer(q)) {
        result = q->result;
        if (result) {
            *total = q->total;
            *free = q->free;
        }
        q->read = true;
    }
    ReleaseSRWLockExclusive(&queryLock);
    if (ownPass)
        EndDrivePass();
    return result;
}

int RunningDriveQueries() {
    int running = 0;
    AcquireSRWLockShared(&queryLock);
    for (int i = 0; i < DRIVE_COUNT; ++i)
        running += driveQueries[i].thread && (Busy(&driveQueries[i]) || driveQueries[i].opening);
    ReleaseSRWLockShared(&queryLock);
    return running;
}

void KeepDriveRoots(HWND window) {
    AcquireSRWLockExclusive(&queryLock);
    keepingRoots = window != nullptr;
    rootWindow = window;
    ReleaseSRWLockExclusive(&queryLock);
}

void CloseDriveRoots() {
    KeepDriveRoots(nullptr);
    CloseKeptRoots();
}

bool CloseDriveRoot(HANDLE root) {
    if (!root)
        return false;
    for (DriveQuery& q : driveQueries)
        if (CloseKeptRoot(&q, root))
            return true;
    return false;
}

int KeptDriveRoots() {
    int kept = 0;
    AcquireSRWLockShared(&queryLock);
    for (const DriveQuery& q : driveQueries)
        kept += q.rootHandle != nullptr;
    ReleaseSRWLockShared(&queryLock);
    return kept;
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
    // A letter may name another volume now: every root is opened afresh.
    CloseKeptRoots();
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
