// The state file: written and read back, read by an independent Python reader, and a table of
// damaged files crafted by a writer of the tests' own, each refused with its one message.

#include "state_test_support.hpp"

#include "filebytes/replace_file.hpp"
#include "recomp/game.hpp"
#include "save_states/memory_state.hpp"
#include "save_states/state_file.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace save_states_test {
namespace {

using dwg::state::GameIdentity;
using dwg::state::SectionId;
using dwg::state::Sections;
using Bytes = std::vector<uint8_t>;

const GameIdentity game{0xFEDCBA9876543210ull, u8"state.test.game"};

// Section id i gets i + 2 bytes counting up from 16 * i.
Sections small_sections() {
    Sections sections;
    for (uint32_t id = 1; id <= dwg::state::section_count; ++id) {
        for (uint32_t i = 0; i < id + 2; ++i) {
            sections.payloads[id - 1].push_back(static_cast<uint8_t>(16 * id + i));
        }
    }
    return sections;
}

void put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void put64(Bytes& out, uint64_t value) {
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}

void set32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void set64(Bytes& out, size_t at, uint64_t value) {
    set32(out, at, static_cast<uint32_t>(value));
    set32(out, at + 4, static_cast<uint32_t>(value >> 32));
}

uint32_t crc(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

struct Entry {
    uint32_t id;
    Bytes payload;
};

// The layout written out field by field, independently of the encoder.
Bytes craft(const GameIdentity& identity, const std::vector<Entry>& entries) {
    Bytes out = {'D', 'W', 'G', 'S', 'T', 'A', 'T', 'E'};
    put32(out, 1);
    put32(out, static_cast<uint32_t>(entries.size()));
    put64(out, identity.rom_digest);
    put32(out, static_cast<uint32_t>(identity.game_id.size()));
    out.insert(out.end(), identity.game_id.begin(), identity.game_id.end());
    uint64_t offset = out.size() + 28 * entries.size() + 4;
    for (const Entry& entry : entries) {
        put32(out, entry.id);
        put32(out, 0);
        put64(out, offset);
        put64(out, entry.payload.size());
        put32(out, crc(entry.payload.data(), entry.payload.size()));
        offset += entry.payload.size();
    }
    put32(out, crc(out.data(), out.size()));
    for (const Entry& entry : entries) {
        out.insert(out.end(), entry.payload.begin(), entry.payload.end());
    }
    return out;
}

std::vector<Entry> entries_of(const Sections& sections) {
    std::vector<Entry> entries;
    for (uint32_t id = 1; id <= dwg::state::section_count; ++id) {
        entries.push_back({id, sections.payloads[id - 1]});
    }
    return entries;
}

// Field positions of a crafted file for `game` (its id length).
size_t table_at() {
    return 28 + game.game_id.size();
}
size_t entry_at(size_t index) {
    return table_at() + 28 * index;
}
size_t header_end(size_t count) {
    return table_at() + 28 * count + 4;
}

// The header checksum written again after a header field was changed on purpose.
void reseal(Bytes& file, size_t count) {
    set32(file, header_end(count) - 4, crc(file.data(), header_end(count) - 4));
}

class StateFile : public ::testing::Test {
protected:
    void SetUp() override { previous_game = start_game(game); }
    // The registered game stays (entries are never removed), but it is no longer the running one:
    // later tests in this process see the game they would see in a fresh one.
    void TearDown() override { recomp::set_current_game(previous_game); }

    std::string read_error(const Bytes& bytes) {
        const std::filesystem::path path = folder.path() / "slot.state";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return error_of([&] { dwg::state::read_state_file(path); });
    }

    dwg::test::TempFolder folder{"dwg-save-states"};
    std::optional<std::u8string> previous_game;
};

TEST_F(StateFile, WrittenFileReadsBackAndIsTheLayoutByteForByte) {
    const Sections sections = small_sections();
    const std::filesystem::path path = folder.path() / "states" / "manual.state";
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(dwg::state::write_state_file(path, sections));
    EXPECT_EQ(dwg::test::read_file_bytes(path), craft(game, entries_of(sections)));
    EXPECT_EQ(dwg::state::read_state_file(path).payloads, sections.payloads);

    // Any order of the table is read.
    std::vector<Entry> reversed = entries_of(sections);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(dwg::state::decode_state_file(craft(game, reversed), game).payloads, sections.payloads);
}

TEST_F(StateFile, PythonReaderChecksBothChecksumsAndExtractsGuestMemory) {
    std::vector<uint8_t> memory(dwg::state::guest_memory_size);
    for (size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    }
    std::vector<dwg::state::RootState> roots(3);
    for (uint32_t i = 0; i < 3; ++i) {
        roots[i].root = i;
        roots[i].registers.r29 = 0xFFFFFFFF80300000ull + 0x1000 * i;
    }
    Sections sections = small_sections();
    sections[SectionId::guest_memory] = dwg::state::capture_memory(memory.data(), roots, {});
    const std::filesystem::path path = folder.path() / "python.state";
    const std::filesystem::path extracted = folder.path() / "section1.bin";
    EXPECT_TRUE(dwg::state::write_state_file(path, sections));

    dwg::test::ProgramResult result =
        dwg::test::run_program({DWG_PYTHON3, STATE_READER_SCRIPT, path.string(), extracted.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "sections=10 header_crc=ok payload_crcs=ok\n");
    EXPECT_EQ(dwg::test::read_file_bytes(extracted), sections[SectionId::guest_memory]);

    // The reader sees damage too.
    Bytes damaged = dwg::test::read_file_bytes(path);
    damaged[damaged.size() - 1] ^= 0x01; // the last byte of section 10
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    result = dwg::test::run_program({DWG_PYTHON3, STATE_READER_SCRIPT, path.string(), extracted.string()});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("section 10 CRC mismatch"), std::string::npos) << result.err;
}

struct BadFile {
    std::string name;
    Bytes bytes;
    std::string message;
};

TEST_F(StateFile, BadFilesAreRefusedWithOneMessageEach) {
    const std::vector<Entry> entries = entries_of(small_sections());
    const Bytes good = craft(game, entries);
    const size_t count = entries.size();
    auto changed = [&](const std::function<void(Bytes&)>& change) {
        Bytes file = good;
        change(file);
        return file;
    };
    auto resealed = [&](const std::function<void(Bytes&)>& change) {
        return changed([&](Bytes& file) {
            change(file);
            reseal(file, count);
        });
    };

    std::vector<BadFile> cases = {
        {"empty", {}, "Not a save state file"},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), "Not a save state file"},
        {"wrong magic", changed([](Bytes& f) { f[7] = 'X'; }), "Not a save state file"},
        {"version 2", changed([](Bytes& f) { set32(f, 8, 2); }), "Unsupported save state version 2"},
        {"count 0", changed([](Bytes& f) { set32(f, 12, 0); }), "Save state file has an invalid section table"},
        {"count 17", changed([](Bytes& f) { set32(f, 12, 17); }), "Save state file has an invalid section table"},
        {"game id length 65", changed([](Bytes& f) { set32(f, 24, 65); }), "Save state file is damaged"},
        {"cut in the table", Bytes(good.begin(), good.begin() + entry_at(3) + 5), "Save state file is truncated"},
        {"cut in a payload", Bytes(good.begin(), good.end() - 1), "Save state file is truncated"},
        {"flipped bit in the header", changed([](Bytes& f) { f[16] ^= 0x20; }), "Save state file is damaged"},
        {"flipped bit in a table length", changed([](Bytes& f) { f[entry_at(4) + 16] ^= 0x01; }),
         "Save state file is damaged"},
        {"duplicate id", resealed([](Bytes& f) { set32(f, entry_at(4), 2); }),
         "Save state file has an invalid section table"},
        {"unknown id", resealed([](Bytes& f) { set32(f, entry_at(9), 11); }),
         "Save state file has an invalid section table"},
        {"id 0", resealed([](Bytes& f) { set32(f, entry_at(0), 0); }), "Save state file has an invalid section table"},
        {"reserved word set", resealed([](Bytes& f) { set32(f, entry_at(5) + 4, 1); }),
         "Save state file has an invalid section table"},
        {"overlapping payloads", resealed([](Bytes& f) { std::memcpy(&f[entry_at(6) + 8], &f[entry_at(5) + 8], 8); }),
         "Save state file has an invalid section table"},
        {"a gap between payloads", resealed([](Bytes& f) { set64(f, entry_at(0) + 16, 2); }),
         "Save state file has an invalid section table"},
        {"a payload past the end", resealed([](Bytes& f) { set64(f, entry_at(9) + 16, 13); }),
         "Save state file is truncated"},
        {"a trailing byte", changed([](Bytes& f) { f.push_back(0); }), "Save state file has an invalid section table"},
        {"another game id", craft({game.rom_digest, u8"state.test.other"}, entries),
         "Save state belongs to another game"},
        {"another ROM digest", craft({game.rom_digest ^ 1, game.game_id}, entries),
         "Save state belongs to another game"},
    };
    std::vector<Entry> nine = entries;
    nine.erase(nine.begin() + 6);
    cases.push_back({"missing id", craft(game, nine), "Save state file has an invalid section table"});
    for (size_t index = 0; index < count; ++index) {
        size_t at = header_end(count);
        for (size_t before = 0; before < index; ++before) {
            at += entries[before].payload.size();
        }
        cases.push_back({"flipped bit in payload " + std::to_string(index + 1),
                         changed([&](Bytes& f) { f[at + entries[index].payload.size() - 1] ^= 0x80; }),
                         "Save state file is damaged"});
    }

