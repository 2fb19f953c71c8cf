#include "overlay_fixture.hpp"

#include "test_support/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace overlays_test {

using namespace overlay_test;
using recomp::overlays::SectionBinding;

std::vector<SectionBinding> loaded() {
    return recomp::overlays::capture_state(0x800000);
}

bool same(const std::vector<SectionBinding>& a, const std::vector<SectionBinding>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].rom_addr != b[i].rom_addr || a[i].ram_addr != b[i].ram_addr || a[i].size != b[i].size) {
            return false;
        }
    }
    return true;
}

std::string describe(const std::vector<SectionBinding>& bindings) {
    std::string text;
    char line[64];
    for (const SectionBinding& b : bindings) {
        std::snprintf(line, sizeof(line), "[rom %X at %X size %X] ", b.rom_addr, b.ram_addr, b.size);
        text += line;
    }
    return text;
}

int32_t at(uint32_t address) {
    return static_cast<int32_t>(address);
}

class Overlays : public ::testing::Test {
protected:
    void SetUp() override { table.start(); }
    GameTable table;
};

TEST_F(Overlays, InitSortsByRomAndSetsCompiledAddresses) {
    const auto& by_rom = recomp::overlays::get_vrom_to_section_map();
    EXPECT_EQ(by_rom.size(), 4u);
    EXPECT_EQ(by_rom.at(boot_rom), 0);
    EXPECT_EQ(by_rom.at(first_rom), 1);
    EXPECT_EQ(by_rom.at(second_rom), 2);
    EXPECT_EQ(by_rom.at(tail_rom), 3);
    EXPECT_EQ(table.sections[0].rom_addr, boot_rom);

    ASSERT_NE(section_addresses, nullptr);
    EXPECT_EQ(section_addresses[0], at(boot_ram));
    EXPECT_EQ(section_addresses[1], at(first_ram));
    EXPECT_EQ(section_addresses[2], at(second_ram));
    EXPECT_EQ(section_addresses[3], at(tail_ram));
    EXPECT_EQ(section_addresses[4], 0) << "a slot without a code section stays 0";

    EXPECT_EQ(recomp::overlays::get_section_ram_addr(1), first_ram);
    EXPECT_EQ(recomp::overlays::get_section_ram_addr(4), 0xFFFFFFFFu);
    EXPECT_EQ(recomp::overlays::get_section_relocs(1).size(), 1u);
    EXPECT_EQ(recomp::overlays::get_section_relocs(1)[0].type, R_MIPS_HI16);
    EXPECT_TRUE(recomp::overlays::get_section_relocs(4).empty());
    EXPECT_TRUE(loaded().empty());
}

TEST_F(Overlays, SectionQueriesFindFunctionsByOffsetWithinTheSection) {
    FuncEntry entry{};
    EXPECT_TRUE(recomp::overlays::get_func_entry_by_section_index_function_offset(1, 0x40, entry));
    EXPECT_EQ(entry.func, guest_function<12>);
    EXPECT_EQ(entry.rom_size, 0xC0u);
    EXPECT_FALSE(recomp::overlays::get_func_entry_by_section_index_function_offset(1, 0x44, entry));
    EXPECT_FALSE(recomp::overlays::get_func_entry_by_section_index_function_offset(7, 0, entry));

    // The tail section declares one function, but give it both to reach the entry at its end.
    table.sections[3].num_funcs = 2;
    EXPECT_EQ(recomp::overlays::get_func_by_section_index_function_offset(3, 0x100), nullptr);
    EXPECT_EQ(recomp::overlays::get_func_by_section_index_function_offset(3, 0), guest_function<31>);

    EXPECT_EQ(recomp::overlays::get_func_by_section_rom_function_vram(second_rom, second_ram + 0x20),
              guest_function<22>);
    EXPECT_EQ(recomp::overlays::get_func_by_section_rom_function_vram(0x2104, second_ram), nullptr);
    EXPECT_EQ(recomp::overlays::get_func_by_section_rom_function_vram(second_rom, second_ram + 0x10), nullptr);
}

struct LoadCase {
    const char* name;
    uint32_t rom, ram, size;
    std::vector<SectionBinding> expected;
};

