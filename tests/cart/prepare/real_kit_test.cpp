// The test cartridge prepared with the real test kit: the first start builds and installs its
// module, a second start takes it from the cache, and the module's code, called through the
// cartridge's forwarders on guest memory holding the cartridge's image, gives the same results as
// the cartridge's own objects under qemu, its runlink module included at two load addresses.
#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "sync_services.hpp"

#include "cartridge/relocation_list.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/prepare.hpp"
#include "mipself/elf_file.hpp"
#include "recomp/overlays.hpp"

#include "test_support/child_process.hpp"

// The cartridge's forwarders (its generated family) of the functions called here.
extern "C" {
void dwg_fwd_cart_compute_run_table(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_wide_integer(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_overlay_entry(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_overlay_resume(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_runlink_relocate(uint8_t* rdram, recomp_context* ctx);
}

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cart_test {

using namespace dwg::test_cartridge;
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRdramSize = 0x1000000;
// Two load addresses of the runlink module, whole 64 KiB steps apart as the game's loader moves it,
// clear of the main image and of the stack.
constexpr uint32_t kModuleBases[] = {0x80410000u, 0x80530000u};
// Where the relocation list is read to, below the stack.
constexpr uint32_t kListBuffer = 0x80700000u;
// Inputs (8 words) and outputs (42 words) of the second wide-integer run, 8-byte aligned.
constexpr uint32_t kWideInputs = 0x80780000u;
constexpr uint32_t kWideOutputs = kWideInputs + 0x40;
constexpr uint32_t kStackTop = 0x80800000u - 0x100;

// The values of the reference table lines whose label starts with `prefix`, in order.
std::vector<uint32_t> table_values(const std::string& text, const std::string& prefix) {
    std::vector<uint32_t> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) values.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.find('=') + 1), nullptr, 16)));
    }
    return values;
}

