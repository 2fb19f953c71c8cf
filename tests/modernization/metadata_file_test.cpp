// "modernization.sav": golden images of every schema written by an independent Python script, the
// upgrade on read, a table of damaged files (each ignored as a whole and kept aside), the start-up
// paths that must end start-up instead of losing the user's file, persist's merge of the per-region
// rescue words, and a fatal exit right after a persist leaving the image on disk. The writer and a
// write failure it stores are process-wide: a test that stores a failure forgets it again, and the
// fatal exit runs in a process of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include <zlib.h>

#include "filebytes/replace_file.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "metadata_file/golden_slots.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/shell_slots.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/fresh_process.hpp"
#include "test_support/run_program.hpp"

namespace metadata_file_test {

namespace fs = std::filesystem;
using namespace dwg::modernization;
using metadata_golden::expected_slot;
using metadata_golden::expected_slots;

std::vector<uint8_t> golden(int schema) {
    return dwg::test::read_file_bytes(fs::path(METADATA_GOLDEN_DIR) / ("schema" + std::to_string(schema) + ".sav"));
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void put_u32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_u64(std::vector<uint8_t>& image, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Recomputes the stored CRC after a field was changed, so only the field check can refuse it.
void fix_crc(std::vector<uint8_t>& image) {
    put_u32(image, 16, static_cast<uint32_t>(crc32(0, image.data() + 20, static_cast<uInt>(image.size() - 20))));
}

SlotImages slots_now() {
    std::lock_guard lock(metadata_mutex);
    return save_metadata.slots;
}

// Start-up with stderr captured.
struct Startup {
    bool result;
    std::string err;
};
Startup initialize(const fs::path& folder) {
    testing::internal::CaptureStderr();
    const bool result = initialize_save_metadata(folder);
    return {result, testing::internal::GetCapturedStderr()};
}

bool persist() {
    std::lock_guard lock(metadata_mutex);
    return persist_locked();
}

dwg::test::ProgramResult check_with_script(const fs::path& file) {
    return dwg::test::run_program({DWG_PYTHON3, METADATA_IMAGES_SCRIPT, "--check", file.string()});
}

TEST(MetadataFile, GoldenImagesOfEverySchemaLoadUpgraded) {
    for (int schema = 1; schema <= 6; ++schema) {
        SCOPED_TRACE("schema " + std::to_string(schema));
        const std::vector<uint8_t> image = golden(schema);
        EXPECT_EQ(image.size(), metadata_file_sizes[schema - 1]);
        std::optional<SlotImages> slots = decode_metadata(image);
        ASSERT_TRUE(slots.has_value());
        for (int s = 0; s < 6; ++s) {
            SCOPED_TRACE("slot " + std::to_string(s));
            EXPECT_TRUE((*slots)[s] == expected_slot(schema, s));
        }
    }
}

TEST(MetadataFile, OldSchemasUpgradeTheWayTheFormatSays) {
    const SlotImages schema2 = *decode_metadata(golden(2));
    EXPECT_EQ(schema2[0].landing_keys[2], 0x8000000000000102ull) << "legacy id 0x0102";
    EXPECT_EQ(schema2[0].landing_keys[10], 0u) << "an id of 0 stays empty";

    const SlotImages schema1 = *decode_metadata(golden(1));
    const SlotMetadata empty;
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        SlotMetadata only_words_and_gate = empty;
        std::copy_n(schema1[s].rescue_words.begin(), 64, only_words_and_gate.rescue_words.begin());
        only_words_and_gate.final_gate_unlocked = schema1[s].final_gate_unlocked;
        EXPECT_TRUE(schema1[s] == only_words_and_gate) << "nothing but rescue words 0..63 and the gate";
        EXPECT_NE(schema1[s].rescue_words[63], 0u);
        EXPECT_EQ(schema1[s].final_gate_unlocked, s % 2 == 1);
    }
}

TEST(MetadataFile, TheEncoderWritesTheSchema6GoldenByteForByte) {
    EXPECT_EQ(encode_metadata(expected_slots(6)), golden(6));
}

struct Damage {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
};

// Field damage sits in the last slot, so a reader that installed slots as it went would show it.
constexpr size_t last_slot = 20 + 5 * 5136;

const std::vector<Damage>& damages() {
    static const std::vector<Damage> table{
        {"30,837 bytes", [] { auto i = golden(6); i.push_back(0); return i; }},
        {"magic", [] { auto i = golden(6); i[5] = 'B'; return i; }},
        {"schema 0", [] { auto i = golden(6); put_u32(i, 8, 0); return i; }},
        {"schema 7", [] { auto i = golden(6); put_u32(i, 8, 7); return i; }},
        {"length 7,008 at schema 6", [] { auto i = golden(5); put_u32(i, 8, 6); return i; }},
        {"CRC", [] { auto i = golden(6); i[last_slot + 3] ^= 0x10; return i; }},
        {"gate byte 2", [] { auto i = golden(6); i[last_slot + 1152] = 2; fix_crc(i); return i; }},
        {"shortcut 17", [] { auto i = golden(6); i[last_slot + 1153 + 11] = 17; fix_crc(i); return i; }},
        {"throwable 13", [] { auto i = golden(6); i[last_slot + 1165 + 2] = 13; fix_crc(i); return i; }},
        {"key 0x8000000000000000",
         [] { auto i = golden(6); put_u64(i, last_slot + 128 + 8 * 70, 0x8000000000000000ull); fix_crc(i); return i; }},
        {"key 0x4000000000000001",
         [] { auto i = golden(6); put_u64(i, last_slot + 128 + 8 * 5, 0x4000000000000001ull); fix_crc(i); return i; }},
    };
    return table;
}

TEST(MetadataFile, DamagedFilesAreIgnoredWholeAndKeptAside) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        const std::vector<uint8_t> image = damage.image();
        EXPECT_FALSE(decode_metadata(image).has_value());

        dwg::test::TempFolder folder("dwg-qol-damaged");
        const fs::path file = folder.path() / "modernization.sav";
        write_file(file, image);
        const Startup startup = initialize(folder.path());
        EXPECT_TRUE(startup.result);
        EXPECT_EQ(startup.err, "Ignoring malformed or unsupported QoL save metadata: " + file.string() +
                                   " (kept as " + file.string() + ".rejected)\n");
        EXPECT_TRUE(slots_now() == SlotImages{});
        EXPECT_EQ(dwg::test::read_file_bytes(file.string() + ".rejected"), image);
    }
}

