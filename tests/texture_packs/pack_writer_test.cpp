// The pack writer over the generator's many-tiles image: the archive's entries and database against
// an independent walk, read back by Python's zipfile and json, Info-ZIP, zipdetails, the renderer's
// pack reader, Pillow and nvddsinfo; the progress counts and periodic lines; identical bytes whatever
// the time zone or the task timing; stops, task failures and write failures leaving an unfinished
// archive and nothing more.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pack_images.hpp"
#include "re64/textures/replacement_pack.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "test_support/scoped_environment.hpp"
#include "texture_packs/dds.hpp"
#include "texture_packs/material.hpp"
#include "texture_packs/pack_writer.hpp"
#include "texture_packs/rom_tiles.hpp"

namespace {

namespace fs = std::filesystem;
namespace tex = dwg::textures;
using dwg::profile::GameProfile;
using texture_test::many_tiles_rom;

std::string hex16(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// What the pack must hold, from a walk of its own: the first self-contained tile of each hash.
struct Accepted {
    uint64_t hash = 0;
    tex::Image image;
};

struct Expectation {
    std::vector<Accepted> entries;
    std::size_t self_contained = 0; // tiles visited that are self-contained, repeats included
};

Expectation expect(const GameProfile& game, std::span<const uint8_t> rom) {
    Expectation e;
    std::set<uint64_t> seen;
    tex::visit_bank_tiles(game, rom, [&](tex::BankTile&& tile) {
        if (!tile.self_contained) return;
        ++e.self_contained;
        if (seen.insert(tile.hash).second) e.entries.push_back({tile.hash, std::move(tile.image)});
    });
    return e;
}

// The many-tiles image's profile, with two of its textures and one it lacks on the preload list.
struct Subject {
    GameProfile game;
    Expectation expected;
    std::vector<uint64_t> preload;

    static const Subject& get() {
        static const Subject subject = [] {
            Subject s;
            s.game = texture_test::profile_for(many_tiles_rom());
            s.expected = expect(s.game, many_tiles_rom());
            s.preload = {s.expected.entries.at(1).hash, s.expected.entries.at(40).hash, 0x5594AA22472A9A44u};
            return s;
        }();
        return subject;
    }

    GameProfile profile() const {
        GameProfile g = game;
        g.texture_preload_hashes = preload;
        return g;
    }
};

tex::PackWriterStats write_to(const fs::path& path, const GameProfile& game, std::span<const uint8_t> rom,
                              const tex::EntryCountCallback& progress = {}, std::stop_token stop = {},
                              const tex::PackWriterOptions& options = {}) {
    File file(std::fopen(path.c_str(), "w+b"));
    if (!file) throw std::runtime_error("cannot create " + path.string());
    const tex::PackWriterStats stats = tex::write_pack(game, rom, file.get(), progress, stop, options);
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path.string());
    return stats;
}

// The pack of the subject, written once per program.
const std::vector<uint8_t>& subject_pack() {
    static const std::vector<uint8_t> bytes = [] {
        dwg::test::TempFolder folder("pack-writer");
        write_to(folder.path() / "pack.rtz", Subject::get().profile(), many_tiles_rom());
        return dwg::test::read_file_bytes(folder.path() / "pack.rtz");
    }();
    return bytes;
}

void write_bytes(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.flush());
}

// The database text the writer must produce for these entries, fragment by fragment.
std::string expected_database(const Subject& s) {
    std::string text = R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,)"
                       R"("defaultOperation":"stream","defaultShift":"half"},"textures":[)";
    EXPECT_EQ(text.size(), 140u);
    for (std::size_t i = 0; i < s.expected.entries.size(); ++i) {
        const uint64_t hash = s.expected.entries[i].hash;
        const bool preload = std::find(s.preload.begin(), s.preload.end(), hash) != s.preload.end();
        text += (i ? "," : "") + std::string(R"({"hashes":{"re64":")") + hex16(hash) + R"("},"path":")" + hex16(hash) +
                R"(","preserveOriginalAlpha":true)" + (preload ? R"(,"operation":"preload")" : "") + "}";
    }
    return text + "]}";
}

