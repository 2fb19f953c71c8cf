#include "overlay_fixture.hpp"

#include "test_support/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <vector>

namespace base_exports_test {

using namespace overlay_test;

int32_t at(uint32_t address) {
    return static_cast<int32_t>(address);
}

TEST(BaseExports, FirstRegistrationOfANameWins) {
    recomp::overlays::register_base_export("test_alloc", guest_function<1>);
    recomp::overlays::register_base_export("test_alloc", guest_function<2>);
    EXPECT_EQ(recomp::overlays::get_base_export("test_alloc"), guest_function<1>);
    EXPECT_EQ(recomp::overlays::get_base_export("test_unknown"), nullptr);

    recomp_func_ext_t* ext = [](uint8_t*, recomp_context* ctx, uintptr_t caller) { ctx->r2 = caller; };
    recomp::overlays::register_ext_base_export("test_ext", ext);
    recomp::overlays::register_ext_base_export("test_ext", [](uint8_t*, recomp_context*, uintptr_t) {});
    EXPECT_EQ(recomp::overlays::get_ext_base_export("test_ext"), ext);
    EXPECT_EQ(recomp::overlays::get_ext_base_export("test_alloc"), nullptr) << "the two maps are separate";
}

TEST(BaseExports, EventsAreNumberedInRegistrationOrder) {
    // Names of this run's own: the event table only grows, and a repeated run registers again.
    static int run = 0;
    const std::string suffix = "_" + std::to_string(run++);
    const std::string a = "test_event_a" + suffix, b = "test_event_b" + suffix, c = "test_event_c" + suffix;
    const char* const names[] = {a.c_str(), b.c_str(), a.c_str(), nullptr};
    size_t before = recomp::overlays::num_base_events();
    recomp::overlays::register_base_events(names);
    EXPECT_EQ(recomp::overlays::num_base_events(), before + 2);
    EXPECT_EQ(recomp::overlays::get_base_event_index(a), 0);
    EXPECT_EQ(recomp::overlays::get_base_event_index(b), 1);
    EXPECT_EQ(recomp::overlays::get_base_event_index(c), -1);
}

TEST(BaseExports, ManualPatchSymbolRange) {
    const std::pair<uint32_t, bool> cases[] = {
        {0x8EFFFFFF, false}, {0x8F000000, true}, {0x8FFFFFFF, true}, {0x90000000, false}, {0x0F000000, false}};
    for (auto [address, expected] : cases) {
        EXPECT_EQ(is_manual_patch_symbol(address), expected) << std::hex << address;
    }
}

TEST(BaseExports, ManualPatchSymbolsAreFoundThroughTheReservedSection) {
    GameTable table;
    table.start();
    const ManualPatchSymbol symbols[] = {
        {0x8F000100, guest_function<41>}, {0x8F000200, guest_function<42>}, {0x8F000300, nullptr}};
    // Once a process: a second registration of an address ends it, and a repeated run comes here again.
    static const bool registered = (recomp::overlays::register_manual_patch_symbols(symbols), true);
    (void)registered;
    using recomp::overlays::get_func_by_section_index_function_offset;
    EXPECT_EQ(get_func_by_section_index_function_offset(0xFFFE, 0x8F000100), guest_function<41>);
    EXPECT_EQ(get_func_by_section_index_function_offset(0xFFFE, 0x8F000200), guest_function<42>);
    EXPECT_EQ(get_func_by_section_index_function_offset(0xFFFE, 0x8F000300), nullptr) << "past the list end";
    EXPECT_EQ(get_func_by_section_index_function_offset(0xFFFD, 0x8F000100), nullptr) << "other section index";

    auto result = dwg::test::run_in_child([] {
        const ManualPatchSymbol again[] = {{0x8F000400, guest_function<43>}, {0x8F000100, guest_function<44>},
                                           {0, nullptr}};
        recomp::overlays::register_manual_patch_symbols(again);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Duplicate manual patch symbol address: 8F000100\n");
    EXPECT_THAT(result.err, ::testing::MatchesRegex(
                                "Duplicate manual patch symbol address \\(syms\\.ld\\)!\n"
                                "Exiting with exit status '1'\\. Function register_manual_patch_symbols, at file "
                                "lib/R64AdazizIvazavo/libruntime/src/base_exports\\.cpp:[0-9]+\n"));
}

TEST(PatchCode, NothingRegisteredMeansEmptyAnswers) {
    recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
    EXPECT_TRUE(recomp::overlays::get_patch_binary().empty());
    EXPECT_TRUE(recomp::overlays::get_base_patched_funcs().empty());
    EXPECT_TRUE(recomp::overlays::get_patch_vrom_to_section_map().empty());
    EXPECT_EQ(recomp::overlays::get_patch_section_ram_addr(0), 0xFFFFFFFFu);
    EXPECT_EQ(recomp::overlays::get_patch_section_rom_addr(0), 0xFFFFFFFFu);
    EXPECT_EQ(recomp::overlays::get_patch_function_entry(0, 0), nullptr);
    EXPECT_TRUE(recomp::overlays::get_patch_section_relocs(0).empty());

    std::vector<uint8_t> rdram(0x1000, 0xEE);
    recomp::overlays::read_patch_data(rdram.data(), 0x80000000);
    EXPECT_EQ(std::count(rdram.begin(), rdram.end(), 0xEE), 0x1000);
}

TEST(PatchCode, PatchesEnterTheFunctionMapAndNameExportsAndPatchedFunctions) {
    GameTable table;
    // The patch code replaces the first function of the game's second section.
    std::array<FuncEntry, 2> patch_funcs{{{guest_function<51>, 0x0, 0x10}, {guest_function<52>, 0x10, 0x10}}};
    std::array<RelocEntry, 2> patch_relocs{{{0x4, 0, 1, R_MIPS_LO16}, {0x8, 0, 1, R_MIPS_26}}};
    std::array<SectionTableEntry, 2> patch_sections{{
        {0x9000, 0x80600000, 0x20, patch_funcs.data(), patch_funcs.size(), patch_relocs.data(), 2, 0},
        {0x9000, 0x80700000, 0x10, patch_funcs.data() + 1, 1, nullptr, 0, 0},
    }};
    table.second_funcs[0].func = guest_function<52>;
    const char data[] = "PATCHED";
    recomp::overlays::register_patches(data, 7, patch_sections.data(), patch_sections.size());
    recomp::overlays::register_overlays({table.sections.data(), table.sections.size(), 5},
                                        {table.overlay_ids.data(), table.overlay_ids.size()});
    recomp::overlays::init_overlays();
    recomp::overlays::prepare_state({}, 0x800000).commit();

    EXPECT_EQ(get_function(at(0x80600000)), guest_function<51>);
    EXPECT_EQ(get_function(at(0x80600010)), guest_function<52>);
    EXPECT_EQ(get_function(at(0x80700010)), guest_function<52>);
    EXPECT_TRUE(recomp::overlays::capture_state(0x800000).empty()) << "patch functions belong to the defaults";

    EXPECT_EQ(recomp::overlays::get_patch_vrom_to_section_map().at(0x9000), 0) << "the first section keeps the ROM";
    EXPECT_EQ(recomp::overlays::get_patch_section_ram_addr(1), 0x80700000u);
    EXPECT_EQ(recomp::overlays::get_patch_section_rom_addr(1), 0x9000u);
    EXPECT_EQ(recomp::overlays::get_patch_section_ram_addr(2), 0xFFFFFFFFu);
    EXPECT_EQ(recomp::overlays::get_patch_function_entry(0, 1)->func, guest_function<52>);
    EXPECT_EQ(recomp::overlays::get_patch_function_entry(0, 2), nullptr);
    EXPECT_EQ(recomp::overlays::get_patch_section_relocs(0).size(), 2u);
    FuncEntry entry{};
    EXPECT_TRUE(recomp::overlays::get_patch_func_entry_by_section_index_function_offset(0, 0x10, entry));
    EXPECT_EQ(entry.func, guest_function<52>);
    EXPECT_FALSE(recomp::overlays::get_patch_func_entry_by_section_index_function_offset(0, 0x20, entry));
    EXPECT_FALSE(recomp::overlays::get_patch_func_entry_by_section_index_function_offset(1, 0x10, entry))
        << "offset at the section's end";

    // Patch data lands in guest memory with the byte order of 32-bit words.
    std::vector<uint8_t> rdram(0x2000, 0);
    recomp::overlays::read_patch_data(rdram.data(), 0x80001000);
    EXPECT_EQ(std::string(recomp::overlays::get_patch_binary().begin(), recomp::overlays::get_patch_binary().end()),
              "PATCHED");
    const char expected[] = {'C', 'T', 'A', 'P', 0, 'D', 'E', 'H'};
    EXPECT_EQ(std::memcmp(rdram.data() + 0x1000, expected, sizeof(expected)), 0);

    auto patched = recomp::overlays::get_base_patched_funcs();
    ASSERT_EQ(patched.size(), 1u);
    EXPECT_EQ(patched.at(guest_function<52>).patch_section, 0u);
    EXPECT_EQ(patched.at(guest_function<52>).function_index, 1u);

    const FunctionExport exports[] = {{"test_patch_export", 0x80600010}, {"test_missing_export", 0x80650000},
                                      {nullptr, 0}};
    recomp::overlays::register_base_exports(exports);
    EXPECT_EQ(recomp::overlays::get_base_export("test_patch_export"), guest_function<52>);
    EXPECT_EQ(recomp::overlays::get_base_export("test_missing_export"), nullptr);

    // An unload removes the entries at its range even where they held patch functions.
    load_overlays(0x2000, 0x80600000, 0x100);
    unload_overlays(0x80600000, 0x100);
    auto result = dwg::test::run_in_child([] { get_function(at(0x80600000)); });
    EXPECT_EQ(result.status, SIGABRT);
    EXPECT_EQ(get_function(at(0x80600010)), guest_function<52>) << "no function of the section was there";
    EXPECT_EQ(get_function(at(0x80700010)), guest_function<52>);
    recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
}

} // namespace base_exports_test
