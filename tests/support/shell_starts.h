// What the shell starts for a verb: for the lifetime of the object the
// prefix's command for a class and verb (the mailto links' "open", the
// folders' "explore") is the test's recorder (tests/helpers), which logs
// how it was started, instead of the host's program.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class ShellStartRecorder {
public:
    // Installs the recorder for the class and verb and empties its log.
    ShellStartRecorder(const char* shellClass, const char* verb);
    ~ShellStartRecorder();  // puts the previous command back
    ShellStartRecorder(const ShellStartRecorder&) = delete;
    ShellStartRecorder& operator=(const ShellStartRecorder&) = delete;
    bool ok() const { return ok_; }

    struct Start {
        int show;  // the show command the recorder was started with
        std::string argument;  // UTF-8: the link, the folder's path
    };
    // Waits until no recorder runs any more (every start the shell was
    // asked for has been logged), then returns the logged starts in order;
    // false in *settled when recorders still ran at the deadline.
    std::vector<Start> Starts(DWORD timeoutMs = 20000, bool* settled = nullptr);
    void Clear();

private:
    bool ok_ = false;
    bool hadKey_ = false;
    bool hadCommand_ = false;
    std::string key_;
    std::string savedCommand_;
    std::string log_;
};
