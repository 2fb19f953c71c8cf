// A writer process is killed with SIGKILL at every step of the write protocol; what the next start
// reads through the normal load path must be the old or the new content, never neither.
#include "backup_test_support.hpp"
#include "config_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace backup_test;
using recomp::BackupWriteStep;
using recomp::config::Config;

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

// A writer that saves `value`, killed at the point.
bool run_writer_killed_at(const KillPoint& point, const std::string& value) {
    return run_killed_at(point, [&](const auto& done) {
        Config config = make_config();
        config.set_option_value("text", value);
        if (config.save_config()) {
            done();
        }
    });
}

TEST(BackupCrash, KilledWriterLeavesOldOrNewContent) {
    for (const KillPoint& point : kill_points) {
        SCOPED_TRACE(point.name);
        config_test::TempConfigFolder folder;
        save_value(long_value('a'));
        save_value(long_value('b'));
        ASSERT_TRUE(run_writer_killed_at(point, long_value('c'))) << "every point is reached";
        std::string seen = value_after_restart();
        EXPECT_TRUE(seen == long_value('b') || seen == long_value('c')) << "read " << seen.substr(0, 16);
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
            save_value(long_value('a'));
            save_value(long_value('b'));
            ASSERT_TRUE(run_writer_killed_at(first, long_value('c')));
            // What is readable now; loading something readable writes nothing.
            Config probe = make_config();
            ASSERT_TRUE(probe.load_config());
            const std::string readable = std::get<std::string>(probe.get_option_value("text"));
            ASSERT_TRUE(readable == long_value('b') || readable == long_value('c'));

            run_writer_killed_at(second, long_value('d'));
            std::string seen = value_after_restart();
            EXPECT_TRUE(seen == readable || seen == long_value('d')) << "read " << seen.substr(0, 16);
        }
    }
}

} // namespace
