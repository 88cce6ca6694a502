// Mail links as the shell opens them: for the lifetime of the object the
// prefix's mailto handler is the test's recorder (tests/helpers), which
// logs how it was started, instead of the host's mail program.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class MailLinkRecorder {
public:
    MailLinkRecorder();   // installs the recorder and empties its log
    ~MailLinkRecorder();  // puts the previous handler back
    MailLinkRecorder(const MailLinkRecorder&) = delete;
    MailLinkRecorder& operator=(const MailLinkRecorder&) = delete;
    bool ok() const { return ok_; }

    struct Mail {
        int show;  // the show command the recorder was started with
        std::string link;
    };
    // Waits until no recorder runs any more (every mail the shell was asked
    // for has been logged), then returns the logged mails in order; false
    // in *settled when recorders still ran at the deadline.
    std::vector<Mail> Mails(DWORD timeoutMs = 20000, bool* settled = nullptr);
    void Clear();

private:
    bool ok_ = false;
    bool hadCommand_ = false;
    std::string savedCommand_;
    std::string log_;
};
