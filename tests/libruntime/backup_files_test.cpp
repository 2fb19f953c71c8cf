#include "backup_test_support.hpp"
#include "config_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using backup_test::long_value;
using backup_test::make_config;
using backup_test::save_value;
using backup_test::value_after_restart;
using config_test::read_file;
using config_test::TempConfigFolder;
using config_test::write_file;
using recomp::BackupWriteStep;
using recomp::config::Config;
using recomp::config::ConfigValueVariant;

// Installs a write hook for one scope.
class HookScope {
public:
    explicit HookScope(recomp::BackupWriteHook hook) { recomp::set_backup_write_hook(std::move(hook)); }
    ~HookScope() { recomp::set_backup_write_hook({}); }
};

const char* step_name(BackupWriteStep step) {
    switch (step) {
    case BackupWriteStep::TempOpen: return "TempOpen";
    case BackupWriteStep::TempSync: return "TempSync";
    case BackupWriteStep::BackupOpen: return "BackupOpen";
    case BackupWriteStep::BackupData: return "BackupData";
    case BackupWriteStep::BackupSync: return "BackupSync";
    case BackupWriteStep::TargetOpen: return "TargetOpen";
    case BackupWriteStep::TargetData: return "TargetData";
    case BackupWriteStep::TargetSync: return "TargetSync";
    case BackupWriteStep::DirectorySync: return "DirectorySync";
    case BackupWriteStep::TempRemove: return "TempRemove";
    case BackupWriteStep::Restore: return "Restore";
    }
    return "?";
}

TEST(BackupFiles, CommitWithoutAPreviousFileAndReadFallback) {
    TempConfigFolder folder;
    const auto path = folder.file("data.bin");
    {
        std::ofstream out = recomp::open_output_file_with_backup(path, std::ios::binary);
        ASSERT_TRUE(out.good());
        out << "first";
    }
    ASSERT_TRUE(recomp::finalize_output_file_with_backup(path));
    EXPECT_EQ(read_file(path), "first");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".temp"));

    write_file(path.string() + ".temp", "stale and longer");
    {
        std::ofstream out = recomp::open_output_file_with_backup(path, std::ios::binary);
        out << "second";
    }
    ASSERT_TRUE(recomp::finalize_output_file_with_backup(path));
    EXPECT_EQ(read_file(path), "second") << "an old temporary file is truncated";
    EXPECT_EQ(read_file(path.string() + ".bak"), "first");

    auto read_stream = [](std::ifstream stream) {
        std::string text;
        std::getline(stream, text);
        return text;
    };
    EXPECT_EQ(read_stream(recomp::open_input_file_with_backup(path, std::ios::binary)), "second");
    EXPECT_EQ(read_stream(recomp::open_input_backup_file(path, std::ios::binary)), "first");
    std::filesystem::remove(path);
    EXPECT_EQ(read_stream(recomp::open_input_file_with_backup(path, std::ios::binary)), "first");
    std::filesystem::remove(path.string() + ".bak");
    EXPECT_FALSE(recomp::open_input_file_with_backup(path, std::ios::binary).good());
}

struct FailureCase {
    BackupWriteStep step;
    bool once;              // fail only the first time the step comes up
    std::optional<BackupWriteStep> also; // a second step that always fails
    bool expect_committed;  // the step's failure is harmless
    bool expect_same_bytes; // the file holds exactly its previous bytes afterwards
};

TEST(BackupFiles, AFailedWriteKeepsTheUsersFile) {
    const FailureCase cases[] = {
        {BackupWriteStep::TempOpen, false, {}, false, true},
        {BackupWriteStep::TempSync, false, {}, false, true},
        {BackupWriteStep::BackupOpen, false, {}, false, true},
        {BackupWriteStep::BackupData, false, {}, false, true},
        {BackupWriteStep::BackupSync, false, {}, false, true},
        {BackupWriteStep::DirectorySync, false, {}, false, true},
        {BackupWriteStep::TargetOpen, false, {}, false, true}, // an unwritable target
        {BackupWriteStep::TargetData, true, {}, false, true},  // a write error, then the restore works
        {BackupWriteStep::TargetSync, true, {}, false, true},
        {BackupWriteStep::TargetData, false, {}, false, false}, // the restore fails too: torn file, backup read
        {BackupWriteStep::TargetData, true, BackupWriteStep::Restore, false, false},
        {BackupWriteStep::TempRemove, false, {}, true, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(std::string(step_name(c.step)) + (c.once ? " once" : " always") +
                     (c.also ? std::string(" and ") + step_name(*c.also) : ""));
        TempConfigFolder folder;
        save_value(long_value('a'));
        save_value(long_value('b'));
        const std::string before = read_file(folder.file("store.json"));

        Config config = make_config();
        ASSERT_TRUE(config.load_config());
        int save_callbacks = 0;
        config.set_save_callback([&] { ++save_callbacks; });
        config.set_option_value("text", long_value('c'));
        int failures = 0;
        bool committed;
        {
            HookScope hook{[&](BackupWriteStep step, const std::filesystem::path&) {
                if (step == c.step && (!c.once || failures == 0)) {
                    ++failures;
                    return false;
                }
                return !(c.also && step == *c.also);
            }};
            committed = config.save_config();
        }
        EXPECT_GT(failures, 0) << "the step was reached";
        EXPECT_EQ(committed, c.expect_committed);
        EXPECT_EQ(save_callbacks, 1);
        if (c.expect_same_bytes) {
            EXPECT_EQ(read_file(folder.file("store.json")), before);
        }
        EXPECT_EQ(value_after_restart(), c.expect_committed ? long_value('c') : long_value('b'));
    }
}

TEST(BackupFiles, ATornFileNeverReplacesTheGoodBackup) {
    TempConfigFolder folder;
    save_value("old");
    save_value("good");
    // What a commit that died while copying over the file leaves behind.
    const std::string good = read_file(folder.file("store.json"));
    write_file(folder.file("store.json.bak"), good);
    write_file(folder.file("store.json"), good.substr(0, good.size() / 2));
    EXPECT_EQ(value_after_restart(), "good") << "read from the backup";

    save_value("next");
    EXPECT_EQ(read_file(folder.file("store.json.bak")), good);
    EXPECT_EQ(value_after_restart(), "next");
    save_value("after");
    EXPECT_EQ(nlohmann::json::parse(read_file(folder.file("store.json.bak")))["text"], "next");
}

} // namespace
