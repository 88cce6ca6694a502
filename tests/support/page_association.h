// What the shell does with pages (.html) in the test prefix, set for the
// lifetime of an object and put back afterwards.
#pragma once
#include <windows.h>
#include <string>

// Pages are "opened" by copying them to a marker file, which shows what
// the shell was asked to open (the test prefix has no program for pages).
class PageAssociation {
public:
    explicit PageAssociation(const std::string& marker);
    ~PageAssociation();
    PageAssociation(const PageAssociation&) = delete;
    PageAssociation& operator=(const PageAssociation&) = delete;
    bool ok() const { return ok_; }
private:
    bool ok_;
};

// Pages name a file type that no program opens.
class NoProgramForPages {
public:
    NoProgramForPages();
    ~NoProgramForPages();
    NoProgramForPages(const NoProgramForPages&) = delete;
    NoProgramForPages& operator=(const NoProgramForPages&) = delete;
    bool ok() const { return ok_; }
private:
    bool had_ = false, ok_ = false;
    std::string before_;
};
