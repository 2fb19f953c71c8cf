#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

// What the process runners share: captured output in unnamed temporary files, and a wait for the
// child that ends on every error instead of spinning.
namespace dwg::test::detail {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using CapturedFile = std::unique_ptr<FILE, FileCloser>;

// An unnamed temporary file; throws naming `what` when none can be made.
CapturedFile captured_file(const std::string& what);

// Everything written to `file` from its start; throws on a read error.
std::string read_back(FILE* file);

// The wait status of the child `pid`, retrying only on EINTR; any other failure (ECHILD: someone
// else reaped it) throws rather than looping.
int wait_for_child(pid_t pid, const std::string& what);

// Called first in a forked child: the child is killed when the process that forked it ends, so a
// test killed by its timeout leaves no program or X server running behind it. `parent` is the
// forking process's id, read before the fork (it may already be gone when the child starts).
// Async-signal-safe.
void die_with_parent(pid_t parent);

} // namespace dwg::test::detail