class GuestMemory {
public:
    // The main image only: the runlink module is placed by its loader.
    explicit GuestMemory(const mipself::ElfFile& elf) : elf_(elf), bytes_(kRdramSize) {
        for (const mipself::Segment& segment : elf.segments()) {
            if (segment.type != mipself::kSegmentLoad || segment.vaddr < 0x80000000u) continue;
            for (uint32_t i = 0; i < segment.filesz; ++i) store_byte(segment.vaddr + i, elf.bytes()[segment.offset + i]);
        }
    }
    uint8_t* rdram() { return bytes_.data(); }
    // Guest memory keeps each 32-bit word in host order.
    void store_byte(uint32_t address, uint8_t value) { bytes_.at((address & 0x1FFFFFFF) ^ 3) = value; }
    void store_word(uint32_t address, uint32_t value) { std::memcpy(&bytes_.at(address & 0x1FFFFFFF), &value, 4); }
    uint32_t word(uint32_t address) const {
        uint32_t value = 0;
        std::memcpy(&value, &bytes_.at(address & 0x1FFFFFFF), 4);
        return value;
    }
    uint32_t symbol(const char* name) const {
        const mipself::Symbol* found = elf_.find_symbol(name);
        if (found == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
        return found->value;
    }

private:
    const mipself::ElfFile& elf_;
    std::vector<uint8_t> bytes_;
};

// The words of a data symbol of a reference program (big-endian in its file).
std::vector<uint32_t> reference_words(const mipself::ElfFile& program, const char* name) {
    const mipself::Symbol* found = program.find_symbol(name);
    if (found == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    for (const mipself::Segment& segment : program.segments()) {
        if (segment.type != mipself::kSegmentLoad || found->value < segment.vaddr ||
            found->value + found->size > segment.vaddr + segment.filesz) {
            continue;
        }
        std::vector<uint32_t> words;
        for (uint32_t at = 0; at + 4 <= found->size; at += 4) {
            words.push_back(mipself::read_be32(program.bytes(), segment.offset + (found->value - segment.vaddr) + at));
        }
        return words;
    }
    throw std::runtime_error(std::string("symbol outside the loaded segments: ") + name);
}

// Runs a guest function through its forwarder with a stack near the top of memory, its arguments
// passed as the game's calls pass them (four in registers, the rest in the caller's stack frame);
// returns the function's 32-bit result.
uint32_t call(GuestMemory& memory, recomp_func_t* forwarder, std::initializer_list<uint32_t> arguments = {}) {
    recomp_context ctx{};
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(kStackTop));
    gpr* const registers[] = {&ctx.r4, &ctx.r5, &ctx.r6, &ctx.r7};
    uint32_t i = 0;
    for (const uint32_t argument : arguments) {
        if (i < 4) {
            *registers[i] = static_cast<gpr>(static_cast<int32_t>(argument));
        } else {
            memory.store_word(kStackTop + 4 * i, argument);
        }
        ++i;
    }
    forwarder(memory.rdram(), &ctx);
    return static_cast<uint32_t>(ctx.r2);
}

// The runlink module's code section in the loaded module's section table.
const SectionTableEntry& module_section(uint32_t rom_addr) {
    const DwgAotModule& table = dwg::local_aot::module();
    for (size_t i = 0; i < table.section_count; ++i) {
        if (table.sections[i].rom_addr == rom_addr) return table.sections[i];
    }
    throw std::runtime_error("the runlink module has no code section");
}

// What the game's loader does for runlink module 1: the module's code and data and then its
// relocation list copied from the ROM into guest memory, the module moved from its link address to
// `base` by the game's own relocation routine (its compiled code, through its forwarder), and the
// section registered there.
void load_runlink_module(GuestMemory& memory, std::span<const uint8_t> rom, uint32_t base) {
    const uint32_t at = memory.symbol("__overlay_001_rom");
    const uint32_t size = memory.symbol("__overlay_001_text") + memory.symbol("__overlay_001_data");
    const uint32_t list = memory.symbol("__overlay_001_relocs");
    if (at + size > rom.size() || list > rom.size()) throw std::runtime_error("the runlink module lies outside the ROM");
    const auto count = static_cast<uint32_t>(cartridge::decode_relocation_list(rom.subspan(list)).size());
    for (uint32_t i = 0; i < size; ++i) memory.store_byte(base + i, rom[at + i]);
    const uint32_t entries = list + cartridge::kRelocationListHeader;
    for (uint32_t i = 0; i < 4 * count; ++i) memory.store_byte(kListBuffer + i, rom[entries + i]);
    if (call(memory, dwg_fwd_cart_runlink_relocate, {base, size, kListBuffer, count, memory.symbol("__overlay_001_link"), base}) != 0) {
        throw std::runtime_error("the game's relocation routine refused the list");
    }
    const SectionTableEntry& section = module_section(at);
    load_overlays(section.rom_addr, base, section.size);
}

// Unregisters the module at `base` and clears its bytes, so nothing can still reach the old copy.
void unload_runlink_module(GuestMemory& memory, uint32_t base) {
    const uint32_t size = memory.symbol("__overlay_001_text") + memory.symbol("__overlay_001_data");
    unload_overlays(base, module_section(memory.symbol("__overlay_001_rom")).size);
    for (uint32_t i = 0; i < size; ++i) memory.store_byte(base + i, 0);
}

// Replays the calls of the overlay reference table and writes each result in the table's format.
void replay_overlay_table(GuestMemory& memory, const std::string& table, FILE* out) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('.'));
        const std::string argument = line.substr(name.size() + 1, line.find('=') - name.size() - 1);
        recomp_func_t* forwarder = name == "overlay_entry" ? dwg_fwd_cart_overlay_entry : name == "overlay_resume" ? dwg_fwd_cart_overlay_resume : nullptr;
        if (forwarder == nullptr) throw std::runtime_error("unknown overlay table line " + line);
        const uint32_t result = call(memory, forwarder, {static_cast<uint32_t>(std::stoul(argument, nullptr, 16))});
        std::fprintf(out, "%s.%s=%08X\n", name.c_str(), argument.c_str(), result);
    }
}

// The main image's code sections at their compiled addresses, as a game start has them.
void load_main_sections(uint32_t runlink_rom) {
    recomp::overlays::init_overlays();
    const DwgAotModule& table = dwg::local_aot::module();
    for (size_t i = 0; i < table.section_count; ++i) {
        if (table.sections[i].rom_addr == runlink_rom) continue;
        load_overlays(table.sections[i].rom_addr, table.sections[i].ram_addr, table.sections[i].size);
    }
}

// Whether this process has started a child: a waited-for child leaves its peak memory here.
long children_peak_memory() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