// Reads the archive with Python's zipfile and json: the names in order (stdin), every entry deflated
// with the 1980 timestamp, CRCs good, the database's keys in order; prints the preload hashes and
// extracts everything into the folder given.
constexpr const char* python_reader = R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
infos = z.infolist()
names = [i.filename for i in infos]
assert names == sys.stdin.read().split(), names[:4]
assert all(i.compress_type == 8 and i.date_time == (1980, 1, 1, 0, 0, 0) and i.extra == b"" for i in infos)
db = json.loads(z.read("re64.json"))
assert list(db) == ["configuration", "textures"]
assert list(db["configuration"].items()) == [("autoPath", "re64"), ("configurationVersion", 3), ("hashVersion", 6),
                                             ("defaultOperation", "stream"), ("defaultShift", "half")]
for t in db["textures"]:
    keys = ["hashes", "path", "preserveOriginalAlpha"] + (["operation"] if "operation" in t else [])
    assert list(t) == keys and t["path"] == t["hashes"]["re64"] and t["preserveOriginalAlpha"] is True, t
print(" ".join(t["path"] for t in db["textures"] if t.get("operation") == "preload"))
z.extractall(sys.argv[2])
)";

TEST(PackWriter, EachDistinctTileOnceInWalkOrderThenTheDatabase) {
    const Subject& s = Subject::get();
    ASSERT_GT(s.expected.entries.size(), 512u);
    ASSERT_GT(s.expected.self_contained, s.expected.entries.size()) << "the image repeats some tiles";
    dwg::test::TempFolder folder("pack-writer");
    const fs::path pack = folder.path() / "pack.rtz";
    write_bytes(pack, subject_pack());

    std::string names;
    for (const Accepted& e : s.expected.entries) names += hex16(e.hash) + ".dds\n";
    names += "re64.json\n";
    const dwg::test::ProgramResult python =
        dwg::test::run_program({DWG_FIXTURE_PYTHON3, "-c", python_reader, pack.string(), (folder.path() / "x").string()},
                               names);
    ASSERT_EQ(python.status, 0) << python.out << python.err;
    EXPECT_EQ(python.out, hex16(s.preload[0]) + " " + hex16(s.preload[1]) + "\n");

    // The database's exact text, and the DDS entries as the material reconstruction and DDS encoding
    // make them from their tiles: every texture of the image's own, and every 16th small one.
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "x" / "re64.json"), expected_database(s));
    std::map<std::vector<uint8_t>, std::string> headers; // one entry of each DDS header, for nvddsinfo
    for (std::size_t i = 0; i < s.expected.entries.size(); ++i) {
        const Accepted& e = s.expected.entries[i];
        SCOPED_TRACE(hex16(e.hash));
        const fs::path path = folder.path() / "x" / (hex16(e.hash) + ".dds");
        const std::vector<uint8_t> dds = dwg::test::read_file_bytes(path);
        ASSERT_GE(dds.size(), 148u);
        headers.emplace(std::vector<uint8_t>(dds.begin(), dds.begin() + 148), path.string());
        if (e.image.width != 4 || i % 16 == 0) {
            ASSERT_EQ(dds, tex::make_dds(tex::reconstruct_material(e.image)));
        }
    }

    // Independent readers: Info-ZIP, zipdetails, Pillow and nvddsinfo on every image.
    const dwg::test::ProgramResult unzip = dwg::test::run_program({"unzip", "-tq", pack.string()});
    EXPECT_EQ(unzip.status, 0) << unzip.out << unzip.err;
    const dwg::test::ProgramResult details = dwg::test::run_program({"zipdetails", pack.string()});
    EXPECT_EQ(details.status, 0) << details.err;
    EXPECT_NE(details.out.find("END CENTRAL HEADER"), std::string::npos);
    // nvddsinfo reads the header alone: once per distinct header covers every entry (Pillow reads
    // each whole).
    const std::string images = (folder.path() / "x").string();
    ASSERT_GT(headers.size(), 5u);
    for (const auto& [header, path] : headers) {
        const dwg::test::ProgramResult nvdds = dwg::test::run_program({DWG_NVDDSINFO, path});
        EXPECT_EQ(nvdds.status, 0) << path << nvdds.out;
    }
    const dwg::test::ProgramResult pillow = dwg::test::run_program(
        {"sh", "-c", "\"$1\" \"$2\" \"$3\"/*.dds", "sh", DWG_FIXTURE_PYTHON3, DWG_DDS_CHECK, images});
    EXPECT_EQ(pillow.status, 0) << pillow.out.substr(0, 2000);

    // The renderer reads the pack: every entry, resolved to its image, preloads as preloads.
    const RE64::ReplacementPack loaded = RE64::loadReplacementPack({.path = pack}, 0);
    ASSERT_EQ(loaded.database.textures.size(), s.expected.entries.size());
    for (const Accepted& e : s.expected.entries) {
        const bool preload = std::find(s.preload.begin(), s.preload.end(), e.hash) != s.preload.end();
        const RE64::ReplacementTexture t = loaded.database.getReplacement(e.hash);
        EXPECT_EQ(t.hashes.re64, hex16(e.hash));
        EXPECT_TRUE(t.preserveOriginalAlpha);
        EXPECT_EQ(t.operation, preload ? RE64::ReplacementOperation::Preload : RE64::ReplacementOperation::Auto);
        EXPECT_EQ(loaded.resolvedPaths.count(e.hash), 1u);
    }
}

