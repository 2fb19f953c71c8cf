// The save buffer, the save file and the save writer, each scenario with the real writer thread in a
// child process. Write counts come from the backup protocol's step hook; waits are on finished writes
// or on a save-media pause (which returns only once the writer has written everything pending).
#include "save_world.hpp"

#include "recomp/flash.h"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "recomp/pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

using namespace save_test;
using recomp::SaveType;
using recomp::state::SaveMediaPause;
using recomp::state::SaveMediaState;

constexpr const char* write_failure_text =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

template <typename Exception, typename Body>
void expect_throw_with(Body body, const std::string& message) {
    try {
        body();
        ADD_FAILURE() << "no exception; expected \"" << message << "\"";
    } catch (const Exception& error) {
        EXPECT_EQ(error.what(), message);
    }
}

std::vector<uint8_t> captured_memory(GuestRam& ram) {
    SaveMediaPause pause{ram.rdram()};
    return pause.capture().save_memory;
}

std::vector<uint8_t> with_bytes(std::vector<uint8_t> bytes, size_t offset, const std::vector<uint8_t>& part) {
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

TEST(SaveMedia, BufferSizeFollowsTheSaveType) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},      {1, 0x200},     {2, 0x800}, {3, 0x8000},
                                                   {4, 0x20000}, {5, 0x20000}, {6, 0},     {0xFFFFFFFF, 0}};
    for (auto [type, size] : cases) {
        EXPECT_EQ(recomp::get_save_size(static_cast<SaveType>(type)), size) << type;
    }
}

TEST(SaveMedia, AMissingFileReadsAsZerosAndNothingIsWrittenUntilTheGameWrites) {
    for (SaveType type : {SaveType::None, SaveType::Eep4k, SaveType::Eep16k, SaveType::Sram, SaveType::Flashram,
                          SaveType::AllowAll}) {
        SCOPED_TRACE(static_cast<int>(type));
        config_test::TempConfigFolder folder;
        expect_clean(run_save_scenario({type}, [&](GuestRam& ram) {
            EXPECT_EQ(dazaredovir::get_save_file_path(), save_path(folder));
            EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "saves")) << "created at start";
            EXPECT_EQ(captured_memory(ram), std::vector<uint8_t>(recomp::get_save_size(type), 0));
        }));
        EXPECT_FALSE(std::filesystem::exists(save_path(folder)));
    }
}

TEST(SaveMedia, TheFileOrACompleteBackupIsRead) {
    constexpr size_t size = 0x8000;
    const auto a = pattern(size, 1);
    const auto b = pattern(size, 2);
    auto prefix = [](const std::vector<uint8_t>& bytes, size_t count) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    };
    auto zero_padded = [&](const std::vector<uint8_t>& bytes) {
        auto padded = bytes;
        padded.resize(size, 0);
        return padded;
    };
    auto longer = a;
    longer.insert(longer.end(), 100, 0x33);
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> file;
        std::optional<std::vector<uint8_t>> backup;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"file and backup", a, b, a},
        {"longer file", longer, std::nullopt, a},
        {"no file", std::nullopt, b, b},
        {"torn file, complete backup", prefix(a, 100), b, b},
        {"empty file, complete backup", std::vector<uint8_t>{}, b, b},
        {"torn file, no backup", prefix(a, 100), std::nullopt, zero_padded(prefix(a, 100))},
        {"torn file, torn backup", prefix(a, 100), prefix(b, 50), zero_padded(prefix(a, 100))},
        {"no file, torn backup", std::nullopt, prefix(b, 50), zero_padded(prefix(b, 50))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_test::TempConfigFolder folder;
        const auto path = save_path(folder);
        if (c.file) {
            write_bytes(path, *c.file);
        }
        if (c.backup) {
            write_bytes(path.string() + ".bak", *c.backup);
        }
        expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
            EXPECT_TRUE(captured_memory(ram) == c.expected);
        }));
        if (c.file) {
            EXPECT_TRUE(read_bytes(path) == *c.file) << "reading never writes";
        }
    }
}