TEST(MetadataFile, AGoodFileLoadsIntoTheSlots) {
    dwg::test::TempFolder folder("dwg-qol-good");
    write_file(folder.path() / "modernization.sav", golden(4));
    const Startup startup = initialize(folder.path());
    EXPECT_TRUE(startup.result);
    EXPECT_EQ(startup.err, "");
    EXPECT_TRUE(slots_now() == expected_slots(4));
    EXPECT_FALSE(fs::exists(folder.path() / "modernization.sav.rejected"));
}

// The link the start-up lends the shell opens the real metadata.
TEST(MetadataFile, TheShellLinkOpensTheRealMetadata) {
    dwg::test::TempFolder folder("dwg-qol-link");
    write_file(folder.path() / "modernization.sav", golden(4));
    ShellServices services;
    testing::internal::CaptureStderr();
    const bool opened = services.initialize_save_metadata(folder.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(opened);
    EXPECT_TRUE(slots_now() == expected_slots(4));
}

TEST(MetadataFile, AMissingFileIsCreatedByTheFirstPersistAsSchema6) {
    dwg::test::TempFolder folder("dwg-qol-missing");
    const fs::path app = folder.path() / "app" / "folder"; // made by the start-up
    const Startup startup = initialize(app);
    EXPECT_TRUE(startup.result);
    EXPECT_EQ(startup.err, "");
    EXPECT_TRUE(slots_now() == SlotImages{});
    EXPECT_FALSE(fs::exists(app / "modernization.sav"));
    {
        std::lock_guard lock(metadata_mutex);
        save_metadata.slots = expected_slots(6);
        EXPECT_TRUE(persist_locked());
    }
    flush_save_metadata();
    EXPECT_EQ(dwg::test::read_file_bytes(app / "modernization.sav"), golden(6));
    const dwg::test::ProgramResult check = check_with_script(app / "modernization.sav");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST(MetadataFile, ACorruptFileSurvivesBesideTheNewOne) {
    dwg::test::TempFolder folder("dwg-qol-survives");
    const fs::path file = folder.path() / "modernization.sav";
    std::vector<uint8_t> corrupt = golden(6);
    corrupt[100] ^= 1;
    std::vector<uint8_t> earlier = golden(3);
    earlier[0] = 'X';
    write_file(file, corrupt);
    write_file(file.string() + ".rejected", earlier); // kept by an earlier run: not replaced
    const Startup startup = initialize(folder.path());
    EXPECT_TRUE(startup.result);
    EXPECT_NE(startup.err.find("(kept as " + file.string() + ".rejected.2)"), std::string::npos) << startup.err;
    EXPECT_TRUE(persist());
    flush_save_metadata();
    EXPECT_EQ(dwg::test::read_file_bytes(file), encode_metadata(SlotImages{}));
    EXPECT_EQ(dwg::test::read_file_bytes(file.string() + ".rejected.2"), corrupt);
    EXPECT_EQ(dwg::test::read_file_bytes(file.string() + ".rejected"), earlier);
}

TEST(MetadataFile, ARejectedFileThatCannotBeKeptEndsStartUp) {
    dwg::test::TempFolder folder("dwg-qol-unkept");
    const fs::path file = folder.path() / "modernization.sav";
    write_file(file, {1, 2, 3});
    write_file(file.string() + ".rejected", {0});
    for (int copy = 2; copy <= 100; ++copy) write_file(file.string() + ".rejected." + std::to_string(copy), {0});
    const Startup startup = initialize(folder.path());
    EXPECT_FALSE(startup.result);
    EXPECT_EQ(startup.err, "Cannot keep rejected QoL save metadata " + file.string() + ": File exists\n");
    EXPECT_EQ(dwg::test::read_file_bytes(file), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(MetadataFile, FilesThatCannotBeLookedAtOrReadEndStartUpAndStay) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* line;
    };
    const std::vector<Case> cases{
        {"a folder in the file's place", [](const fs::path& file) { fs::create_directory(file); },
         "Cannot read QoL save metadata %s: Is a directory\n"},
        {"a link to itself", [](const fs::path& file) { fs::create_symlink(file.filename(), file); },
         "Cannot look at QoL save metadata %s: Too many levels of symbolic links\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::test::TempFolder folder("dwg-qol-unreadable");
        const fs::path file = folder.path() / "modernization.sav";
        c.make(file);
        const Startup startup = initialize(folder.path());
        EXPECT_FALSE(startup.result);
        std::string line = c.line;
        line.replace(line.find("%s"), 2, file.string());
        EXPECT_EQ(startup.err, line);
        EXPECT_TRUE(fs::is_symlink(file) || fs::is_directory(file)) << "left as it was";
        EXPECT_FALSE(fs::exists(file.string() + ".rejected"));
    }
}

TEST(MetadataFile, AFolderThatCannotBeMadeTurnsPersistenceOff) {
    dwg::test::TempFolder folder("dwg-qol-nofolder");
    write_file(folder.path() / "plain", {0});
    const Startup startup = initialize(folder.path() / "plain" / "app");
    EXPECT_FALSE(startup.result);
    EXPECT_EQ(startup.err.rfind("Failed to create QoL save directory: ", 0), 0u) << startup.err;
    std::lock_guard lock(metadata_mutex);
    EXPECT_TRUE(metadata_path_locked().empty());
    const uint64_t revision = save_metadata.metadata_revision;
    EXPECT_FALSE(persist_locked());
    EXPECT_EQ(save_metadata.metadata_revision, revision + 1);
}

TEST(MetadataFile, PersistOrsThePerRegionRescueWordsOfLiveBindings) {
    dwg::test::TempFolder folder("dwg-qol-merge");
    ASSERT_TRUE(initialize(folder.path()).result);
    {
        std::lock_guard lock(metadata_mutex);
        GameBinding& bound = save_metadata.bindings[2];
        bound.owner = 0x80200000u;
        bound.slot = 4;
        bound.metadata.rescue_words[70] = 1u << 3;
        bound.metadata.rescue_words[2047] = 0x8000;
        bound.metadata.rescue_words[10] = 1u << 1; // words 0..63 are not merged
        save_metadata.slots[4].rescue_words[70] = 1u << 5;
        GameBinding& free_binding = save_metadata.bindings[5]; // owner 0: not merged
        free_binding.slot = 4;
        free_binding.metadata.rescue_words[71] = 1;
        GameBinding& unsaved = save_metadata.bindings[6]; // no slot: keeps its copy
        unsaved.owner = 0x80300000u;
        unsaved.metadata.rescue_words[72] = 1;

        ASSERT_TRUE(persist_locked());
        const SlotMetadata& slot = save_metadata.slots[4];
        EXPECT_EQ(slot.rescue_words[70], (1u << 3) | (1u << 5));
        EXPECT_EQ(slot.rescue_words[2047], 0x8000u);
        EXPECT_EQ(slot.rescue_words[10], 0u);
        EXPECT_EQ(slot.rescue_words[71], 0u);
        EXPECT_TRUE(bound.metadata == slot) << "the binding takes the slot's whole record";
        EXPECT_EQ(free_binding.metadata.rescue_words[71], 1u);
        EXPECT_EQ(unsaved.metadata.rescue_words[72], 1u);
        EXPECT_TRUE(save_metadata.slots[0] == SlotMetadata{});
    }
    flush_save_metadata();
    const std::optional<SlotImages> written =
        decode_metadata(dwg::test::read_file_bytes(folder.path() / "modernization.sav"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ((*written)[4].rescue_words[70], (1u << 3) | (1u << 5));
}

std::mutex reported_mutex;
std::vector<std::string> reported; // guarded by reported_mutex

void record_report(const char* text) {
    std::lock_guard lock(reported_mutex);
    reported.push_back(text);
}

// A write that replaces the file but cannot make it durable is a failure: reported to the user
// once, and from then on persist and the next start-up refuse with it.
TEST(MetadataFile, AWriteThatIsNotDurableStopsSavingAndTheReload) {
    dwg::test::TempFolder folder("dwg-qol-notdurable");
    {
        std::lock_guard lock(reported_mutex);
        reported.clear(); // reports of earlier tests in this process
    }
    // Through the shell's link, as the start-up lends it.
    ShellServices services;
    services.set_save_metadata_error_reporter(&record_report);
    ASSERT_TRUE(initialize(folder.path()).result);
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::sync_folder);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(persist());
    // The process shutdown flushes through the link too.
    EXPECT_THROW(services.flush_save_metadata(), std::runtime_error);
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
    EXPECT_FALSE(persist());
    const bool reloaded = initialize_save_metadata(folder.path());
    // The writer thread prints its line and then reports; flush may see the stored failure first.
    dwg::test::wait_until(
        [] {
            std::lock_guard lock(reported_mutex);
            return !reported.empty();
        },
        "the writer thread's report");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string failure = "File replaced, but directory durability sync failed";
    const std::string saved_line = "QoL progress could not be saved to " +
                                   (folder.path() / "modernization.sav").string() + ": " + failure;
    EXPECT_FALSE(reloaded);
    EXPECT_NE(err.find(saved_line + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Failed to queue QoL save metadata: " + failure + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Cannot reload QoL metadata: " + failure + "\n"), std::string::npos) << err;
    std::lock_guard lock(reported_mutex);
    EXPECT_EQ(reported, std::vector<std::string>{saved_line});
    forget_save_metadata_failure_for_testing(); // the process's writer serves the later tests too
}

// A guest thread that ends the process right after a persist: the last flush of the fatal exit
// lets the writer finish, so the image is on disk. The child must start the writer thread itself: a
// fork copies no thread, so a writer an earlier test made would never write. The test therefore runs
// again in a fresh process of this program, which has made none before the fork.
TEST(MetadataFile, AFatalExitRightAfterAPersistLeavesTheImageOnDisk) {
    if (dwg::test::rerun_in_fresh_process()) {
        return;
    }
    dwg::test::TempFolder folder("dwg-qol-fatal");
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        if (!initialize_save_metadata(folder.path())) std::_Exit(3);
        {
            std::lock_guard lock(metadata_mutex);
            save_metadata.slots = expected_slots(6);
            if (!persist_locked()) std::_Exit(4);
        }
        dwg::game_hooks::fatal_exit("DWG fatal right after a persist\n");
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "DWG fatal right after a persist\n");
    EXPECT_EQ(dwg::test::read_file_bytes(folder.path() / "modernization.sav"), golden(6));
}

} // namespace metadata_file_test
