#pragma once

#include <functional>
#include <string>

// Runs a piece of code in a forked child and reports how it ended, for paths that end the process
// (exit, quick_exit, abort) where the exact output and status matter.
namespace dwg::test {

struct ChildResult {
    bool exited = false; // false: ended by a signal
    int status = -1;     // exit status, or the signal number
    std::string out;
    std::string err;
};

// An exception escaping the body ends the child with status 125 and its text on stderr.
ChildResult run_in_child(const std::function<void()>& body);

} // namespace dwg::test