TEST(SaveWriter, OneWriteIsWrittenOnceWithoutBeingAsked) {
    config_test::TempConfigFolder folder;
    expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
        WriteWatch watch;
        const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55};
        for (uint32_t k = 0; k < bytes.size(); k++) {
            ram.byte(0x80100001u + k) = bytes[k];
        }
        recomp::save_write(ram.rdram(), static_cast<int32_t>(0x80100001u), 0x10, 5);
        watch.wait_for_commit();
        SaveMediaPause fence{ram.rdram()}; // writes anything still pending
        EXPECT_EQ(watch.attempts(), 1);
        EXPECT_TRUE(read_bytes(save_path(folder)) == with_bytes(std::vector<uint8_t>(0x8000), 0x10, bytes));
    }));
}

// Changes made while the writer is parked wait as signals; released, the writer takes at most 129
// per cycle and writes once per cycle.
TEST(SaveWriter, ABurstIsWrittenOncePer129Changes) {
    config_test::TempConfigFolder folder;
    expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
        WriteWatch watch;
        const std::pair<int, int> cases[] = {{1, 1}, {128, 1}, {129, 1}, {130, 2}, {200, 2}, {258, 2}, {259, 3}};
        auto expected = std::vector<uint8_t>(0x8000);
        for (auto [changes, writes] : cases) {
            SCOPED_TRACE(changes);
            const int before = watch.attempts();
            {
                SaveMediaPause parked{ram.rdram()};
                for (int k = 0; k < changes; k++) {
                    uint8_t value = static_cast<uint8_t>(changes + k);
                    recomp::save_write_ptr(&value, static_cast<uint32_t>(k), 1);
                    expected[static_cast<size_t>(k)] = value;
                }
            }
            for (int k = 0; k < writes; k++) {
                watch.wait_for_commit();
            }
            SaveMediaPause fence{ram.rdram()};
            EXPECT_EQ(watch.attempts() - before, writes);
            EXPECT_TRUE(read_bytes(save_path(folder)) == expected);
        }
    }));
}

TEST(SaveWriter, SwitchingTheFileWritesPendingChangesToTheOldFileFirst) {
    config_test::TempConfigFolder folder;
    const auto other = pattern(0x8000, 5);
    const auto other_path = folder.path() / "saves" / "slot2" / "other.bin";
    write_bytes(other_path, other);
    const auto short_path = folder.path() / "saves" / "short.bin";
    write_bytes(short_path, std::vector<uint8_t>(16, 0x77));
    expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
        WriteWatch watch;
        const auto old_contents = pattern(0x8000, 9);
        recomp::save_write_ptr(old_contents.data(), 0, 0x8000);
        dazaredovir::change_save_file(u8"slot2", u8"other");
        EXPECT_TRUE(read_bytes(save_path(folder)) == old_contents) << "the old file got the pending change";
        EXPECT_EQ(dazaredovir::get_save_file_path(), other_path);
        EXPECT_TRUE(captured_memory(ram) == other);

        const uint8_t change = 0xC3;
        recomp::save_write_ptr(&change, 0x20, 1);
        SaveMediaPause{ram.rdram()};
        EXPECT_TRUE(read_bytes(other_path) == with_bytes(other, 0x20, {change}));
        EXPECT_TRUE(read_bytes(save_path(folder)) == old_contents) << "the old file is left alone";

        // A shorter file is never completed with the previous save's bytes.
        dazaredovir::change_save_file(u8"", u8"short");
        EXPECT_TRUE(captured_memory(ram) == with_bytes(std::vector<uint8_t>(0x8000), 0, std::vector<uint8_t>(16, 0x77)));
    }));
}

