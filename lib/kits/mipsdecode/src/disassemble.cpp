#include "mipsdecode/instruction.hpp"

#include <cstdio>

namespace mipsdecode {
namespace {

constexpr std::string_view gpr_names[32] = {
    "$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7",
    "$s0",   "$s1", "$s2", "$s3", "$s4", "$s5", "$s6", "$s7", "$t8", "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra",
};

// Builds "op, op, ..." with the separators in one place.
class Operands {
public:
    void gpr(int reg) { next() += gpr_names[reg & 31]; }
    void fpr(int reg) { put("$f%d", reg); }
    void numbered(int reg) { put("$%d", reg); }
    void cc(int number) { put("$fcc%d", number); }
    void dec(uint32_t value) { put("%u", value); }
    void hex(uint32_t value) { put("0x%X", value); }
    void signed_hex(int32_t value) {
        if (value < 0) {
            put("-0x%X", static_cast<uint32_t>(-static_cast<int64_t>(value)));
        } else {
            put("0x%X", static_cast<uint32_t>(value));
        }
    }
    void offset_base(int32_t offset, int base) {
        signed_hex(offset);
        text_ += '(';
        text_ += gpr_names[base & 31];
        text_ += ')';
    }
    void index_base(int index, int base) {
        gpr(index);
        text_ += '(';
        text_ += gpr_names[base & 31];
        text_ += ')';
    }
    void text(std::string_view t) { next() += t; }
    const std::string& str() const { return text_; }

private:
    std::string& next() {
        if (!text_.empty()) {
            text_ += ", ";
        }
        return text_;
    }
    template <typename T> void put(const char* pattern, T value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, pattern, value);
        next() += buffer;
    }
    std::string text_;
};

} // namespace

std::string_view gpr_name(int reg) { return gpr_names[reg & 31]; }

std::string Instruction::disassemble(std::string_view target_text) const {
    Operands ops;
    auto target = [&] {
        if (!target_text.empty()) {
            ops.text(target_text);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "0x%08X", branch_target());
            ops.text(buffer);
        }
    };
    switch (format()) {
    case Format::None: break;
    case Format::Sync:
        if (sa() != 0) {
            ops.dec(sa());
        }
        break;
    case Format::Code20:
        if (const uint32_t code = (word_ >> 6) & 0xFFFFF; code != 0) {
            ops.dec(code);
        }
        break;
    case Format::Break: {
        const uint32_t high = (word_ >> 16) & 0x3FF;
        const uint32_t low = (word_ >> 6) & 0x3FF;
        if (high != 0 || low != 0) {
            ops.dec(high);
        }
        if (low != 0) {
            ops.dec(low);
        }
        break;
    }
    case Format::RdRsRt: ops.gpr(rd()); ops.gpr(rs()); ops.gpr(rt()); break;
    case Format::RdRtRs: ops.gpr(rd()); ops.gpr(rt()); ops.gpr(rs()); break;
    case Format::RdRtSa: ops.gpr(rd()); ops.gpr(rt()); ops.dec(sa()); break;
    case Format::RdRt: ops.gpr(rd()); ops.gpr(rt()); break;
    case Format::RdRs: ops.gpr(rd()); ops.gpr(rs()); break;
    case Format::RsRt: ops.gpr(rs()); ops.gpr(rt()); break;
    case Format::ZeroRsRt: ops.gpr(0); ops.gpr(rs()); ops.gpr(rt()); break;
    case Format::RsRtCode:
        ops.gpr(rs());
        ops.gpr(rt());
        if (const uint32_t code = (word_ >> 6) & 0x3FF; code != 0) {
            ops.dec(code);
        }
        break;
    case Format::Rd: ops.gpr(rd()); break;
    case Format::Rs: ops.gpr(rs()); break;
    case Format::Jalr:
        if (rd() != 31) {
            ops.gpr(rd());
        }
        ops.gpr(rs());
        break;
    case Format::RtRsImmS: ops.gpr(rt()); ops.gpr(rs()); ops.signed_hex(immediate_signed()); break;
    case Format::RtRsImmU: ops.gpr(rt()); ops.gpr(rs()); ops.hex(immediate()); break;
    case Format::RtImmU: ops.gpr(rt()); ops.hex(immediate()); break;
    case Format::RsImmS: ops.gpr(rs()); ops.signed_hex(immediate_signed()); break;
    case Format::RtOffBase: ops.gpr(rt()); ops.offset_base(immediate_signed(), rs()); break;
    case Format::FtOffBase: ops.fpr(ft()); ops.offset_base(immediate_signed(), rs()); break;
    case Format::Cop2OffBase: ops.numbered(rt()); ops.offset_base(immediate_signed(), rs()); break;
    case Format::OpOffBase: ops.hex(rt()); ops.offset_base(immediate_signed(), rs()); break;
    case Format::RsRtBranch: ops.gpr(rs()); ops.gpr(rt()); target(); break;
    case Format::RsBranch: ops.gpr(rs()); target(); break;
    case Format::Branch:
    case Format::Jump: target(); break;
    case Format::RtCop0:
    case Format::RtFcr:
    case Format::RtCop2: ops.gpr(rt()); ops.numbered(rd()); break;
    case Format::RtFs: ops.gpr(rt()); ops.fpr(fs()); break;
    case Format::FdFsFt: ops.fpr(fd()); ops.fpr(fs()); ops.fpr(ft()); break;
    case Format::FdFs: ops.fpr(fd()); ops.fpr(fs()); break;
    case Format::FsFt: ops.fpr(fs()); ops.fpr(ft()); break;
    case Format::RdRsCc: ops.gpr(rd()); ops.gpr(rs()); ops.cc((word_ >> 18) & 7); break;
    case Format::FdFsCc: ops.fpr(fd()); ops.fpr(fs()); ops.cc((word_ >> 18) & 7); break;
    case Format::FdFsRt: ops.fpr(fd()); ops.fpr(fs()); ops.gpr(rt()); break;
    case Format::FdIndexBase: ops.fpr(fd()); ops.index_base(rt(), rs()); break;
    case Format::FsIndexBase: ops.fpr(fs()); ops.index_base(rt(), rs()); break;
    case Format::HintIndexBase: ops.hex(rd()); ops.index_base(rt(), rs()); break;
    case Format::FdFrFsFt: ops.fpr(fd()); ops.fpr(fr()); ops.fpr(fs()); ops.fpr(ft()); break;
    }

    std::string result(mnemonic());
    if (!ops.str().empty()) {
        if (result.size() < 10) {
            result.resize(10, ' ');
        }
        result += ' ';
        result += ops.str();
    }
    return result;
}

} // namespace mipsdecode
