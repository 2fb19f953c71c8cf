// The decoder's text for every instruction of the cross-compiled fixtures agrees with
// mips-linux-gnu-objdump -d (canonical forms, numeric registers), apart from the pseudo-forms
// listed below.

#include "disasm_text.hpp"
#include "host_fixture.hpp"
#include "mipsdecode/instruction.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using mipsdecode::InstrId;
using mipsdecode::Instruction;
using mipsdecode_test::normalize;

// Our pseudo-forms, and the canonical text objdump -M no-aliases prints for them.
std::string canonical_form_of_pseudo(const Instruction& ins, const std::string& target) {
    switch (ins.id()) {
    case InstrId::cpu_nop: return "sll $0, $0, 0";
    case InstrId::cpu_b: return "beq $0, $0, " + target;
    default: return {};
    }
}

struct ObjdumpLine {
    uint32_t address = 0;
    uint32_t word = 0;
    std::string text;
};

// "<address>:<tab><8 hex digits> <tab><text>", as objdump prints an instruction.
bool parse_line(const std::string& line, ObjdumpLine& out) {
    std::istringstream in(line);
    std::string address, word;
    if (!(in >> address >> word) || address.size() < 2 || address.back() != ':' || word.size() != 8 ||
        word.find_first_not_of("0123456789abcdef") != std::string::npos ||
        address.find_first_not_of("0123456789abcdef:") != std::string::npos) {
        return false;
    }
    out.address = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    out.word = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
    std::getline(in >> std::ws, out.text);
    return !out.text.empty();
}

TEST(ObjdumpCorpus, DecoderTextAgreesWithObjdump) {
    std::map<InstrId, size_t> seen;
    size_t pseudo = 0;
    for (const char* opt : mips_test::kOptLevels) {
        for (const char* suffix : {"", "-n32"}) {
            const auto path = mips_test::fixture_dir() / (std::string("mips_basic-") + opt + suffix + ".elf");
            SCOPED_TRACE(path.string());
            const auto run = dwg::test::run_program(
                {DWG_MIPS_OBJDUMP, "-d", "-M", "no-aliases,gpr-names=numeric", path.string()});
            ASSERT_EQ(run.status, 0) << run.err;
            std::istringstream in(run.out);
            size_t compared = 0;
            for (std::string line; std::getline(in, line);) {
                ObjdumpLine parsed;
                if (!parse_line(line, parsed)) {
                    continue;
                }
                const uint32_t address = parsed.address;
                const uint32_t word = parsed.word;
                std::string theirs = parsed.text;
                if (const auto symbol = theirs.find(" <"); symbol != std::string::npos) {
                    theirs.erase(symbol);
                }
                const Instruction ins(word, address);
                ++seen[ins.id()];
                char target[16] = "";
                if (ins.has_target()) {
                    std::snprintf(target, sizeof target, "%x", ins.branch_target());
                }
                std::string ours = ins.disassemble(target);
                if (const auto canonical = canonical_form_of_pseudo(ins, target); !canonical.empty()) {
                    ours = canonical;
                    ++pseudo;
                }
                EXPECT_EQ(normalize(ours), normalize(theirs))
                    << line << "\nours: " << ins.disassemble(target);
                ++compared;
            }
            EXPECT_GT(compared, 500u);
        }
    }
    EXPECT_GT(pseudo, 0u);
    // The corpus covers a useful part of the instruction set.
    EXPECT_GT(seen.size(), 80u);
    for (InstrId id : {InstrId::cpu_dsll32, InstrId::cpu_daddu, InstrId::cpu_ld, InstrId::cpu_lwl, InstrId::cpu_swr,
                       InstrId::cpu_bc1t, InstrId::cpu_c_lt_d, InstrId::cpu_cvt_d_s, InstrId::cpu_trunc_w_s,
                       InstrId::cpu_jalr, InstrId::cpu_negu, InstrId::cpu_beql, InstrId::cpu_sqrt_d}) {
        EXPECT_GT(seen[id], 0u) << mipsdecode::mnemonic(id);
    }
}

} // namespace
