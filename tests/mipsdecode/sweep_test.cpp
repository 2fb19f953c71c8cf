// Every opcode/funct/fmt/cond combination of the encoding space, decoded by us and by llvm-mc, must
// agree on validity, mnemonic and operands, apart from the deliberate differences listed below.

#include "disasm_text.hpp"
#include "mipsdecode/instruction.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace {

using mipsdecode::Format;
using mipsdecode::InstrId;
using mipsdecode::Instruction;
using mipsdecode::Isa;
using mipsdecode_test::DisasmText;
using mipsdecode_test::normalize;

constexpr uint32_t kVram = 0x80000400;

constexpr uint32_t kRs = 31u << 21, kRt = 31u << 16, kRd = 31u << 11, kSa = 31u << 6, kImm = 0xFFFF;

// The fields an instruction of a format uses; the sweep fills them at random and leaves the rest 0.
uint32_t used_fields(Format f) {
    switch (f) {
    case Format::None: return 0;
    case Format::Sync: return kSa;
    case Format::Code20:
    case Format::Break: return 0xFFFFFu << 6;
    case Format::RdRsRt:
    case Format::RdRtRs: return kRd | kRs | kRt;
    case Format::RdRtSa: return kRd | kRt | kSa;
    case Format::RdRt: return kRd | kRt;
    case Format::RdRs: return kRd | kRs;
    case Format::RsRt:
    case Format::ZeroRsRt: return kRs | kRt;
    case Format::RsRtCode: return kRs | kRt | (0x3FFu << 6);
    case Format::Rd: return kRd;
    case Format::Rs: return kRs;
    case Format::Jalr: return kRd | kRs;
    case Format::RtRsImmS:
    case Format::RtRsImmU:
    case Format::RtOffBase:
    case Format::FtOffBase:
    case Format::Cop2OffBase:
    case Format::OpOffBase:
    case Format::RsRtBranch: return kRt | kRs | kImm;
    case Format::RtImmU: return kRt | kImm;
    case Format::RsImmS:
    case Format::RsBranch: return kRs | kImm;
    case Format::Branch: return kImm;
    case Format::Jump: return 0x03FFFFFF;
    case Format::RtCop0:
    case Format::RtFs:
    case Format::RtFcr:
    case Format::RtCop2: return kRt | kRd;
    case Format::FdFsFt: return kSa | kRd | kRt;
    case Format::FdFs: return kSa | kRd;
    case Format::FsFt: return kRd | kRt;
    case Format::RdRsCc: return kRd | kRs | (7u << 18) | (1u << 16);
    case Format::FdFsCc: return kSa | kRd | (7u << 18) | (1u << 16);
    case Format::FdFsRt: return kSa | kRd | kRt;
    case Format::FdIndexBase: return kSa | kRt | kRs;
    case Format::FsIndexBase:
    case Format::HintIndexBase: return kRd | kRt | kRs;
    case Format::FdFrFsFt: return kRs | kRt | kRd | kSa;
    }
    return 0;
}

// The pseudo-forms hide fields of the instruction they stand for; fill those fields too.
Format fill_format(InstrId id) {
    switch (id) {
    case InstrId::cpu_nop: return Format::RdRtSa;
    case InstrId::cpu_b: return Format::RsRtBranch;
    case InstrId::cpu_negu: return Format::RdRsRt;
    default: return mipsdecode::format(id);
    }
}