TEST(SaveWriter, SaveFileNamesMustBePlainComponents) {
    config_test::TempConfigFolder folder;
    struct Case {
        std::u8string subfolder;
        std::u8string name;
        std::string message;
    };
    const Case cases[] = {
        {u8"", u8"", "Save file name \"\" is not a single file name"},
        {u8"", u8".", "Save file name \".\" is not a single file name"},
        {u8"", u8"..", "Save file name \"..\" is not a single file name"},
        {u8"", u8"a/b", "Save file name \"a/b\" is not a single file name"},
        {u8"", u8"/etc/x", "Save file name \"/etc/x\" is not a single file name"},
        {u8"", u8"a\\b", "Save file name \"a\\b\" is not a single file name"},
        {u8"", std::u8string(u8"a\0b", 3), "Save file name \"a\\x00b\" is not a single file name"},
        {u8"..", u8"x", "Save file subfolder \"..\" is not a single folder name"},
        {u8".", u8"x", "Save file subfolder \".\" is not a single folder name"},
        {u8"a/b", u8"x", "Save file subfolder \"a/b\" is not a single folder name"},
        {u8"/tmp", u8"x", "Save file subfolder \"/tmp\" is not a single folder name"},
    };
    expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
        WriteWatch watch;
        const uint8_t change = 1;
        recomp::save_write_ptr(&change, 0, 1); // pending: a refused switch must not write it anywhere
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message);
            expect_throw_with<std::invalid_argument>([&] { dazaredovir::change_save_file(c.subfolder, c.name); },
                                                     c.message);
            EXPECT_EQ(dazaredovir::get_save_file_path(), save_path(folder));
        }
        SaveMediaPause fence{ram.rdram()};
        EXPECT_EQ(watch.attempts(), 1);
    }));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    const std::vector<std::filesystem::path> expected = {folder.path() / "mod_config", folder.path() / "saves",
                                                         save_path(folder)};
    EXPECT_EQ(files, expected);
}

TEST(SaveWriter, AFailedWriteIsReportedKeptAndRetriedOnTheNextChange) {
    config_test::TempConfigFolder folder;
    const auto before = pattern(0x8000, 3);
    write_bytes(save_path(folder), before);
    expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
        record_message_boxes();
        WriteWatch watch;
        watch.set_failing(true);
        const uint8_t first = 0xA1;
        recomp::save_write_ptr(&first, 0, 1);
        // The pause waits for the writer's verdict on everything pending.
        expect_throw_with<std::logic_error>([&] { SaveMediaPause{ram.rdram()}; },
                                            "Cannot checkpoint after an unsuccessful normal save write");
        EXPECT_EQ(watch.attempts(), 1);
        EXPECT_EQ(message_boxes(), std::vector<std::string>{write_failure_text});
        EXPECT_TRUE(read_bytes(save_path(folder)) == before);
        recomp::save_read(ram.rdram(), static_cast<int32_t>(0x80100000u), 0, 1);
        EXPECT_EQ(ram.byte(0x80100000u), first) << "the buffer keeps the change";

        watch.set_failing(false);
        const uint8_t second = 0xB2;
        recomp::save_write_ptr(&second, 0x100, 1);
        watch.wait_for_commit();
        SaveMediaPause fence{ram.rdram()};
        EXPECT_EQ(watch.attempts(), 2);
        EXPECT_TRUE(read_bytes(save_path(folder)) == with_bytes(with_bytes(before, 0, {first}), 0x100, {second}));
        EXPECT_EQ(message_boxes().size(), 1u);
    }));
}

TEST(SaveWriter, ChangesMadeJustBeforeQuittingAreWritten) {
    struct Case {
        const char* name;
        bool fail_first;
    };
    for (const Case& c : {Case{"pending change", false}, Case{"last write had failed", true}}) {
        SCOPED_TRACE(c.name);
        config_test::TempConfigFolder folder;
        const auto contents = pattern(0x8000, 4);
        expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
            WriteWatch watch;
            if (c.fail_first) {
                watch.set_failing(true);
                recomp::save_write_ptr(contents.data(), 0, 0x8000);
                EXPECT_THROW(SaveMediaPause{ram.rdram()}, std::logic_error);
                watch.set_failing(false);
            } else {
                recomp::save_write_ptr(contents.data(), 0, 0x8000);
            }
            // The scenario quits and joins the writer right after this.
        }));
        EXPECT_TRUE(std::filesystem::exists(save_path(folder)) && read_bytes(save_path(folder)) == contents);
    }
}

TEST(SaveMediaPause, RefusesASecondOperationAndAStoppedWriter) {
    config_test::TempConfigFolder folder;
    expect_clean(run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
        {
            SaveMediaPause first{ram.rdram()};
            expect_throw_with<std::logic_error>([&] { SaveMediaPause{ram.rdram()}; },
                                                "Save-media operation already active");
        }
        SaveMediaPause{ram.rdram()}; // the first one let go
        dazaredovir::quit();
        expect_throw_with<std::logic_error>([&] { SaveMediaPause{ram.rdram()}; }, "Save-media writer is not running");
    }));
    // A writer that was never started.
    auto never = dwg::test::run_in_child([] {
        GuestRam ram;
        try {
            SaveMediaPause pause{ram.rdram()};
        } catch (const std::logic_error& error) {
            std::printf("%s\n", error.what());
        }
    });
    EXPECT_EQ(never.out, "Save-media writer is not running\n");
}

