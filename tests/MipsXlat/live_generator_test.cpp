// The live generator: fixture programs translated as one batch, placed at 0x81000000 through the
// local section table and run on a 4 GiB guest-memory reservation, against the same program under
// qemu; and the generator's own constructs (branches, hooks, events, rewritable call sites,
// trampolines, failures) driven through the Generator interface.

#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/recompiler.hpp"
#include "test_support/elf_context.hpp"
#include "guest_memory.hpp"
#include "recomp.h"
#include "test_support/child_process.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace mipsxlat_test;
using MipsXlat::InstructionContext;
using MipsXlat::LiveGenerator;
using MipsXlat::LiveGeneratorInputs;
using mipsdecode::InstrId;

static_assert(offsetof(recomp_context, r0) == 0);
static_assert(offsetof(recomp_context, f0) == 32 * 8);
static_assert(offsetof(recomp_context, f_odd) == 64 * 8 + 16);

constexpr uint64_t kUsable = 32ull << 20;
constexpr uint32_t kPlacement = 0x81000000;

int64_t sext(uint32_t v) { return static_cast<int32_t>(v); }

// What the runtime doubles saw.
struct Recorder {
    std::map<uint32_t, MipsXlat::GuestFunc*> functions; // by placed address
    std::vector<std::string> calls;
} recorder;

MipsXlat::GuestFunc* lookup(int32_t vram) {
    auto it = recorder.functions.find(static_cast<uint32_t>(vram));
    recorder.calls.push_back("get_function " + std::to_string(static_cast<uint32_t>(vram)));
    return it != recorder.functions.end() ? it->second : nullptr;
}

void record_switch_error(const char* name, uint32_t vram, uint32_t jtbl) {
    std::ostringstream s;
    s << "switch_error " << name << " " << std::hex << vram << " " << jtbl;
    recorder.calls.push_back(s.str());
}

std::vector<std::string> qemu_reports(const std::filesystem::path& program) {
    const auto r = dwg::test::run_program({"qemu-mips", program.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class LiveProgram : public testing::TestWithParam<const char*> {};

TEST_P(LiveProgram, MatchesQemu) {
    const std::filesystem::path dir = DWG_MIPSXLAT_LIVE_FIXTURE_DIR;
    const std::string stem = std::string("mipsxlat_live-") + GetParam();
    ElfContext ec = load_elf_context(dir / (stem + ".elf"), true);
    const auto& context = ec.context;

    // Every section moves by the same distance, the code section landing at 0x81000000.
    const uint32_t delta = kPlacement - context.sections[ec.text_section].ram_addr;
    std::vector<int32_t> local(context.sections.size());
    GuestMemory memory(kUsable);
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const auto& section = context.sections[i];
        local[i] = static_cast<int32_t>(section.ram_addr + delta);
        const auto* elf_section = ec.elf.find_section(section.name);
        ASSERT_NE(elf_section, nullptr);
        if (!elf_section->has_file_bytes()) {
            continue;
        }
        const auto bytes = ec.elf.section_bytes(*elf_section);
        for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
            uint32_t big;
            std::memcpy(&big, bytes.data() + k, 4);
            memory.word(section.ram_addr + delta + static_cast<uint32_t>(k)) = __builtin_bswap32(big);
        }
    }

    LiveGeneratorInputs inputs;
    inputs.get_function = lookup;
    inputs.switch_error = record_switch_error;
    inputs.local_section_addresses = local.data();
    inputs.reference_section_addresses = local.data();
    LiveGenerator generator(context.functions.size(), inputs);
    const std::set<std::string> wanted = {"sum_to", "fib",   "forward_caller", "apply",          "pick",
                                          "bits",   "later_step", "fixture_main", "fixture_report",
                                          "fixture_bare_main"};
    std::ostringstream text;
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < context.functions.size(); ++i) {
        if (wanted.contains(context.functions[i].name)) {
            ASSERT_TRUE(MipsXlat::recompile_function_live(generator, context, i, text, {}, true))
                << context.functions[i].name;
        }
    }
    testing::internal::GetCapturedStdout();
    auto output = generator.finish();
    ASSERT_TRUE(output.good);
    EXPECT_EQ(output.switch_tables.size(), 1u) << "pick's switch is a native jump table";
    recorder = {};
    for (size_t i = 0; i < context.functions.size(); ++i) {
        if (output.function_entries[i] != nullptr) {
            recorder.functions[context.functions[i].vram + delta] = output.function_entries[i];
        }
    }

    recomp_context ctx{};
    ctx.r29 = sext(0x81800000);
    output.function_entries[ec.function_index("fixture_bare_main")](memory.rdram(), reinterpret_cast<void*>(&ctx));

    const auto* count_symbol = ec.elf.find_symbol("fixture_result_count");
    const auto* results_symbol = ec.elf.find_symbol("fixture_results");
    ASSERT_TRUE(count_symbol && results_symbol);
    const uint32_t count = memory.word(count_symbol->value + delta);
    std::vector<std::string> got;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t entry = results_symbol->value + delta + 8 * k;
        char value[16];
        std::snprintf(value, sizeof value, "%08X", memory.word(entry + 4));
        got.push_back(memory.string(memory.word(entry)) + "=" + value);
    }
    const auto want = qemu_reports(dir / (stem + ".qemu"));
    EXPECT_GE(want.size(), 15u);
    EXPECT_EQ(got, want);
    // The pointer calls went through the lookup with placed addresses.
    EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(),
                        "get_function " + std::to_string(context.functions[ec.function_index("fib")].vram + delta)),
              recorder.calls.end());
}

INSTANTIATE_TEST_SUITE_P(Opt, LiveProgram, testing::Values("O0", "O2", "Os"));

} // namespace
