// Mod code compiled in process: its functions compute what the emulator computes on the same MIPS
// code, and every binding a live handle offers (imports, calls into the game, section addresses,
// the event base) reaches the generated code.

#include "../MipsXlat/guest_memory.hpp"
#include "code_fixtures.hpp"
#include "mipself/elf_file.hpp"
#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/runtime_support.h"
#include "recomp/thread_function.hpp"
#include "test_support/run_program.hpp"

#include <MipsXlat/context.hpp>
#include <MipsXlat/live_generator.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using recomp::mods::LiveRecompilerCodeHandle;
using recomp::mods::ModCodeHandleInputs;

constexpr uint32_t kStackTop = 0x80F00000;
constexpr uint32_t kBaseEventIndex = 5;

std::vector<std::pair<uint32_t, int32_t>> triggered; // event index, first argument

void record_event(uint8_t*, recomp_context* ctx, uint32_t event_index) {
    triggered.emplace_back(event_index, static_cast<int32_t>(ctx->r4));
}

recomp_func_t* no_lookup(int32_t vram) {
    ADD_FAILURE() << "unexpected lookup of " << std::hex << vram;
    return nullptr;
}

void host_dep_add(uint8_t*, recomp_context* ctx) {
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(ctx->r4 + ctx->r5 + 1000)));
}

ModCodeHandleInputs inputs_for(int32_t* game_section_addresses) {
    ModCodeHandleInputs inputs;
    inputs.base_event_index = kBaseEventIndex;
    inputs.recomp_trigger_event = record_event;
    inputs.get_function = no_lookup;
    inputs.cop0_status_write = cop0_status_write;
    inputs.cop0_status_read = cop0_status_read;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.reference_section_addresses = game_section_addresses;
    return inputs;
}

std::unique_ptr<LiveRecompilerCodeHandle> make_handle(const MipsXlat::Context& context, int32_t* game_addresses) {
    return std::make_unique<LiveRecompilerCodeHandle>(context, inputs_for(game_addresses), recomp::mods::HookSlotMap{},
                                                      recomp::mods::HookSlotMap{}, std::vector<size_t>{}, false);
}

// Copies a section's bytes to `address` in guest memory, byte A at (A XOR 3) as the console sees it.
void place_section(const mipsxlat_test::GuestMemory& memory, const MipsXlat::Context& context,
                   const MipsXlat::Section& section, uint32_t address) {
    for (uint32_t i = 0; i < section.size; ++i) {
        memory.rdram()[((address + i) ^ 3u) - 0x80000000u] = context.rom.at(section.rom_addr + i);
    }
}

// Every section at its link address, told to the handle.
void place_mod(const mipsxlat_test::GuestMemory& memory, const MipsXlat::Context& context,
               recomp::mods::ModCodeHandle& handle) {
    for (size_t i = 0; i < context.sections.size(); ++i) {
        place_section(memory, context, context.sections[i], context.sections[i].ram_addr);
        handle.set_local_section_address(i, static_cast<int32_t>(context.sections[i].ram_addr));
    }
}

int32_t call(recomp::mods::ModCodeHandle& handle, size_t function, uint8_t* rdram, int32_t a, int32_t b = 0) {
    recomp_context ctx{};
    recomp::initialize_context(ctx);
    ctx.r4 = static_cast<gpr>(static_cast<int64_t>(a));
    ctx.r5 = static_cast<gpr>(static_cast<int64_t>(b));
    ctx.r29 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(kStackTop)));
    recomp::mods::call_function_handle(handle.get_function_handle(function), rdram, &ctx);
    return static_cast<int32_t>(ctx.r2);
}

