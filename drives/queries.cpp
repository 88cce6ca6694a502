#include "drives/drives.h"
#include "app/app.h"
#include "app/platform.h"

namespace {

// A drive that does not answer (a share gone away, a disk waking up) must
// never hold up the window: each drive is asked on a thread of its own,
// and the answer is posted back to the window. A drive's thread is
// started when the drive is first asked and then waits, parked, for its
// next question; it holds nothing of the drive between two questions.
//
// Exit waits for none of them: a thread stuck in a call on a dead share
// cannot be stopped or joined, so the process ends with its query threads
// parked or inside that call, and the system takes them with it. Nothing
// they touch after the window has gone matters: a post to a destroyed
// window fails, and the slots are never freed.
struct DriveQuery {
    HANDLE thread;
    CONDITION_VARIABLE asked;
    char root[4];
    // The question, written while the thread is not busy. The thread is
    // busy while done differs from request: a thread stuck in a call stays
    // busy and is not asked again.
    LONG request;
    LONG done;
    DriveQuestion question;
    DWORD askedAt;
    HWND window;  // gets WM_DRIVE_ANSWER
    // The answer, written by the thread with done; taken: handed to the
    // table. overdue: the question has been counted as failed already.
    bool taken;
    bool overdue;
    UINT type;
    bool typeKnown;
    BOOL result;
    ULONGLONG total, free;
};

// Guards every field above but the thread handle and the root, which only
// the user-interface thread touches. A lock and condition variables wait
// and wake within the process, where an event would cost a kernel call.
SRWLOCK queryLock = SRWLOCK_INIT;
// Woken by the last answer the first showing waits for.
CONDITION_VARIABLE answered = CONDITION_VARIABLE_INIT;
// An answer message is on its way to the window, or the window is
// waiting for the answers itself: answers that come meanwhile need no
// message of their own, since the window takes every answer there is.
// A post is a call into the system; 26 drives answering at once post
// once.
bool answerPosted = false;

// One slot per drive letter, so a drive never has more than one thread
// and one question.
DriveQuery driveQueries[DRIVE_COUNT] = {};

// Called with the lock held.
bool Busy(const DriveQuery* q) {
    return q->done != q->request;
}

// Called with the lock held: whether a question is out that has not
// fallen overdue.
bool Waiting() {
    for (const DriveQuery& q : driveQueries)
        if (q.thread && Busy(&q) && !q.overdue)
            return true;
    return false;
}

DWORD WINAPI RunDriveQueries(void* parameter) {
    DriveQuery* q = static_cast<DriveQuery*>(parameter);
    for (;;) {
        AcquireSRWLockExclusive(&queryLock);
        while (!Busy(q))
            SleepConditionVariableSRW(&q->asked, &queryLock, INFINITE, 0);
        LONG request = q->request;
        bool withType = q->question != ASK_SPACE;
        ReleaseSRWLockExclusive(&queryLock);
        // Where the drive type is read from the file system, it waits as
        // long as the free space; the type is kept as soon as it is told.
        if (withType) {
            UINT type = platform.GetDriveTypeA(q->root);
            AcquireSRWLockExclusive(&queryLock);
            q->type = type;
            q->typeKnown = true;
            ReleaseSRWLockExclusive(&queryLock);
        }
        // By path: the system opens the root, asks and closes it, so no
        // handle of the drive outlives the question.
        ULARGE_INTEGER available, total, free;
        BOOL result = platform.GetDiskFreeSpaceExA(q->root, &available, &total, &free);
        AcquireSRWLockExclusive(&queryLock);
        q->result = result;
        if (result) {
            q->total = total.QuadPart;
            q->free = free.QuadPart;
        }
        q->done = request;
        HWND window = q->window;
        bool post = !answerPosted;
        answerPosted = true;
        bool last = !Waiting();
        ReleaseSRWLockExclusive(&queryLock);
        if (last)
            WakeAllConditionVariable(&answered);
        // A window gone meanwhile takes no message; the next question
        // posts again.
        if (post && !PostMessageA(window, WM_DRIVE_ANSWER, 0, 0)) {
            AcquireSRWLockExclusive(&queryLock);
            answerPosted = false;
            ReleaseSRWLockExclusive(&queryLock);
        }
    }
}

// Called with the lock held: a question of a busy drive asked at least
// DRIVE_ANSWER_WAIT ago, not yet counted as failed.
bool Overdue(const DriveQuery* q, DWORD now) {
    return q->thread && Busy(q) && !q->overdue && now - q->askedAt >= DRIVE_ANSWER_WAIT;
}

// Called with the lock held.
void FillAnswer(const DriveQuery* q, int index, bool failed, DriveAnswer* a) {
    a->index = index;
    a->question = q->question;
    a->typeKnown = q->typeKnown;
    a->type = q->type;
    a->ready = !failed && q->result == 1;
    a->total = q->total;
    a->free = q->free;
}

}  // namespace

