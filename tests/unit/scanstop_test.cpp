// A stopped folder scan reads no further: the worker of a dialog that the
// user closed must not walk on through a huge folder. The listing calls of
// the scan are counted through the import table, and the stop is given
// from inside one of them, so what the scan still reads after it does not
// depend on timing.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include "folders/folders.h"
#include "tests/support/folder_tree.h"
#include "tests/support/import_patch.h"
#include "tests/support/wine_drives.h"

namespace {

decltype(&GetFileInformationByHandleEx) realListByHandle;
decltype(&FindNextFileW) realFindNext;
std::atomic<int> listings{0};
int stopAt = 0;  // the listing call during which the scan is stopped
ScanJob* stopJob = nullptr;

void Counted() {
    if (++listings == stopAt && stopJob) {
        Attach(stopJob, nullptr);  // what closing the dialog does
        stopJob = nullptr;
    }
}

BOOL WINAPI CountListByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer, DWORD size) {
    BOOL ok = realListByHandle(file, kind, buffer, size);
    if (kind == FileIdBothDirectoryInfo || kind == FileIdBothDirectoryRestartInfo)
        Counted();
    return ok;
}

BOOL WINAPI CountFindNext(HANDLE find, LPWIN32_FIND_DATAW data) {
    BOOL ok = realFindNext(find, data);
    Counted();
    return ok;
}

class ScanStop : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestEnvDir().empty())
            GTEST_SKIP() << "no test environment";
        letter = FreeDriveLetter();
        ASSERT_TRUE(letter);
        root = TestEnvDir() + "/work/scanstop";
        ASSERT_EQ(RunUnixShell("rm -rf '" + root + "'; mkdir -p '" + root + "'; cd '" + root +
                               "' && seq -f f%06g 100000 | xargs touch"),
                  0);
        ASSERT_TRUE(defined = DefineDrive(letter, root, DRIVE_FIXED));
        realListByHandle = reinterpret_cast<decltype(realListByHandle)>(
            PatchImport("GetFileInformationByHandleEx", reinterpret_cast<void*>(CountListByHandle)));
        realFindNext = reinterpret_cast<decltype(realFindNext)>(
            PatchImport("FindNextFileW", reinterpret_cast<void*>(CountFindNext)));
        ASSERT_TRUE(realListByHandle && realFindNext);
    }
    void TearDown() override {
        if (realListByHandle)
            PatchImport("GetFileInformationByHandleEx", reinterpret_cast<void*>(realListByHandle));
        if (realFindNext)
            PatchImport("FindNextFileW", reinterpret_cast<void*>(realFindNext));
        stopJob = nullptr;
        if (defined)
            RemoveDrive(letter);
        if (!root.empty())
            RunUnixShell("rm -rf '" + root + "'");
    }
    // Scans the drive on a worker as the dialog does, stopping it during
    // the given listing call (0: never); the listing calls made in all.
    int ScanStoppedAt(int at) {
        char rootPath[] = "?:\\";
        rootPath[0] = letter;
        ScanJob* job = CreateScanJob(rootPath, nullptr);
        if (!job)
            return -1;
        listings = 0;
        stopAt = at;
        stopJob = at ? job : nullptr;
        HANDLE worker = CreateThread(nullptr, 0, ScanThreadProc, job, 0, nullptr);
        if (!worker) {
            ReleaseWorker(job);
            Attach(job, nullptr);
            return -1;
        }
        bool ended = WaitForSingleObject(worker, 120000) == WAIT_OBJECT_0;
        CloseHandle(worker);
        if (!at)
            Attach(job, nullptr);
        return ended ? listings.load() : -1;
    }
    char letter = 0;
    bool defined = false;
    std::string root;
};

TEST_F(ScanStop, AStoppedScanOfAHundredThousandFilesReadsNoFurther) {
    int whole = ScanStoppedAt(0);
    ASSERT_GT(whole, 10) << "the folder is listed in too few calls to see a stop";
    EXPECT_EQ(ScanStoppedAt(3), 3) << "listing calls of a scan stopped during the third (of " << whole << ")";
}

}  // namespace
