#include "vector.hpp"

#include <array>
#include <cstdio>

namespace rspxlat {
namespace {

std::string fmt(const char* format, auto... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string reg(int n) { return n == 0 ? std::string("0u") : fmt("r[%d]", n); }

// Computational operations by function field; an empty name is an encoding that the microcode
// recompiler does not translate (the MPEG-only rounding forms and the reserved encodings).
constexpr std::array<const char*, 64> operations{
    "vmulf", "vmulu", "",      "",      "vmudl", "vmudm", "vmudn", "vmudh",  // 0x00
    "vmacf", "vmacu", "",      "",      "vmadl", "vmadm", "vmadn", "vmadh",  // 0x08
    "vadd",  "vsub",  "",      "vabs",  "vaddc", "vsubc", "",      "",       // 0x10
    "",      "",      "",      "",      "",      "vsar",  "",      "",       // 0x18
    "vlt",   "veq",   "vne",   "vge",   "vcl",   "vch",   "vcr",   "vmrg",   // 0x20
    "vand",  "vnand", "vor",   "vnor",  "vxor",  "vnxor", "",      "",       // 0x28
    "vrcp",  "vrcpl", "vrcph", "vmov",  "vrsq",  "vrsql", "vrsqh", "vnop",   // 0x30
    "",      "",      "",      "",      "",      "",      "",      "vnull",  // 0x38
};

struct MemoryOp {
    const char* name;
    int scale; // the offset field counts units of this many bytes
};

// Loads and stores by the rd field; LWV has no load form on the hardware.
constexpr std::array<MemoryOp, 12> loads{{
    {"lbv", 1}, {"lsv", 2}, {"llv", 4}, {"ldv", 8}, {"lqv", 16}, {"lrv", 16},
    {"lpv", 8}, {"luv", 8}, {"lhv", 16}, {"lfv", 16}, {"", 16}, {"ltv", 16},
}};
constexpr std::array<MemoryOp, 12> stores{{
    {"sbv", 1}, {"ssv", 2}, {"slv", 4}, {"sdv", 8}, {"sqv", 16}, {"srv", 16},
    {"spv", 8}, {"suv", 8}, {"shv", 16}, {"sfv", 16}, {"swv", 16}, {"stv", 16},
}};

} // namespace

std::optional<std::string> vector_statement(uint32_t word) {
    const uint32_t opcode = word >> 26;
    const int rs = static_cast<int>((word >> 21) & 31);
    const int rt = static_cast<int>((word >> 16) & 31);
    const int rd = static_cast<int>((word >> 11) & 31);
    if (opcode == 18 && (word & (1u << 25)) != 0) {
        const int e = static_cast<int>((word >> 21) & 15);
        const int vd = static_cast<int>((word >> 6) & 31);
        const std::string name = operations[word & 63];
        if (name.empty()) {
            return std::nullopt;
        }
        if (name == "vnop" || name == "vnull") {
            return std::string();
        }
        // The single-element forms name the destination element in the vs field.
        return fmt("rsp::%s<%d>(ctx.vu, %d, %d, %d);", name.c_str(), e, vd, rd, rt);
    }
    if (opcode == 18) {
        const int e = static_cast<int>((word >> 7) & 15);
        switch (rs) {
        case 0: return rt == 0 ? std::string() : fmt("r[%d] = rsp::mfc2(ctx.vu, %d, %d);", rt, rd, e);
        case 2: return rt == 0 ? std::string() : fmt("r[%d] = rsp::cfc2(ctx.vu, %d);", rt, rd);
        case 4: return fmt("rsp::mtc2(ctx.vu, %d, %d, %s);", rd, e, reg(rt).c_str());
        case 6: return fmt("rsp::ctc2(ctx.vu, %d, %s);", rd, reg(rt).c_str());
        default: return std::nullopt;
        }
    }
    if (opcode == 50 || opcode == 58) {
        if (static_cast<size_t>(rd) >= loads.size()) {
            return std::nullopt;
        }
        const MemoryOp& op = opcode == 50 ? loads[rd] : stores[rd];
        if (*op.name == '\0') {
            return std::nullopt;
        }
        const int e = static_cast<int>((word >> 7) & 15);
        const int offset = static_cast<int>(static_cast<int8_t>(static_cast<uint8_t>(word << 1)) >> 1);
        const auto displacement = static_cast<uint32_t>(offset * op.scale);
        return fmt("rsp::%s(ctx.vu, %d, %d, %s + 0x%Xu);", op.name, rt, e, reg(rs).c_str(), displacement);
    }
    return std::nullopt;
}

} // namespace rspxlat