TEST(RealKitPreparation, FirstStartBuildsAModuleWhoseCodeMatchesTheReference) {
    TempFolder app;
    static dwg::profile::GameProfile profile;
    profile = cart_profile();
    const auto rom = read_bytes(cart_dir() / "cart.z64");
    const std::string overlay_table = read_text(cart_dir() / "overlay.table");
    const fs::path results = app.path() / "results.txt";
    const auto overlay_results = [&](uint32_t base) { return app.path() / ("overlay-" + std::to_string(base) + ".txt"); };

    const auto start = [&](bool run_code) {
        return dwg::test::run_in_child([&] {
            SyncServices services;
            dwg::local_aot::configure_preparation({&profile, &services, app.path() / "app", {}, cart_forwarders()});
            const bool ok = dwg::local_aot::prepare(rom);
            const bool children_left = waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
            std::fprintf(stderr, "prepared=%d prompts=%zu children_started=%d children_left=%d\n", ok ? 1 : 0,
                         services.prompts.size(), children_peak_memory() > 0 ? 1 : 0, children_left ? 1 : 0);
            if (ok && run_code) {
                const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
                GuestMemory memory(elf);
                load_main_sections(memory.symbol("__overlay_001_rom"));
                call(memory, dwg_fwd_cart_compute_run_table);
                call(memory, dwg_fwd_cart_wide_integer, {memory.symbol("wide_in"), memory.symbol("wide_out")});
                // The reference's second input set (64-bit edge values), run in scratch memory.
                const auto inputs = reference_words(mipself::ElfFile::load(cart_dir() / "wide.qemu"), "wide_integer_inputs");
                for (uint32_t i = 0; i < 8; ++i) memory.store_word(kWideInputs + 4 * i, inputs.at(8 + i));
                call(memory, dwg_fwd_cart_wide_integer, {kWideInputs, kWideOutputs});
                FILE* out = std::fopen(results.c_str(), "w");
                const uint32_t count = memory.word(memory.symbol("cart_result_count"));
                for (uint32_t i = 0; i < count; ++i) std::fprintf(out, "compute=%08X\n", memory.word(memory.symbol("cart_results") + 4 * i));
                for (uint32_t i = 0; i < 42; ++i) std::fprintf(out, "wide=%08X\n", memory.word(memory.symbol("wide_out") + 4 * i));
                for (uint32_t i = 0; i < 42; ++i) std::fprintf(out, "wideb=%08X\n", memory.word(kWideOutputs + 4 * i));
                std::fclose(out);
                for (size_t i = 0; i < std::size(kModuleBases); ++i) {
                    if (i > 0) unload_runlink_module(memory, kModuleBases[i - 1]);
                    load_runlink_module(memory, rom, kModuleBases[i]);
                    FILE* replayed = std::fopen(overlay_results(kModuleBases[i]).c_str(), "w");
                    replay_overlay_table(memory, overlay_table, replayed);
                    std::fclose(replayed);
                }
            }
            std::fflush(stderr);
            _exit(ok ? 0 : 1);
        });
    };

    const auto first = start(true);
    ASSERT_TRUE(first.exited && first.status == 0) << first.err;
    EXPECT_NE(first.err.find("DWG_LOCAL_AOT result=compiled"), std::string::npos);
    EXPECT_NE(first.err.find("prepared=1 prompts=1 children_started=1 children_left=0\n"), std::string::npos) << first.err;
    const std::string produced = read_text(results);
    EXPECT_EQ(table_values(produced, "compute="), table_values(read_text(cart_dir() / "compute.table"), ""));
    EXPECT_EQ(table_values(produced, "wide="), table_values(read_text(cart_dir() / "wide.table"), "wide_integer_a."));
    EXPECT_EQ(table_values(produced, "wide=").size(), 42u);
    EXPECT_EQ(table_values(produced, "wideb="), table_values(read_text(cart_dir() / "wide.table"), "wide_integer_b."));
    EXPECT_EQ(table_values(produced, "wideb=").size(), 42u);
    EXPECT_GT(table_values(produced, "compute=").size(), 200u);
    // The overlay table replayed at each load address gives the reference's lines, the counter
    // changes of the resume callback included.
    EXPECT_GT(table_values(overlay_table, "overlay_resume.").size(), 1u);
    EXPECT_GT(table_values(overlay_table, "overlay_entry.").size(), 20u);
    for (const uint32_t base : kModuleBases) EXPECT_EQ(read_text(overlay_results(base)), overlay_table) << std::hex << base;

    const auto second = start(false);
    ASSERT_TRUE(second.exited && second.status == 0) << second.err;
    EXPECT_NE(second.err.find("DWG_LOCAL_AOT result=cached"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("prepared=1 prompts=0 children_started=0 children_left=0\n"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("DWG_LOCAL_AOT stage="), std::string::npos) << second.err;
}

} // namespace
} // namespace cart_test