// The PI handles as the game leaves them, plus a write buffer loaded through the flash entry point.
void set_up_handles_and_write_buffer(GuestRam& ram, uint8_t seed) {
    recomp_context ctx{};
    osCartRomInit_recomp(ram.rdram(), &ctx);
    osDriveRomInit_recomp(ram.rdram(), &ctx);
    ram.byte(0x80800000u + 5) = seed; // latency: any value is kept as it is
    for (uint32_t k = 0; k < 128; k++) {
        ram.byte(0x80100000u + k) = static_cast<uint8_t>(seed + k);
    }
    ctx.r6 = static_cast<gpr>(static_cast<int32_t>(0x80100000u));
    ctx.r7 = 0; // no queue: the completion is discarded at delivery
    osFlashWriteBuffer_recomp(ram.rdram(), &ctx);
}

TEST(SaveMediaPause, CaptureAndCommitRestoreTheMediaAndLeaveTheFileUntilTheNextWrite) {
    config_test::TempConfigFolder folder;
    expect_clean(run_save_scenario({SaveType::Flashram}, [&](GuestRam& ram) {
        WriteWatch watch;
        const auto first = pattern(0x20000, 1);
        recomp::save_write_ptr(first.data(), 0, 0x20000);
        set_up_handles_and_write_buffer(ram, 0x40);
        SaveMediaState saved;
        {
            SaveMediaPause pause{ram.rdram()};
            saved = pause.capture();
        }
        EXPECT_EQ(saved.save_type, SaveType::Flashram);
        EXPECT_TRUE(saved.save_memory == first);
        for (uint32_t k = 0; k < 128; k++) {
            EXPECT_EQ(saved.flash_write_buffer[k], static_cast<uint8_t>(0x40 + k)) << k;
        }
        EXPECT_EQ(std::memcmp(saved.pi_handles.data(), ram.rdram() + 0x800000, 276), 0);
        uint32_t cart_base;
        std::memcpy(&cart_base, saved.pi_handles.data() + 12, 4);
        EXPECT_EQ(cart_base, 0xB0000000u);

        const auto second = pattern(0x20000, 2);
        recomp::save_write_ptr(second.data(), 0, 0x20000);
        set_up_handles_and_write_buffer(ram, 0x80);
        SaveMediaPause{ram.rdram()};
        ASSERT_TRUE(read_bytes(save_path(folder)) == second);
        const int writes = watch.attempts();

        {
            SaveMediaPause pause{ram.rdram()};
            pause.prepare(saved);
            pause.commit();
            EXPECT_TRUE(pause.capture() == saved);
        }
        SaveMediaPause{ram.rdram()};
        EXPECT_EQ(watch.attempts(), writes) << "a commit raises no write";
        EXPECT_TRUE(read_bytes(save_path(folder)) == second);

        // The restored write buffer is what the next page write commits.
        recomp_context ctx{};
        ctx.r4 = 7;
        osFlashWriteArray_recomp(ram.rdram(), &ctx);
        SaveMediaPause{ram.rdram()};
        std::vector<uint8_t> page(saved.flash_write_buffer.begin(), saved.flash_write_buffer.end());
        EXPECT_TRUE(read_bytes(save_path(folder)) == with_bytes(first, 7 * 128, page));
    }));
}

