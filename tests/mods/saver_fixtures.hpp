#pragma once

// What the saver's tests observe it through: a clock that moves only when the test says, and the
// files that the temp-and-backup protocol starts to write.

#include "recomp/backup_files.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace mods_test {

// The bytes Python's json.dumps(indent=4, sort_keys=True, ensure_ascii=False) gives `document`: the
// reference for every JSON file the mod system writes. The script sits beside the syntax verdicts.
inline std::string python_dumps(const nlohmann::json& document) {
    const std::string script = (std::filesystem::path(JSON_VERDICTS_SCRIPT).parent_path() / "json_dumps.py").string();
    auto result = dwg::test::run_program({DWG_PYTHON3, script}, document.dump());
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return result.out;
}

// Stands still until advanced. The saver still sleeps for real between looks at it, at most one
// period at a time, so tests use a short period.
class ManualClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    recomp::mods::SaverTiming timing(std::chrono::steady_clock::duration period) {
        return recomp::mods::SaverTiming{period, [this] { return now(); }};
    }

    time_point now() {
        std::lock_guard lock{mutex_};
        ++reads_;
        changed_.notify_all();
        return time_;
    }

    void advance(std::chrono::steady_clock::duration step) {
        std::lock_guard lock{mutex_};
        time_ += step;
        reads_ = 0;
    }

    // Starts counting reads afresh without moving the clock.
    void mark() {
        std::lock_guard lock{mutex_};
        reads_ = 0;
    }

    // True once the clock has been read `count` times since the last advance or mark. The saver reads it
    // only while it gathers requests, so a third read without a new request means that its first
    // two looks at the advanced time found the deadline still ahead.
    bool wait_for_reads(int count) {
        std::unique_lock lock{mutex_};
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reads_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    time_point time_{};  // guarded by mutex_
    int reads_ = 0;      // guarded by mutex_
};

// Records, in order, the file name of every temporary file the backup protocol opens: one entry per
// file written. Installed for the recorder's lifetime.
class WriteRecorder {
public:
    WriteRecorder() {
        recomp::set_backup_write_hook([this](recomp::BackupWriteStep step, const std::filesystem::path& file) {
            if (step == recomp::BackupWriteStep::TempOpen) {
                std::lock_guard lock{mutex_};
                std::string name = file.filename().string();
                names_.push_back(name.substr(0, name.size() - std::string(".temp").size()));
                changed_.notify_all();
            }
            return true;
        });
    }
    ~WriteRecorder() { recomp::set_backup_write_hook({}); }
    WriteRecorder(const WriteRecorder&) = delete;
    WriteRecorder& operator=(const WriteRecorder&) = delete;

    std::vector<std::string> names() {
        std::lock_guard lock{mutex_};
        return names_;
    }

    size_t count(const std::string& name) {
        std::lock_guard lock{mutex_};
        return static_cast<size_t>(std::count(names_.begin(), names_.end(), name));
    }

    // True once `name` has been written; false after a long bound (a saver that never writes).
    bool wait_for(const std::string& name) {
        std::unique_lock lock{mutex_};
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(names_.begin(), names_.end(), name) != names_.end();
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_; // guarded by mutex_
};

} // namespace mods_test
