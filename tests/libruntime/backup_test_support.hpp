#pragma once

// What the backup-file tests share: a store of one text option, saved and read back as the
// program does it, and a writer process killed with SIGKILL at a chosen step of the write protocol.

#include "recomp/backup_files.hpp"
#include "recomp/config.hpp"

#include <functional>
#include <string>

namespace backup_test {

// Several chunks long, so the data steps leave torn files behind.
std::string long_value(char fill);

// The store "Store" (store.json) with its one string option "text".
recomp::config::Config make_config();

// The text the program would see at its next start.
std::string value_after_restart();

void save_value(const std::string& value);

struct KillPoint {
    recomp::BackupWriteStep step;
    int occurrence; // 1 = the first time the step comes up in this write
    const char* name;
};

// Forks a writer that runs `write` and stops when its write reaches `point`, where this process
// kills it. `write` calls `done` once its write is over, which ends the writer with status 0 while
// everything it set up is still alive; a writer that returns instead ends with status 1. True when
// the writer was killed at the point; otherwise it must have ended through `done`.
using Writer = std::function<void(const std::function<void()>& done)>;
bool run_killed_at(const KillPoint& point, const Writer& write);

} // namespace backup_test