TEST(SaveMediaPause, PrepareRefusesStatesThatDoNotFit) {
    config_test::TempConfigFolder folder;
    expect_clean(run_save_scenario({SaveType::Flashram}, [&](GuestRam& ram) {
        set_up_handles_and_write_buffer(ram, 1);
        SaveMediaPause pause{ram.rdram()};
        const SaveMediaState good = pause.capture();
        auto with_base = [&](uint32_t handle, uint32_t base) {
            SaveMediaState state = good;
            std::memcpy(state.pi_handles.data() + handle * 92 + 12, &base, 4);
            return state;
        };
        auto with_type = [&](SaveType type) {
            SaveMediaState state = good;
            state.save_type = type;
            return state;
        };
        auto with_size = [&](size_t size) {
            SaveMediaState state = good;
            state.save_memory.resize(size);
            return state;
        };
        const std::string mismatch = "Save-state media type or size is incompatible";
        const std::string bad_base = "Save-state PI handle has an invalid device base";
        const std::pair<SaveMediaState, std::string> refused[] = {
            {with_type(SaveType::Sram), mismatch},       {with_type(SaveType::AllowAll), mismatch},
            {with_size(0x1FFFF), mismatch},              {with_size(0x8000), mismatch},
            {with_base(0, 0xA0000000u), bad_base},       {with_base(0, 0xA6000000u), bad_base},
            {with_base(1, 0xB0000000u), bad_base},       {with_base(2, 0xA8000000u), bad_base},
        };
        for (const auto& [state, message] : refused) {
            expect_throw_with<std::runtime_error>([&] { pause.prepare(state); }, message);
        }
        // Bases the game has not set yet are fine.
        pause.prepare(with_base(1, 0));
        pause.prepare(with_base(0, 0));
        EXPECT_TRUE(pause.capture() == good) << "preparing changes nothing";
    }));
}

TEST(SaveMediaPause, CommitWithoutPrepareEndsTheProcess) {
    config_test::TempConfigFolder folder;
    auto result = run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) {
        SaveMediaPause pause{ram.rdram()};
        pause.commit();
    });
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.status, SIGABRT);
}

// Accesses outside the buffer or guest memory end the process before anything is touched.
TEST(SaveMedia, AccessesOutOfRangeEndTheProcess) {
    struct Case {
        const char* name;
        std::function<void(GuestRam&)> access;
        std::string message;
        const char* function;
    };
    const Case cases[] = {
        {"write past the end", [](GuestRam& ram) { recomp::save_write(ram.rdram(), 0x80100000, 0x7FFE, 3); },
         "Save memory access outside the save buffer: offset 0x7FFE, size 0x3, save buffer size 0x8000",
         "save_write"},
        {"read far past the end", [](GuestRam& ram) { recomp::save_read(ram.rdram(), 0x80100000, 0xFFFFFFF0u, 0x20); },
         "Save memory access outside the save buffer: offset 0xFFFFFFF0, size 0x20, save buffer size 0x8000",
         "save_read"},
        {"clear past the end", [](GuestRam&) { recomp::save_clear(0x8000, 1, 0); },
         "Save memory access outside the save buffer: offset 0x8000, size 0x1, save buffer size 0x8000",
         "save_clear"},
        {"host write past the end", [](GuestRam&) { uint8_t b[2] = {}; recomp::save_write_ptr(b, 0x7FFF, 2); },
         "Save memory access outside the save buffer: offset 0x7FFF, size 0x2, save buffer size 0x8000",
         "save_write_ptr"},
        {"read past guest memory",
         [](GuestRam& ram) { recomp::save_read(ram.rdram(), static_cast<int32_t>(0x9FFFFFFCu), 0, 8); },
         "Save memory access outside guest memory: RAM address 0x9FFFFFFC, size 0x8", "save_read"},
        {"SRAM transfer past the end",
         [](GuestRam& ram) {
             constexpr uint32_t handle = 0x80400000u;
             constexpr uint32_t message = 0x80200000u;
             ram.word(handle + 12) = static_cast<int32_t>(0xA8000000u);
             ram.word(message + 4) = 0;
             ram.word(message + 8) = static_cast<int32_t>(0x80100000u);
             ram.word(message + 12) = 0x7FFC;
             ram.word(message + 16) = 8;
             recomp_context ctx{};
             ctx.r4 = static_cast<gpr>(static_cast<int32_t>(handle));
             ctx.r5 = static_cast<gpr>(static_cast<int32_t>(message));
             osEPiStartDma_recomp(ram.rdram(), &ctx);
         },
         "Save memory access outside the save buffer: offset 0x7FFC, size 0x8, save buffer size 0x8000", "save_read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_test::TempConfigFolder folder;
        auto result = run_save_scenario({SaveType::Sram}, [&](GuestRam& ram) { c.access(ram); });
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        const std::string expected = c.message + "\nExiting with exit status '1'. Function " + c.function +
                                     ", at file lib/R64AdazizIvazavo/libruntime/src/save_buffer.cpp:";
        EXPECT_EQ(result.err.substr(0, expected.size()), expected) << result.err;
    }
}

} // namespace