// One word per combination of the fields that select an instruction, all other fields 0.
std::vector<uint32_t> selector_words() {
    std::vector<uint32_t> words;
    for (uint32_t op = 0; op < 64; ++op) {
        words.push_back(op << 26);
    }
    for (uint32_t f = 1; f < 64; ++f) {
        words.push_back(f); // SPECIAL
        words.push_back((16u << 26) | (16u << 21) | f);   // COP0 function
        words.push_back((19u << 26) | f);                 // COP1X
        words.push_back((28u << 26) | f);                 // SPECIAL2
        words.push_back((31u << 26) | f);                 // SPECIAL3
    }
    for (uint32_t r = 0; r < 32; ++r) {
        words.push_back((1u << 26) | (r << 16));          // REGIMM
        words.push_back((16u << 26) | (r << 21));         // COP0
        words.push_back((17u << 26) | (r << 21));         // COP1
        words.push_back((17u << 26) | (8u << 21) | (r << 16)); // BC1 with nd/tf and condition code
        words.push_back((18u << 26) | (r << 21));         // COP2
    }
    for (uint32_t fmt = 16; fmt < 32; ++fmt) {
        for (uint32_t f = 0; f < 64; ++f) {
            words.push_back((17u << 26) | (fmt << 21) | f);
        }
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

std::vector<uint32_t> sweep_words() {
    std::mt19937 rng(4300);
    auto field = [&](uint32_t mask) {
        uint32_t value = rng() & mask;
        // Register 0 selects the pseudo-forms; make it common.
        for (uint32_t m : {kRs, kRt, kRd}) {
            if ((mask & m) == m && rng() % 4 == 0) {
                value &= ~m;
            }
        }
        return value;
    };
    std::vector<uint32_t> words;
    for (uint32_t selector : selector_words()) {
        const InstrId id = mipsdecode::decode(selector);
        if (id == InstrId::invalid) {
            words.push_back(selector);
            continue;
        }
        const uint32_t mask = used_fields(fill_format(id));
        words.push_back(selector);
        for (int variant = 0; variant < 6 && mask != 0; ++variant) {
            words.push_back(selector | field(mask));
        }
    }
    // Operand forms the random fill may miss.
    for (uint32_t w : {0x0080F809u /* jalr $a0 */, 0x00802809u /* jalr $a1, $a0 */, 0x0000014Cu /* syscall 5 */,
                       0x000700CDu /* break 7, 3 */, 0x0007000Du /* break 7 */, 0x000000CDu /* break 0, 3 */,
                       0x00850274u /* teq with code */, 0x10800004u /* beq $a0, $zero */, 0x14800004u,
                       0x04110004u /* bgezal $zero */, 0x00A01025u /* or rd, rs, $zero */, 0x00051023u}) {
        words.push_back(w);
    }
    return words;
}

// llvm-mc's reading of each word for one CPU, or nothing where it reports an invalid encoding.
std::vector<std::optional<std::string>> llvm_disassemble(const std::vector<uint32_t>& words, const char* triple,
                                                         const char* cpu) {
    std::string input;
    char line[64];
    for (uint32_t w : words) {
        std::snprintf(line, sizeof line, "0x%02x 0x%02x 0x%02x 0x%02x\n", w >> 24, (w >> 16) & 255, (w >> 8) & 255,
                      w & 255);
        input += line;
    }
    const auto result =
        dwg::test::run_program({DWG_LLVM_MC, "--disassemble", std::string("-triple=") + triple,
                                std::string("-mcpu=") + cpu},
                               input);
    EXPECT_TRUE(result.exited) << result.err;

    std::set<size_t> rejected; // 1-based input lines
    std::istringstream err(result.err);
    for (std::string e; std::getline(err, e);) {
        if (e.find("warning: invalid instruction encoding") != std::string::npos) {
            const auto first = e.find(':');
            rejected.insert(std::stoul(e.substr(first + 1)));
        }
    }
    std::vector<std::string> decoded;
    std::istringstream out(result.out);
    for (std::string o; std::getline(out, o);) {
        const auto text = o.find_first_not_of(" \t");
        if (text == std::string::npos || o.compare(text, 5, ".text") == 0) {
            continue;
        }
        decoded.push_back(o.substr(text));
    }
    std::vector<std::optional<std::string>> readings(words.size());
    size_t next = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (rejected.count(i + 1) == 0) {
            if (next < decoded.size()) {
                readings[i] = decoded[next];
            }
            ++next;
        }
    }
    EXPECT_EQ(next, decoded.size()) << "llvm-mc output does not line up with its input";
    return readings;
}

// llvm-mc prints these aliases where we print the instruction itself: the alias drops a $zero
// operand at the given position.
struct PseudoAlias {
    const char* llvm_mnemonic;
    std::vector<InstrId> ours;
    size_t zero_position;
};
const PseudoAlias kPseudoAliases[] = {
    {"move", {InstrId::cpu_or, InstrId::cpu_addu, InstrId::cpu_daddu}, 2},
    {"beqz", {InstrId::cpu_beq}, 1},
    {"bnez", {InstrId::cpu_bne}, 1},
    {"beqzl", {InstrId::cpu_beql}, 1},
    {"bnezl", {InstrId::cpu_bnel}, 1},
    {"bal", {InstrId::cpu_bgezal}, 0},
    {"not", {InstrId::cpu_nor}, 2},
    {"neg", {InstrId::cpu_sub}, 1},
    {"dneg", {InstrId::cpu_dsub}, 1},
    {"dnegu", {InstrId::cpu_dsubu}, 1},
    {"jr", {InstrId::cpu_jalr}, 0},
};

// llvm-mc shows the select field of coprocessor moves as a third operand (always 0 here).
const std::set<InstrId> kSelectOperand = {InstrId::cpu_mfc0, InstrId::cpu_mtc0, InstrId::cpu_dmfc0, InstrId::cpu_dmtc0,
                                          InstrId::cpu_mfc2, InstrId::cpu_mtc2, InstrId::cpu_dmfc2, InstrId::cpu_dmtc2};

// Encodings llvm-mc does not know: coprocessor 2 control moves (the VR4300 has no coprocessor 2)
// and the MIPS IV prefx. We decode them so that a caller can name them.
const std::map<InstrId, const char*> kOnlyWeDecode = {
    {InstrId::cpu_cfc2, "cfc2/ctc2"}, {InstrId::cpu_ctc2, "cfc2/ctc2"}, {InstrId::cpu_prefx, "prefx"}};

// Encodings llvm-mc reads at -mcpu=mips3 that the VR4300 does not have: branches on the MIPS IV
// condition codes 1..7, and wait (COP0 function 32).
const char* only_llvm_decodes(uint32_t word) {
    if ((word >> 21) == ((17u << 5) | 8u) && ((word >> 18) & 7) != 0) {
        return "bc1 with a condition code";
    }
    if ((word >> 25) == ((16u << 1) | 1u) && (word & 63) == 32) {
        return "wait";
    }
    return nullptr;
}

std::string hex(uint32_t w) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", w);
    return buffer;
}

