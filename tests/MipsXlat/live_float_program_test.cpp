// The float fixture program through the live generator, against the same program under qemu:
// o32 code in 32-bit float register mode (qemu-mips, FR=0) and n32 code with the 64-bit float
// registers (qemu-mipsn32, FR=1). The program is placed at 0x81000000 through the local section
// table and runs on a 4 GiB guest-memory reservation, as mods do.

#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/recompiler.hpp"
#include "elf_context.hpp"
#include "recomp.h"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <map>
#include <sstream>

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

// Reports the translation may give differently from the processor, each with its reason. The
// fixture marks exactly these with the ".allowed" suffix; the live value of each is still checked.
struct Allowed {
    const char* reason;
    uint32_t live; // what the translation gives
    uint32_t mask; // the bits of it that are checked
};
const std::map<std::string, Allowed> kAllowedDifferences = {
    {"fcsr.raw.allowed", {"a read of the control register holds only the rounding field", 0, ~3u}},
    {"round.tie.allowed", {"round.w rounds ties away from zero, the processor to even", 3, ~0u}},
    {"round.tie.neg.allowed", {"round.w rounds ties away from zero, the processor to even", 0xFFFFFFFDu, ~0u}},
    {"nan.unordered.allowed", {"c.un and the unordered conditions compare as ordered: false with a NaN", 0, ~0u}},
    {"nan.ceil.allowed", {"an invalid conversion gives the host's 0x80000000", 0x80000000u, ~0u}},
    {"nan.trunc.allowed", {"an invalid conversion gives the host's 0x80000000", 0x80000000u, ~0u}},
    {"movs.high.allowed", {"mov.s copies all 8 bytes: with FR=0 the odd register above moves too", 0x12345678u, ~0u}},
};

constexpr uint64_t kReservation = 4ull << 30;
constexpr uint64_t kUsable = 32ull << 20;
constexpr uint32_t kPlacement = 0x81000000;

// The runtime's guest-memory reservation: 4 GiB of address space, the first part usable.
class GuestMemory {
public:
    GuestMemory() {
        void* p = mmap(nullptr, kReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED || mprotect(p, kUsable, PROT_READ | PROT_WRITE) != 0) {
            throw std::runtime_error("guest memory reservation failed");
        }
        base_ = static_cast<uint8_t*>(p);
    }
    ~GuestMemory() { munmap(base_, kReservation); }
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    uint8_t* rdram() const { return base_; }
    uint32_t& word(uint32_t address) const { return *reinterpret_cast<uint32_t*>(base_ + (address - 0x80000000u)); }
    std::string string(uint32_t address) const {
        std::string s;
        for (char c; (c = static_cast<char>(base_[(address ^ 3u) - 0x80000000u])) != '\0'; ++address) {
            s += c;
        }
        return s;
    }

private:
    uint8_t* base_ = nullptr;
};

struct Build {
    std::string name;     // e.g. "mipsxlat_live_float-O2-n32"
    std::vector<std::string> emulator; // qemu-mips (o32) or qemu-mipsn32 with its processor model
    bool fr;                           // 64-bit float registers
};

void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

std::vector<Build> builds() {
    std::vector<Build> out;
    for (const char* opt : {"O0", "O2", "Os"}) {
        out.push_back({std::string("mipsxlat_live_float-") + opt, {"qemu-mips"}, false});
        // An R4000-family model, like the console's processor: qemu-mipsn32's default model keeps
        // the rounding field at 0 whatever ctc1 writes.
        out.push_back({std::string("mipsxlat_live_float-") + opt + "-n32", {"qemu-mipsn32", "-cpu", "R4000"}, true});
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class LiveFloatProgram : public testing::TestWithParam<Build> {
protected:
    ~LiveFloatProgram() override { std::fesetround(FE_TONEAREST); }
};

TEST_P(LiveFloatProgram, MatchesQemu) {
    const Build& build = GetParam();
    const fs::path dir = DWG_MIPSXLAT_LIVE_FLOAT_DIR;
    ElfContext ec = load_elf_context(dir / (build.name + ".elf"), true);
    const auto& context = ec.context;

    // Every section moves by the same distance, the code section landing at 0x81000000.
    const uint32_t delta = kPlacement - context.sections[ec.text_section].ram_addr;
    std::vector<int32_t> local(context.sections.size());
    GuestMemory memory;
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

    MipsXlat::LiveGeneratorInputs inputs;
    inputs.local_section_addresses = local.data();
    inputs.reference_section_addresses = local.data();
    MipsXlat::LiveGenerator generator(context.functions.size(), inputs);
    std::ostringstream text;
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < context.functions.size(); ++i) {
        EXPECT_TRUE(MipsXlat::recompile_function_live(generator, context, i, text, {}, true))
            << context.functions[i].name;
    }
    testing::internal::GetCapturedStdout();
    auto output = generator.finish();
    ASSERT_TRUE(output.good);

    recomp_context ctx{};
    ctx.r29 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(0x81800000)));
    ctx.status_reg = build.fr ? RECOMP_STATUS_FR : 0;
    ctx.mips3_float_mode = build.fr ? 1 : 0;
    ctx.f_odd = build.fr ? &ctx.f1.u32l : &ctx.f0.u32h;
    output.function_entries[ec.function_index("fixture_bare_main")](memory.rdram(), reinterpret_cast<void*>(&ctx));
    std::fesetround(FE_TONEAREST);

    const auto* count_symbol = ec.elf.find_symbol("fixture_result_count");
    const auto* results_symbol = ec.elf.find_symbol("fixture_results");
    ASSERT_TRUE(count_symbol && results_symbol);
    const uint32_t count = memory.word(count_symbol->value + delta);
    std::vector<std::pair<std::string, uint32_t>> got;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t entry = results_symbol->value + delta + 8 * k;
        got.emplace_back(memory.string(memory.word(entry)), memory.word(entry + 4));
    }

    std::vector<std::string> command = build.emulator;
    command.push_back((dir / (build.name + ".qemu")).string());
    const auto reference = dwg::test::run_program(command);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const auto want = lines_of(reference.out);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GE(want.size(), 100u);
    std::set<std::string> allowed_seen;
    for (size_t k = 0; k < want.size(); ++k) {
        const auto& [label, value] = got[k];
        char line[160];
        std::snprintf(line, sizeof line, "%s=%08X", label.c_str(), value);
        if (auto it = kAllowedDifferences.find(label); it != kAllowedDifferences.end()) {
            allowed_seen.insert(label);
            EXPECT_EQ(value & it->second.mask, it->second.live) << label << " (" << it->second.reason << ")";
            EXPECT_EQ(want[k].substr(0, want[k].find('=')), label);
            continue;
        }
        EXPECT_EQ(line, want[k]) << "report " << k;
    }
    // Every listed difference is reported by the program (movs.high only in 32-bit register mode).
    EXPECT_EQ(allowed_seen.size(), kAllowedDifferences.size() - (build.fr ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LiveFloatProgram, testing::ValuesIn(builds()), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

} // namespace