    ASSERT_EQ(read_error(good), "accepted");
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(read_error(bad.bytes), bad.message);
    }
}

TEST_F(StateFile, MissingAndOversizedFilesAreRefusedBeforeReading) {
    EXPECT_EQ(error_of([&] { dwg::state::read_state_file(folder.path() / "absent.state"); }),
              "No save state in this slot");
    EXPECT_EQ(error_of([&] { dwg::state::read_state_file(folder.path()); }), "Save state file could not be read");

    // Sparse: no gigabyte is written or read.
    const std::filesystem::path huge = folder.path() / "huge.state";
    std::ofstream(huge).put('D');
    std::filesystem::resize_file(huge, dwg::state::max_state_file_size + 1);
    EXPECT_EQ(error_of([&] { dwg::state::read_state_file(huge); }), "Save state file is too large");
}

TEST_F(StateFile, AFailedWriteKeepsThePreviousFile) {
    const std::filesystem::path path = folder.path() / "kept.state";
    EXPECT_TRUE(dwg::state::write_state_file(path, small_sections()));
    const Bytes before = dwg::test::read_file_bytes(path);

    Sections other = small_sections();
    other[SectionId::renderer] = {1, 2, 3};
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::rename);
    EXPECT_EQ(error_of([&] { (void)dwg::state::write_state_file(path, other); }), "Could not write the save state file");
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
    EXPECT_EQ(dwg::test::read_file_bytes(path), before);

    // A failed folder sync: the new file is in place, and the result says it is not known to be on disk.
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::sync_folder);
    const bool durable = dwg::state::write_state_file(path, other);
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
    EXPECT_FALSE(durable);
    EXPECT_EQ(dwg::state::read_state_file(path).payloads, other.payloads);
}

TEST(StateFileGame, NothingIsWrittenOrReadWithoutARunningGameOrForAnUnfitId) {
    dwg::test::TempFolder folder{"dwg-save-states"};
    const char* message = "Save states need a registered running game";
    EXPECT_EQ(error_of([&] { (void)dwg::state::write_state_file(folder.path() / "a.state", small_sections()); }), message);
    EXPECT_EQ(error_of([&] { dwg::state::read_state_file(folder.path() / "a.state"); }), message);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "a.state"));

    EXPECT_THROW(dwg::state::encode_state_file({1, u8""}, small_sections()), std::invalid_argument);
    EXPECT_THROW(dwg::state::encode_state_file({1, std::u8string(65, u8'x')}, small_sections()), std::invalid_argument);
    const GameIdentity longest{1, std::u8string(64, u8'x')};
    EXPECT_EQ(dwg::state::decode_state_file(dwg::state::encode_state_file(longest, small_sections()), longest).payloads,
              small_sections().payloads);
}

} // namespace
} // namespace save_states_test