TEST(DecoderSweep, AgreesWithLlvmMc) {
    const auto words = sweep_words();
    ASSERT_GT(words.size(), 3000u);
    const auto mips3 = llvm_disassemble(words, "mips64-unknown-linux", "mips3");
    const auto mips4 = llvm_disassemble(words, "mips64-unknown-linux", "mips4");
    const auto mips32 = llvm_disassemble(words, "mips-unknown-linux", "mips32");

    std::map<std::string, int> differences_seen;
    std::set<InstrId> ids_seen;
    for (size_t i = 0; i < words.size(); ++i) {
        const Instruction ins(words[i], kVram);
        SCOPED_TRACE("word " + hex(words[i]) + " decoded as " + ins.disassemble());
        ids_seen.insert(ins.id());
        if (!ins.is_valid()) {
            if (mips3[i] && only_llvm_decodes(words[i]) != nullptr) {
                ++differences_seen[only_llvm_decodes(words[i])];
                continue;
            }
            EXPECT_FALSE(mips3[i].has_value()) << "llvm-mc reads " << *mips3[i];
            continue;
        }
        const auto& reading = ins.isa() == Isa::Mips4 ? mips4[i] : ins.isa() == Isa::Mips32 ? mips32[i] : mips3[i];
        if (!reading) {
            if (const auto known = kOnlyWeDecode.find(ins.id()); known != kOnlyWeDecode.end()) {
                ++differences_seen[known->second];
                continue;
            }
            ADD_FAILURE() << "llvm-mc rejects it";
            continue;
        }
        // llvm-mc shows targets relative to the instruction (branches) or as the region offset (jumps).
        std::string target;
        if (ins.is_branch()) {
            target = std::to_string(static_cast<int64_t>(static_cast<int32_t>(ins.branch_target() - kVram)));
        } else if (ins.has_target()) {
            target = std::to_string(ins.branch_target() & 0x0FFFFFFF);
        }
        const DisasmText ours = normalize(ins.disassemble(target));
        DisasmText theirs = normalize(*reading);
        for (const auto& alias : kPseudoAliases) {
            if (theirs.mnemonic == alias.llvm_mnemonic &&
                std::find(alias.ours.begin(), alias.ours.end(), ins.id()) != alias.ours.end() &&
                alias.zero_position <= theirs.operands.size()) {
                theirs.mnemonic = std::string(ins.mnemonic());
                theirs.operands.insert(theirs.operands.begin() + alias.zero_position, "$0");
                ++differences_seen[alias.llvm_mnemonic];
            }
        }
        if (kSelectOperand.count(ins.id()) != 0 && theirs.operands.size() == 3 && theirs.operands[2] == "0") {
            theirs.operands.pop_back();
        }
        EXPECT_EQ(ours, theirs) << "ours: " << ours.str() << "\nllvm: " << theirs.str();
    }

    // Every listed difference must still occur, or the list has outlived its reason.
    for (const auto& alias : kPseudoAliases) {
        EXPECT_GT(differences_seen[alias.llvm_mnemonic], 0) << alias.llvm_mnemonic;
    }
    for (const char* difference : {"bc1 with a condition code", "wait", "cfc2/ctc2", "prefx"}) {
        EXPECT_GT(differences_seen[difference], 0) << difference;
    }
    // The sweep reaches every id of the decoder.
    for (size_t id = 0; id < static_cast<size_t>(InstrId::count); ++id) {
        EXPECT_TRUE(ids_seen.count(static_cast<InstrId>(id)) != 0)
            << "never decoded: " << mipsdecode::mnemonic(static_cast<InstrId>(id));
    }
}

} // namespace