bool AskDrive(int index, DriveQuestion question, HWND window) {
    DriveQuery* q = &driveQueries[index];
    if (!q->thread) {
        DriveRoot(index, q->root);
        // Tried again at the drive's next question when it cannot start.
        q->thread = CreateThread(nullptr, QUERY_STACK, RunDriveQueries, q, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!q->thread)
            return false;
    }
    AcquireSRWLockExclusive(&queryLock);
    bool ask = !Busy(q);
    if (ask) {
        q->question = question;
        q->typeKnown = false;
        q->askedAt = GetTickCount();
        q->window = window;
        q->taken = false;
        q->overdue = false;
        q->request = q->done + 1;
    }
    ReleaseSRWLockExclusive(&queryLock);
    if (ask)
        WakeConditionVariable(&q->asked);
    return ask;
}

int TakeDriveAnswers(DriveAnswer* answers, bool allOverdue) {
    int n = 0;
    DWORD now = GetTickCount();
    AcquireSRWLockExclusive(&queryLock);
    answerPosted = false;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        DriveQuery* q = &driveQueries[i];
        if (!q->thread || q->taken)
            continue;
        if (!Busy(q)) {
            q->taken = true;
            FillAnswer(q, i, false, &answers[n++]);
        } else if (Overdue(q, now) || (allOverdue && !q->overdue)) {
            // Counted as failed now; the answer, when it comes, is
            // handed over all the same.
            q->overdue = true;
            FillAnswer(q, i, true, &answers[n++]);
        }
    }
    ReleaseSRWLockExclusive(&queryLock);
    return n;
}

DWORD NextDriveDeadline() {
    DWORD next = INFINITE;
    DWORD now = GetTickCount();
    AcquireSRWLockShared(&queryLock);
    for (const DriveQuery& q : driveQueries) {
        if (!q.thread || !Busy(&q) || q.overdue)
            continue;
        DWORD elapsed = now - q.askedAt;
        DWORD left = elapsed >= DRIVE_ANSWER_WAIT ? 0 : DRIVE_ANSWER_WAIT - elapsed;
        next = left < next ? left : next;
    }
    ReleaseSRWLockShared(&queryLock);
    return next;
}

void WaitForDriveAnswers(DWORD budget) {
    DWORD start = GetTickCount();
    AcquireSRWLockExclusive(&queryLock);
    answerPosted = true;  // the caller takes the answers next
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (!Waiting() || elapsed >= budget)
            break;
        SleepConditionVariableSRW(&answered, &queryLock, budget - elapsed, 0);
    }
    ReleaseSRWLockExclusive(&queryLock);
}

int RunningDriveQueries() {
    int running = 0;
    AcquireSRWLockShared(&queryLock);
    for (const DriveQuery& q : driveQueries)
        running += q.thread && Busy(&q);
    ReleaseSRWLockShared(&queryLock);
    return running;
}