// Counts at every multiple of 32 and the final count, which comes twice when it is a multiple of 32
// itself; one periodic line per 512 entries. The image is made to hold a multiple of 32 distinct
// tiles by copying small tiles over their neighbours.
TEST(PackWriter, ProgressAtEvery32AndTheFinalCountAndALineEvery512) {
    const Subject& s = Subject::get();
    std::vector<uint8_t> rom = many_tiles_rom();
    std::map<uint32_t, std::size_t> small_frames; // bank 1's small textures: ROM offset of their texels
    tex::visit_bank_tiles(s.game, rom, [&](tex::BankTile&& tile) {
        if (tile.bank == 1 && tile.texture >= 38 && tile.image.width == 4) {
            ASSERT_TRUE(tile.source.data() >= rom.data() && tile.source.data() < rom.data() + rom.size());
            small_frames[tile.texture] = std::size_t(tile.source.data() - rom.data());
        }
    });
    // Texture a + 1 becomes a copy of a, for pairs clear of the generator's own copies (every 50th).
    std::size_t extra = s.expected.entries.size() % 32;
    for (uint32_t a = 51; extra > 0; a += a % 50 == 47 ? 4 : 2, --extra) {
        ASSERT_TRUE(small_frames.count(a) && small_frames.count(a + 1));
        std::copy_n(rom.begin() + long(small_frames[a]), 32, rom.begin() + long(small_frames[a + 1]));
    }
    const GameProfile game = texture_test::profile_for(rom);
    const std::size_t count = expect(game, rom).entries.size();
    ASSERT_EQ(count % 32, 0u);

    std::vector<uint64_t> reported;
    dwg::test::TempFolder folder("pack-writer");
    testing::internal::CaptureStderr();
    const tex::PackWriterStats stats =
        write_to(folder.path() / "pack.rtz", game, rom, [&](uint64_t n) { reported.push_back(n); });
    const std::string lines = testing::internal::GetCapturedStderr();
    std::vector<uint64_t> expected;
    for (uint64_t n = 32; n <= count; n += 32) expected.push_back(n);
    expected.push_back(count);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(stats.entries, count);
    std::string periodic;
    for (uint64_t n = 512; n <= count; n += 512) periodic += "DWG_TEXTURE_RECONSTRUCTION prepared=" + std::to_string(n) + "\n";
    EXPECT_EQ(lines, periodic);

    // Where the count is no multiple of 32, the final count comes once.
    reported.clear();
    write_to(folder.path() / "subject.rtz", s.profile(), many_tiles_rom(), [&](uint64_t n) { reported.push_back(n); });
    ASSERT_NE(s.expected.entries.size() % 32, 0u);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), s.expected.entries.size());
    EXPECT_EQ(reported.end()[-2], s.expected.entries.size() / 32 * 32);
}