TEST_F(Overlays, LoadMarksWhollyContainedSectionsAtTheirOffsetFromTheDma) {
    const LoadCase cases[] = {
        {"two adjacent sections", 0x2000, 0x80400000, 0x180,
         {{first_rom, 0x80400000, first_size}, {second_rom, 0x80400100, second_size}}},
        {"exactly one section", 0x2000, 0x80400000, 0x100, {{first_rom, 0x80400000, first_size}}},
        {"one byte short of a section", 0x2000, 0x80400000, 0xFF, {}},
        {"inside a section", 0x2080, 0x80400000, 0x40, {}},
        {"starting inside the first", 0x2010, 0x80400000, 0x200, {{second_rom, 0x804000F0, second_size}}},
        {"the boot code", 0x1000, 0x80000400, 0x100000,
         {{boot_rom, 0x80000400, boot_size},
          {first_rom, 0x80001400, first_size},
          {second_rom, 0x80001500, second_size},
          {tail_rom, 0x80002400, tail_size}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        table.start();
        load_overlays(c.rom, c.ram, c.size);
        std::vector<SectionBinding> now = loaded();
        EXPECT_TRUE(same(now, c.expected)) << describe(now);
        for (const SectionBinding& b : c.expected) {
            uint16_t position = recomp::overlays::get_vrom_to_section_map().at(b.rom_addr);
            const SectionTableEntry& section = table.sections[position];
            EXPECT_EQ(section_addresses[section.index], at(b.ram_addr));
            for (size_t f = 0; f < section.num_funcs; ++f) {
                EXPECT_EQ(get_function(at(b.ram_addr + section.funcs[f].offset)), section.funcs[f].func);
            }
        }
    }
}

struct UnloadCase {
    const char* name;
    uint32_t ram, size;
    std::vector<SectionBinding> remaining;
};

TEST_F(Overlays, UnloadRemovesSectionsWhollyInsideTheRange) {
    const std::vector<SectionBinding> both{{first_rom, 0x80400000, first_size}, {second_rom, 0x80400100, second_size}};
    const UnloadCase cases[] = {
        {"size zero", 0x80400000, 0, both},
        {"a range that misses both", 0x80500000, 0x1000, both},
        {"the first only", 0x80400000, 0x100, {both[1]}},
        {"the second only", 0x80400100, 0x80, {both[0]}},
        {"both", 0x80400000, 0x180, {}},
        {"ending exactly at 4 GiB", 0x80000000, 0x80000000, {}},
    };
    for (const UnloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        table.start();
        load_overlays(0x2000, 0x80400000, 0x180);
        unload_overlays(c.ram, c.size);
        std::vector<SectionBinding> now = loaded();
        EXPECT_TRUE(same(now, c.remaining)) << describe(now);
        bool first_loaded = now.size() == 2 || (now.size() == 1 && now[0].rom_addr == first_rom);
        bool second_loaded = now.size() == 2 || (now.size() == 1 && now[0].rom_addr == second_rom);
        EXPECT_EQ(section_addresses[1], at(first_loaded ? 0x80400000 : first_ram));
        EXPECT_EQ(section_addresses[2], at(second_loaded ? 0x80400100 : second_ram));
    }
}

TEST_F(Overlays, ByIdLoadsUnloadsAndMoves) {
    load_overlay_by_id(0, 0x80400000);
    EXPECT_TRUE(same(loaded(), {{first_rom, 0x80400000, first_size}}));
    load_overlay_by_id(0, 0x80500000); // moves: the old address is unloaded first
    EXPECT_TRUE(same(loaded(), {{first_rom, 0x80500000, first_size}}));
    EXPECT_EQ(get_function(at(0x80500040)), guest_function<12>);
    load_overlay_by_id(1, 0x80600000);
    unload_overlay_by_id(0);
    EXPECT_TRUE(same(loaded(), {{second_rom, 0x80600000, second_size}}));
    EXPECT_EQ(section_addresses[1], at(first_ram));
    unload_overlay_by_id(0); // not loaded: nothing happens
    unload_overlay_by_id(9); // no such id
    load_overlay_by_id(9, 0x80700000);
    EXPECT_TRUE(same(loaded(), {{second_rom, 0x80600000, second_size}}));
}

void record_failure(int32_t vram, const char* caller) {
    std::printf("callback vram=%08X caller=%s\n", static_cast<uint32_t>(vram), caller);
    std::fflush(stdout); // the process aborts right after
}

struct LookupFailureCase {
    const char* name;
    void (*lookup)();
    const char* first_line;
    const char* callback_line;
};

TEST_F(Overlays, FailedLookupPrintsDiagnosticsCallsTheCallbackAndAborts) {
    // The first section was loaded and unloaded again, so its former addresses must fail.
    load_overlays(0x2000, 0x80400000, 0x180);
    unload_overlays(0x80400000, 0x100);
    recomp::overlays::register_function_lookup_failure_callback(record_failure);
    const char* section_line =
        "DWG_LOADED_SECTION index=0 table_index=2 rom=0x00002100 original_ram=0x80200000 loaded_ram=0x80400100 "
        "size=0x00000080\n";
    const LookupFailureCase cases[] = {
        {"named caller", [] { get_function_with_caller(at(0x80400000), "func_80123456"); },
         "DWG_FUNCTION_LOOKUP_FAILURE target=0x80400000 caller=func_80123456 loaded_sections=1\n",
         "callback vram=80400000 caller=func_80123456\n"},
        {"null caller", [] { get_function_with_caller(at(0x80400040), nullptr); },
         "DWG_FUNCTION_LOOKUP_FAILURE target=0x80400040 caller=unknown loaded_sections=1\n",
         "callback vram=80400040 caller=unknown\n"},
        {"thread entry", [] { get_function(at(0x80400004)); },
         "DWG_FUNCTION_LOOKUP_FAILURE target=0x80400004 caller=runtime-thread-entry loaded_sections=1\n",
         "callback vram=80400004 caller=runtime-thread-entry\n"},
    };
    for (const LookupFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = dwg::test::run_in_child(c.lookup);
        EXPECT_FALSE(result.exited);
        EXPECT_EQ(result.status, SIGABRT);
        EXPECT_EQ(result.err, std::string(c.first_line) + section_line);
        EXPECT_EQ(result.out, c.callback_line);
    }
    recomp::overlays::register_function_lookup_failure_callback(nullptr);
    EXPECT_EQ(get_function(at(0x80400100)), guest_function<21>) << "the second section is still there";
}

TEST_F(Overlays, LookupFailureMarksLoadedRecordsOfUnknownPositions) {
    auto result = dwg::test::run_in_child([this] {
        load_overlays(0x2000, 0x80400000, 0x100);
        table.sections.pop_back(); // the table shrinks under a loaded record
        recomp::overlays::register_overlays({table.sections.data(), 1, 5}, {nullptr, 0});
        get_function(at(0x80900000));
    });
    EXPECT_EQ(result.status, SIGABRT);
    EXPECT_EQ(result.err,
              "DWG_FUNCTION_LOOKUP_FAILURE target=0x80900000 caller=runtime-thread-entry loaded_sections=1\n"
              "DWG_LOADED_SECTION index=0 invalid=1 loaded_ram=0x80400000\n");
}

struct FatalUnloadCase {
    const char* name;
    uint32_t ram, size;
    const char* message;
};

TEST_F(Overlays, BadUnloadsEndTheProcess) {
    const FatalUnloadCase cases[] = {
        {"partial", 0x80400080, 0x100,
         "Cannot partially unload section\n  rom: 0x00002000 size: 0x00000100 loaded_addr: 0x80400000\n"
         "  unloaded_ram: 0x80400080 unloaded_size : 0x00000100\n"},
        {"beyond 4 GiB", 0x80000000, 0x80000001, "Invalid overlay unload range: ram=0x80000000 size=0x80000001\n"},
    };
    load_overlays(0x2000, 0x80400000, 0x100);
    for (const FatalUnloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = dwg::test::run_in_child([&c] { unload_overlays(c.ram, c.size); });
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.err,
                    ::testing::MatchesRegex(std::string(c.message) +
                                            "Exiting with exit status '1'\\. Function unload_overlays, at file "
                                            "lib/R64AdazizIvazavo/libruntime/src/overlays\\.cpp:[0-9]+\n"));
    }
}

TEST_F(Overlays, AddedFunctionsAreFoundAndReplaceEntries) {
    load_overlays(0x2000, 0x80400000, 0x100);
    recomp::overlays::add_loaded_function(at(0x80400040), guest_function<99>);
    recomp::overlays::add_loaded_function(at(0x80F00000), guest_function<98>);
    EXPECT_EQ(get_function(at(0x80400040)), guest_function<99>);
    EXPECT_EQ(get_function(at(0x80F00000)), guest_function<98>);
    EXPECT_EQ(get_function(at(0x80400000)), guest_function<11>);
}

} // namespace overlays_test
