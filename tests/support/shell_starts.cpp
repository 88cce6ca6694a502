/*
 * Replaces a shell verb's command in the registry with a recorder program and reads back what that
 * program logged. The constructor remembers what was there before it writes its own command, and
 * the destructor uses those notes to restore or remove it. Starts connects the two sides: it waits
 * for recorder processes to end, then parses the log, and both Clear and the destructor call it
 * before they delete that file.
 */
#include "tests/support/shell_starts.h"
#include "tests/support/velmorant_process.h"
#include <sstream>

#ifndef START_RECORDER_EXE
#define START_RECORDER_EXE "velmorant_start_recorder.exe"
#endif

namespace {

// Classes live under HKLM in a Wine prefix: its shell does not look at
// the per-user classes.
const char CLASSES_KEY[] = "Software\\Classes\\";

std::string ExeName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ShellStartRecorder::ShellStartRecorder(const char* shellClass, const char* verb) {
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    // Class, verb and process id keep the logs of different recorders and of parallel test
    // processes apart.
    log_ = std::string(temp) + "velmorant_" + shellClass + "_" + verb + "_" + std::to_string(GetCurrentProcessId()) +
           ".log";
    DeleteFileA(log_.c_str());
    key_ = std::string(CLASSES_KEY) + shellClass + "\\shell\\" + verb;
    HKEY verbKey;
    // This must be checked before RegCreateKeyExA below, which also creates missing parent keys
    // and would make the verb seem to have existed already.
    hadKey_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ, &verbKey) == ERROR_SUCCESS;
    if (hadKey_)
        RegCloseKey(verbKey);
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (key_ + "\\command").c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    char saved[1024] = "";
    // One byte is held back so that saved still ends in a zero when the stored string has none.
    DWORD size = sizeof saved - 1, type = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(saved), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        hadCommand_ = true;
        savedCommand_ = saved;
    }
    // The quotes keep paths with spaces together as one argument; the shell puts the link or
    // folder in place of %1.
    std::string command = "\"" + BuiltExePath(START_RECORDER_EXE) + "\" \"" + log_ + "\" \"%1\"";
    ok_ = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         DWORD(command.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
}

ShellStartRecorder::~ShellStartRecorder() {
    // Gives running recorders up to five seconds to finish, since one that writes later could
    // bring the log back after its deletion.
    Starts(5000);
    HKEY key;
    if (!hadKey_) {
        // A verb the prefix did not have goes again with its keys.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (key_ + "\\command").c_str());
        // The command subkey has to go first, because RegDeleteKeyA refuses a key that still has
        // subkeys.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str());
    } else if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (key_ + "\\command").c_str(), 0, KEY_WRITE, &key) ==
               ERROR_SUCCESS) {
        if (hadCommand_)
            RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(savedCommand_.c_str()),
                           DWORD(savedCommand_.size() + 1));
        else
            RegDeleteValueA(key, nullptr);
        RegCloseKey(key);
    }
    DeleteFileA(log_.c_str());
}

void ShellStartRecorder::Clear() {
    Starts(5000);
    DeleteFileA(log_.c_str());
}

std::vector<ShellStartRecorder::Start> ShellStartRecorder::Starts(DWORD timeoutMs, bool* settled) {
    std::string name = ExeName(BuiltExePath(START_RECORDER_EXE));
    DWORD start = GetTickCount();
    bool idle;
    // The processes are counted before the time is checked, so even a timeout of 0 yields a real
    // answer for settled.
    while (!(idle = RunningProcesses(name.c_str()) == 0) && GetTickCount() - start < timeoutMs)
        Sleep(20);
    if (settled)
        *settled = idle;
    std::vector<Start> starts;
    HANDLE file = CreateFileA(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // No log means that nothing has been recorded, and the list is empty.
    if (file == INVALID_HANDLE_VALUE)
        return starts;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        // The split is at the first tab, so later tabs stay in the argument: "1", a tab and "C:\x"
        // give show 1 and argument "C:\x". Lines without a tab are skipped.
        starts.push_back({atoi(line.substr(0, tab).c_str()), line.substr(tab + 1)});
    }
    return starts;
}