TEST(PackWriter, SameBytesInAnotherTimeZoneWithTasksFinishingInAnyOrder) {
    const Subject& s = Subject::get();
    const std::vector<uint8_t>& first = subject_pack(); // written in the test's own time zone
    dwg::test::ScopedEnvironment zone("TZ", "Pacific/Kiritimati");
    tzset();
    std::mutex random_lock;
    std::mt19937 random(2480);
    tex::PackWriterOptions options;
    options.task_started = [&](uint64_t) {
        int delay;
        {
            std::lock_guard lock(random_lock);
            delay = int(random() % 400);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    };
    dwg::test::TempFolder folder("pack-writer");
    const tex::PackWriterStats stats = write_to(folder.path() / "again.rtz", s.profile(), many_tiles_rom(), {}, {}, options);
    tzset();
    EXPECT_EQ(dwg::test::read_file_bytes(folder.path() / "again.rtz"), first);
    EXPECT_EQ(stats.most_pending, 4u);
    const dwg::test::ProgramResult xxhsum = dwg::test::run_program({"xxhsum", "-H3", (folder.path() / "again.rtz").string()});
    EXPECT_NE(xxhsum.out.find(hex16(XXH3_64bits(first.data(), first.size()))), std::string::npos) << xxhsum.out;
}

TEST(PackWriter, TwoTilesOfOneHashWithDifferentPixelsConflict) {
    const Subject& s = Subject::get();
    tex::PackWriterOptions options;
    uint64_t calls = 0; // every tile gets a digest of its own, so the first repeat differs
    options.pixel_digest = [&](std::span<const uint8_t>) { return ++calls; };
    dwg::test::TempFolder folder("pack-writer");
    try {
        write_to(folder.path() / "pack.rtz", s.profile(), many_tiles_rom(), {}, {}, options);
        FAIL() << "no conflict";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Conflicting original texture identity");
    }
}

// What an interrupted pack leaves: the complete pack's first bytes and no central directory.
void expect_unfinished_prefix(const std::vector<uint8_t>& left) {
    const std::vector<uint8_t>& whole = subject_pack();
    ASSERT_LT(left.size(), whole.size());
    EXPECT_TRUE(std::equal(left.begin(), left.end(), whole.begin()));
    const uint8_t end_record[] = {'P', 'K', 5, 6};
    EXPECT_EQ(std::search(left.begin(), left.end(), std::begin(end_record), std::end(end_record)), left.end());
}

// A stop requested while a task is held on a latch ends the call only once that task has ended.
TEST(PackWriter, AStopEndsTheCallAfterTheRunningTasks) {
    const Subject& s = Subject::get();
    std::latch held(1), release(1);
    std::atomic<bool> held_task_done = false;
    tex::PackWriterOptions options;
    options.task_started = [&](uint64_t entry) {
        if (entry != 6) return;
        held.count_down();
        release.wait();
        held_task_done = true;
    };
    std::stop_source stop;
    dwg::test::TempFolder folder("pack-writer");
    const fs::path path = folder.path() / "pack.rtz";
    auto run = std::async(std::launch::async, [&] {
        try {
            write_to(path, s.profile(), many_tiles_rom(), {}, stop.get_token(), options);
            return std::string("finished");
        } catch (const tex::PreparationCancelled&) {
            return std::string(held_task_done ? "cancelled after the task" : "cancelled before the task ended");
        }
    });
    held.wait();
    stop.request_stop();
    // Give a writer that does not wait the chance to return while the task is still held.
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.count_down();
    EXPECT_EQ(run.get(), "cancelled after the task");
    expect_unfinished_prefix(dwg::test::read_file_bytes(path));
    EXPECT_STREQ(tex::PreparationCancelled().what(), "Texture preparation cancelled by application shutdown");
}

TEST(PackWriter, ATasksExceptionReachesTheCallerWhenItsEntryIsWritten) {
    const Subject& s = Subject::get();
    tex::PackWriterOptions options;
    std::atomic<int> later_tasks_started = 0;
    options.task_started = [&](uint64_t entry) {
        if (entry == 9) throw std::runtime_error("encoding failed");
        if (entry > 9) ++later_tasks_started;
    };
    dwg::test::TempFolder folder("pack-writer");
    const fs::path path = folder.path() / "pack.rtz";
    File file(std::fopen(path.c_str(), "w+b"));
    try {
        tex::write_pack(s.profile(), many_tiles_rom(), file.get(), {}, {}, options);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "encoding failed");
    }
    ASSERT_EQ(std::fflush(file.get()), 0);
    const std::vector<uint8_t> left = dwg::test::read_file_bytes(path);
    expect_unfinished_prefix(left);
    // Entries 0 to 8 are in the file, and no later one: the failure surfaced when entry 9 was due.
    const std::string text(left.begin(), left.end());
    EXPECT_NE(text.find(hex16(s.expected.entries[8].hash) + ".dds"), std::string::npos);
    EXPECT_EQ(text.find(hex16(s.expected.entries[9].hash) + ".dds"), std::string::npos);
    EXPECT_LE(later_tasks_started.load(), 3);
}

