// A game process is killed with SIGKILL at every step of a save write made by its save writer; the
// next start must load a complete save, old or new, never a torn one.
#include "backup_test_support.hpp"
#include "save_world.hpp"

#include <gtest/gtest.h>

namespace {

using namespace save_test;
using backup_test::KillPoint;
using backup_test::run_killed_at;
using recomp::BackupWriteStep;
using recomp::SaveType;

// Every point of a write over an existing save and backup; the data steps come once per 4 KiB
// chunk, 32 times for 128 KiB.
const KillPoint kill_points[] = {
    {BackupWriteStep::TempOpen, 1, "TempOpen"},
    {BackupWriteStep::TempSync, 1, "TempSync"},
    {BackupWriteStep::BackupOpen, 1, "BackupOpen"},
    {BackupWriteStep::BackupData, 1, "BackupData#1"},
    {BackupWriteStep::BackupData, 17, "BackupData#17"},
    {BackupWriteStep::BackupData, 32, "BackupData#32"},
    {BackupWriteStep::BackupSync, 1, "BackupSync"},
    {BackupWriteStep::DirectorySync, 1, "DirectorySync#1"},
    {BackupWriteStep::TargetOpen, 1, "TargetOpen"},
    {BackupWriteStep::TargetData, 1, "TargetData#1"},
    {BackupWriteStep::TargetData, 17, "TargetData#17"},
    {BackupWriteStep::TargetData, 32, "TargetData#32"},
    {BackupWriteStep::TargetSync, 1, "TargetSync"},
    {BackupWriteStep::DirectorySync, 2, "DirectorySync#2"},
    {BackupWriteStep::TempRemove, 1, "TempRemove"},
};

constexpr uint32_t flash_size = 0x20000;

// A game that changes its whole save, killed when its writer reaches the point.
bool run_game_killed_at(const KillPoint& point, const std::vector<uint8_t>& contents) {
    return run_killed_at(point, [&](const auto& done) {
        GuestRam ram;
        recomp::set_current_game(game_id);
        recomp::set_save_type(SaveType::Flashram);
        dazaredovir::init_saving(ram.rdram());
        recomp::save_write_ptr(contents.data(), 0, flash_size);
        // Returns only once the write is over, which it never is when the point was reached.
        recomp::state::SaveMediaPause pause{ram.rdram()};
        done();
    });
}

enum class Loaded { Old, New, Neither };

Loaded load_after_restart(const std::vector<uint8_t>& old_contents, const std::vector<uint8_t>& new_contents) {
    Loaded loaded = Loaded::Neither;
    auto result = run_save_scenario({SaveType::Flashram}, [&](GuestRam& ram) {
        recomp::state::SaveMediaPause pause{ram.rdram()};
        auto memory = pause.capture().save_memory;
        std::printf("%s\n", memory == old_contents ? "old" : memory == new_contents ? "new" : "neither");
    });
    expect_clean(result);
    if (result.out.find("old\n") != std::string::npos) {
        loaded = Loaded::Old;
    } else if (result.out.find("new\n") != std::string::npos) {
        loaded = Loaded::New;
    }
    return loaded;
}

TEST(SaveCrash, AGameKilledDuringASaveWriteLoadsTheOldOrTheNewSave) {
    const auto older = pattern(flash_size, 1);
    const auto old_contents = pattern(flash_size, 2);
    const auto new_contents = pattern(flash_size, 3);
    for (const KillPoint& point : kill_points) {
        SCOPED_TRACE(point.name);
        config_test::TempConfigFolder folder;
        write_bytes(save_path(folder), old_contents);
        write_bytes(save_path(folder).string() + ".bak", older);
        ASSERT_TRUE(run_game_killed_at(point, new_contents)) << "every point is reached";
        Loaded loaded = load_after_restart(old_contents, new_contents);
        EXPECT_NE(loaded, Loaded::Neither);
        // Once the new save is safely in place the old one may be gone, never before.
        if (point.step == BackupWriteStep::TempRemove) {
            EXPECT_EQ(loaded, Loaded::New);
        }
    }
}

// A second crash right after the first must not lose what the first one left loadable.
TEST(SaveCrash, ASecondCrashAfterATornWriteStillLoadsACompleteSave) {
    const auto old_contents = pattern(flash_size, 2);
    const auto new_contents = pattern(flash_size, 3);
    const auto newest = pattern(flash_size, 4);
    const KillPoint first_points[] = {kill_points[4], kill_points[10]};
    for (const KillPoint& first : first_points) {
        for (const KillPoint& second : kill_points) {
            SCOPED_TRACE(std::string(first.name) + " then " + second.name);
            config_test::TempConfigFolder folder;
            write_bytes(save_path(folder), old_contents);
            write_bytes(save_path(folder).string() + ".bak", pattern(flash_size, 1));
            ASSERT_TRUE(run_game_killed_at(first, new_contents));
            Loaded after_first = load_after_restart(old_contents, new_contents);
            ASSERT_NE(after_first, Loaded::Neither);
            const auto& readable = after_first == Loaded::Old ? old_contents : new_contents;
            // After a torn main file the backup is kept as it is, so some points never come up.
            run_game_killed_at(second, newest);
            EXPECT_NE(load_after_restart(readable, newest), Loaded::Neither);
        }
    }
}

} // namespace
