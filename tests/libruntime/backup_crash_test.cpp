// A writer process is killed with SIGKILL at every step of the write protocol; what the next start
// reads through the normal load path must be the old or the new content, never neither.
#include "config_test_support.hpp"

#include "recomp/backup_files.hpp"
#include "recomp/config.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using recomp::BackupWriteStep;
using recomp::config::Config;

struct KillPoint {
    BackupWriteStep step;
    int occurrence; // 1 = the first time the step comes up in this write
    const char* name;
};

// Every point of a commit over an existing file with an existing backup, in order.
const KillPoint kill_points[] = {
    {BackupWriteStep::TempOpen, 1, "TempOpen"},
    {BackupWriteStep::TempSync, 1, "TempSync"},
    {BackupWriteStep::BackupOpen, 1, "BackupOpen"},
    {BackupWriteStep::BackupData, 1, "BackupData#1"},
    {BackupWriteStep::BackupData, 2, "BackupData#2"},
    {BackupWriteStep::BackupSync, 1, "BackupSync"},
    {BackupWriteStep::DirectorySync, 1, "DirectorySync#1"},
    {BackupWriteStep::TargetOpen, 1, "TargetOpen"},
    {BackupWriteStep::TargetData, 1, "TargetData#1"},
    {BackupWriteStep::TargetData, 2, "TargetData#2"},
    {BackupWriteStep::TargetSync, 1, "TargetSync"},
    {BackupWriteStep::DirectorySync, 2, "DirectorySync#2"},
    {BackupWriteStep::TempRemove, 1, "TempRemove"},
};

// Several chunks long, so the data steps leave torn files behind.
std::string content(char fill) {
    return std::string(10000, fill);
}

Config make_config() {
    Config config{"Store", "store"};
    config.add_string_option("text", "Text", "", "default");
    return config;
}

std::string value_after_restart() {
    Config config = make_config();
    EXPECT_TRUE(config.load_config());
    return std::get<std::string>(config.get_option_value("text"));
}

void save_value(const std::string& value) {
    Config config = make_config();
    config.set_option_value("text", value);
    ASSERT_TRUE(config.save_config());
}

enum class WriterEnd { Killed, Finished };

// Forks a writer that saves `value` and stops at the kill point, where this process kills it.
WriterEnd run_writer_killed_at(const KillPoint& point, const std::string& value) {
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "pipe failed";
        return WriterEnd::Finished;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int seen = 0;
        recomp::set_backup_write_hook([&](BackupWriteStep step, const std::filesystem::path&) {
            if (step == point.step && ++seen == point.occurrence) {
                char byte = 'k';
                (void)!write(ready[1], &byte, 1);
                for (;;) {
                    pause();
                }
            }
            return true;
        });
        Config config = make_config();
        config.set_option_value("text", value);
        bool committed = config.save_config();
        _exit(committed ? 0 : 1);
    }
    close(ready[1]);
    char byte = 0;
    ssize_t got;
    do {
        got = read(ready[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    close(ready[0]);
    if (got == 1) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == 1) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        return WriterEnd::Killed;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unkilled writer committed";
    return WriterEnd::Finished;
}

TEST(BackupCrash, KilledWriterLeavesOldOrNewContent) {
    for (const KillPoint& point : kill_points) {
        SCOPED_TRACE(point.name);
        config_test::TempConfigFolder folder;
        save_value(content('a'));
        save_value(content('b'));
        ASSERT_EQ(run_writer_killed_at(point, content('c')), WriterEnd::Killed) << "every point is reached";
        std::string seen = value_after_restart();
        EXPECT_TRUE(seen == content('b') || seen == content('c')) << "read " << seen.substr(0, 16);
    }
}

// A second crash right after the first must not lose what the first one left readable (a torn file
// must never replace the backup that holds the last good content).
TEST(BackupCrash, SecondKilledWriterAfterAFirstOne) {
    // The first kills that leave a torn file or a stale temporary file behind.
    const KillPoint first_points[] = {kill_points[3], kill_points[8], kill_points[9], kill_points[12]};
    for (const KillPoint& first : first_points) {
        for (const KillPoint& second : kill_points) {
            SCOPED_TRACE(std::string(first.name) + " then " + second.name);
            config_test::TempConfigFolder folder;
            save_value(content('a'));
            save_value(content('b'));
            ASSERT_EQ(run_writer_killed_at(first, content('c')), WriterEnd::Killed);
            // What is readable now; loading something readable writes nothing.
            Config probe = make_config();
            ASSERT_TRUE(probe.load_config());
            const std::string readable = std::get<std::string>(probe.get_option_value("text"));
            ASSERT_TRUE(readable == content('b') || readable == content('c'));

            run_writer_killed_at(second, content('d'));
            std::string seen = value_after_restart();
            EXPECT_TRUE(seen == readable || seen == content('d')) << "read " << seen.substr(0, 16);
        }
    }
}

} // namespace