TEST(PackWriter, BadInputIsRefusedBeforeAnythingIsWritten) {
    const Subject& s = Subject::get();
    const std::vector<uint8_t>& rom = many_tiles_rom();
    std::vector<uint8_t> other = rom;
    other[0x1000] ^= 1;
    const std::span<const uint8_t> short_rom(rom.data(), rom.size() - 1);
    dwg::test::TempFolder folder("pack-writer");
    File file(std::fopen((folder.path() / "pack.rtz").c_str(), "w+b"));
    struct Case {
        const char* name;
        std::span<const uint8_t> rom;
        std::FILE* output;
        const char* message;
    } cases[] = {
        {"another ROM", other, file.get(), "Reconstruction requires the validated SMR US revision0 ROM"},
        {"a short ROM", short_rom, file.get(), "Reconstruction requires the validated SMR US revision0 ROM"},
        {"no output", rom, nullptr, "Reconstruction requires an owned seekable output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            tex::write_pack(s.profile(), c.rom, c.output, {}, {});
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A stop requested before the call: nothing is written either.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(tex::write_pack(s.profile(), rom, file.get(), {}, stop.get_token()), tex::PreparationCancelled);
    EXPECT_EQ(std::ftell(file.get()), 0);
    EXPECT_EQ(fs::file_size(folder.path() / "pack.rtz"), 0u);
}

// A full file system, as a stream over a small memory buffer without stdio buffering: the first
// entry that does not fit, or the central directory.
TEST(PackWriter, AFullFileSystemFailsTheEntryOrTheCentralDirectory) {
    const Subject& s = Subject::get();
    const std::size_t whole = subject_pack().size();
    struct Case {
        std::size_t room;
        const char* message;
    } cases[] = {
        {256, "Cannot write reconstruction archive texture"},
        {whole - 30, "Cannot finalize reconstruction archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        std::vector<char> buffer(c.room);
        File memory(fmemopen(buffer.data(), buffer.size(), "wb"));
        ASSERT_TRUE(memory);
        ASSERT_EQ(std::setvbuf(memory.get(), nullptr, _IONBF, 0), 0);
        try {
            tex::write_pack(s.profile(), many_tiles_rom(), memory.get(), {}, {});
            ADD_FAILURE() << "the pack fit";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