uint32_t parse_hex(const std::string& text) {
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

TEST(LiveCodeHandle, FunctionsMatchTheEmulatorOnTheSameCode) {
    const auto emulated = dwg::test::run_program({"qemu-mips", DWG_CODE_MATH_QEMU});
    ASSERT_TRUE(emulated.exited && emulated.status == 0) << emulated.err;

    const MipsXlat::Context context = mods_test::built_context("code_mod");
    mipsxlat_test::GuestMemory memory(16u << 20);
    auto& game = mods_test::fake_game();
    auto handle = make_handle(context, game.section_addresses());
    ASSERT_TRUE(handle->good());
    EXPECT_EQ(handle->get_api_version(), 1u);
    place_mod(memory, context, *handle);

    std::istringstream lines(emulated.out);
    std::string line;
    int32_t a = 0, b = 0;
    size_t compared = 0;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        const std::string label = line.substr(0, eq);
        const uint32_t value = parse_hex(line.substr(eq + 1));
        if (label == "a") {
            a = static_cast<int32_t>(value);
        } else if (label == "b") {
            b = static_cast<int32_t>(value);
        } else {
            SCOPED_TRACE(label + "(" + std::to_string(a) + ", " + std::to_string(b) + ")");
            EXPECT_EQ(static_cast<uint32_t>(call(*handle, mods_test::function_index(context, label), memory.rdram(), a, b)),
                      value);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 44u); // eleven input pairs, four functions
}

TEST(LiveCodeHandle, BindingsReachTheGeneratedCode) {
    const MipsXlat::Context context = mods_test::built_context("code_mod");
    mipsxlat_test::GuestMemory memory(16u << 20);
    auto& game = mods_test::fake_game();
    auto handle = make_handle(context, game.section_addresses());
    ASSERT_TRUE(handle->good());
    EXPECT_EQ(handle->get_base_event_index(), kBaseEventIndex);
    place_mod(memory, context, *handle);

    // The mod's data section, copied a second time elsewhere with another value of code_bias: the
    // code must read the copy its section address names.
    const mipself::ElfFile elf = mipself::ElfFile::load(mods_test::test_mods_dir / "code_mod.build" / "mod.elf");
    const uint32_t bias_address = elf.find_symbol("code_bias")->value;
    size_t data_section = context.sections.size();
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const auto& s = context.sections[i];
        if (bias_address >= s.ram_addr && bias_address < s.ram_addr + s.size) data_section = i;
    }
    ASSERT_LT(data_section, context.sections.size());
    const uint32_t moved = context.sections[data_section].ram_addr + 0x100000;
    place_section(memory, context, context.sections[data_section], moved);
    memory.word(moved + (bias_address - context.sections[data_section].ram_addr)) = 1000;
    handle->set_local_section_address(data_section, static_cast<int32_t>(moved));

    const size_t count = mods_test::function_index(context, "code_count");
    EXPECT_EQ(call(*handle, count, memory.rdram(), 2), 1002);
    EXPECT_EQ(call(*handle, count, memory.rdram(), 3), 1005);
    EXPECT_EQ(memory.word(bias_address), 40u); // the linked copy stays as it was

    // One import, called from two functions.
    handle->set_imported_function(mods_test::import_index(context, "dep_add"), host_dep_add);
    EXPECT_EQ(call(*handle, mods_test::function_index(context, "code_call_import"), memory.rdram(), 3, 4), 2014);
    EXPECT_EQ(call(*handle, mods_test::function_index(context, "code_call_import_again"), memory.rdram(), 5), 1104);

    // Calls into the game reach the game's host functions.
    std::string error;
    ASSERT_EQ(handle->populate_reference_symbols(context, error), recomp::mods::CodeModLoadError::Good) << error;
    EXPECT_EQ(call(*handle, mods_test::function_index(context, "code_call_game"), memory.rdram(), 7), 7 * 3 + 8);
    EXPECT_EQ(mods_test::game_scale_calls, 1);
    EXPECT_EQ(mods_test::game_add_calls, 1);

    // The mod's first event is the global event at its base index.
    triggered.clear();
    EXPECT_EQ(call(*handle, mods_test::function_index(context, "code_fire"), memory.rdram(), 9), 9);
    ASSERT_EQ(triggered.size(), 1u);
    EXPECT_EQ(triggered[0], std::make_pair(kBaseEventIndex + 0, 10));
}

TEST(LiveCodeHandle, CallsIntoNoGameFunctionAreReported) {
    const MipsXlat::Context built = mods_test::built_context("code_mod");
    const mods_test::GameFunctionPlace scale = mods_test::game_function_place("game_scale");
    struct Case {
        const char* what;
        uint16_t section;
        uint32_t offset;
    };
    const Case cases[] = {
        {"an offset inside a function", scale.section, scale.offset + 4},
        {"a section the game does not have", 10, scale.offset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MipsXlat::Context context = built;
        bool moved = false;
        for (auto& section : context.sections) {
            for (auto& reloc : section.relocs) {
                if (reloc.reference_symbol && reloc.target_section == scale.section &&
                    reloc.target_section_offset == scale.offset) {
                    reloc.target_section = c.section;
                    reloc.target_section_offset = c.offset;
                    moved = true;
                }
            }
        }
        ASSERT_TRUE(moved);
        // The symbol file describes every game section up to the highest one named.
        if (context.reference_sections.size() <= c.section) context.reference_sections.resize(c.section + 1u);
        auto& game = mods_test::fake_game();
        auto handle = make_handle(context, game.section_addresses());
        ASSERT_TRUE(handle->good());
        std::string error;
        EXPECT_EQ(handle->populate_reference_symbols(context, error),
                  recomp::mods::CodeModLoadError::ReferenceSymbolNotFound);
        char expected[64];
        std::snprintf(expected, sizeof expected, "section: %x func offset: 0x%x", c.section, c.offset);
        EXPECT_EQ(error, expected);
    }
    EXPECT_EQ(recomp::mods::reference_symbol_error(10, 0x1A4), "section: a func offset: 0x1a4");
}

void* refuse_memory(size_t) {
    return nullptr;
}

TEST(LiveCodeHandle, FailedCompilationGivesABadHandle) {
    const MipsXlat::Context built = mods_test::built_context("code_mod");
    auto& game = mods_test::fake_game();

    // A function whose first word is a reserved instruction, which translation refuses.
    MipsXlat::Context broken = built;
    const size_t victim = mods_test::function_index(broken, "code_count");
    broken.functions[victim].words.front() = __builtin_bswap32(0x7C00003Bu);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto bad_code = make_handle(broken, game.section_addresses());
    testing::internal::GetCapturedStdout();
    const std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bad_code->good());
    EXPECT_NE(complaint.find("code_count"), std::string::npos) << complaint;

    const auto saved = MipsXlat::ExecMemory::allocate;
    MipsXlat::ExecMemory::allocate = refuse_memory;
    auto no_memory = make_handle(built, game.section_addresses());
    MipsXlat::ExecMemory::allocate = saved;
    EXPECT_FALSE(no_memory->good());

    EXPECT_TRUE(make_handle(built, game.section_addresses())->good());
}

} // namespace
