// Vector unit words through the tool: every operation, move, load and store form is encoded into
// microcode, recompiled and run, and the registers, flags and memory it leaves must equal those of
// the same operations called directly on the named registers (whose semantics the header tables pin).
#include "libruntime/rsp_vu_impl.hpp"
#include "microcode_runner.hpp"
#include "recomp/rsp_divide_tables.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using Op = void (*)(rsp::VectorUnit&, int, int, int);
using Ops = std::array<Op, 16>; // by element selector

template <typename Make, int... E>
Ops make_ops(Make make, std::integer_sequence<int, E...>) {
    return {make(std::integral_constant<int, E>{})...};
}

#define DWG_OPS(name) make_ops([](auto e) -> Op { return &rsp::name<decltype(e)::value>; }, \
                               std::make_integer_sequence<int, 16>{})

struct Operation {
    const char* name;
    uint32_t funct;
    Ops ops;
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> table{
        {"vmulf", 0x00, DWG_OPS(vmulf)}, {"vmulu", 0x01, DWG_OPS(vmulu)}, {"vmudl", 0x04, DWG_OPS(vmudl)},
        {"vmudm", 0x05, DWG_OPS(vmudm)}, {"vmudn", 0x06, DWG_OPS(vmudn)}, {"vmudh", 0x07, DWG_OPS(vmudh)},
        {"vmacf", 0x08, DWG_OPS(vmacf)}, {"vmacu", 0x09, DWG_OPS(vmacu)}, {"vmadl", 0x0C, DWG_OPS(vmadl)},
        {"vmadm", 0x0D, DWG_OPS(vmadm)}, {"vmadn", 0x0E, DWG_OPS(vmadn)}, {"vmadh", 0x0F, DWG_OPS(vmadh)},
        {"vadd", 0x10, DWG_OPS(vadd)},   {"vsub", 0x11, DWG_OPS(vsub)},   {"vabs", 0x13, DWG_OPS(vabs)},
        {"vaddc", 0x14, DWG_OPS(vaddc)}, {"vsubc", 0x15, DWG_OPS(vsubc)}, {"vsar", 0x1D, DWG_OPS(vsar)},
        {"vlt", 0x20, DWG_OPS(vlt)},     {"veq", 0x21, DWG_OPS(veq)},     {"vne", 0x22, DWG_OPS(vne)},
        {"vge", 0x23, DWG_OPS(vge)},     {"vcl", 0x24, DWG_OPS(vcl)},     {"vch", 0x25, DWG_OPS(vch)},
        {"vcr", 0x26, DWG_OPS(vcr)},     {"vmrg", 0x27, DWG_OPS(vmrg)},   {"vand", 0x28, DWG_OPS(vand)},
        {"vnand", 0x29, DWG_OPS(vnand)}, {"vor", 0x2A, DWG_OPS(vor)},     {"vnor", 0x2B, DWG_OPS(vnor)},
        {"vxor", 0x2C, DWG_OPS(vxor)},   {"vnxor", 0x2D, DWG_OPS(vnxor)}, {"vrcp", 0x30, DWG_OPS(vrcp)},
        {"vrcpl", 0x31, DWG_OPS(vrcpl)}, {"vrcph", 0x32, DWG_OPS(vrcph)}, {"vmov", 0x33, DWG_OPS(vmov)},
        {"vrsq", 0x34, DWG_OPS(vrsq)},   {"vrsql", 0x35, DWG_OPS(vrsql)}, {"vrsqh", 0x36, DWG_OPS(vrsqh)},
    };
    return table;
}

const Operation& operation(const char* name) {
    for (const Operation& op : operations()) {
        if (std::string(op.name) == name) {
            return op;
        }
    }
    throw std::invalid_argument(name);
}

std::string word(uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "        .word 0x%08X\n", value);
    return text;
}

uint32_t cop2(uint32_t funct, int vd, int vs, int vt, int e) {
    return (18u << 26) | (1u << 25) | (uint32_t(e) << 21) | (uint32_t(vt) << 16) | (uint32_t(vs) << 11) |
           (uint32_t(vd) << 6) | funct;
}

uint32_t vector_memory(bool store, int form, int vt, int e, int offset, int base) {
    return ((store ? 58u : 50u) << 26) | (uint32_t(base) << 21) | (uint32_t(vt) << 16) | (uint32_t(form) << 11) |
           (uint32_t(e) << 7) | (uint32_t(offset) & 0x7F);
}

uint32_t move(int rs, int rt, int rd, int e) {
    return (18u << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11) | (uint32_t(e) << 7);
}

struct Step {
    const char* name;
    int vd, vs, vt, e; // for the single-element forms vs is the destination element
};

// Guest memory holds byte (a & 0xFF) at a: registers 1 to 3 load bytes 0x70..0x9F, positive and
// negative lanes. The steps run in this order, so accumulating and flag-reading ones see earlier ones.
const std::vector<Step> steps{
    {"vmulf", 4, 1, 2, 0},   {"vmacf", 5, 3, 1, 9},   {"vmacu", 6, 2, 3, 2},   {"vmulu", 7, 2, 1, 3},
    {"vmudl", 8, 1, 3, 4},   {"vmadm", 9, 2, 1, 5},   {"vmadn", 10, 1, 2, 6},  {"vmadh", 11, 3, 2, 7},
    {"vmudm", 12, 3, 1, 8},  {"vmudn", 13, 1, 3, 15}, {"vmudh", 14, 2, 3, 10}, {"vmadl", 15, 3, 2, 11},
    {"vsar", 16, 0, 0, 8},   {"vsar", 17, 0, 0, 9},   {"vsar", 18, 0, 0, 10},  {"vsubc", 19, 1, 2, 0},
    {"vlt", 20, 2, 1, 12},   {"vaddc", 21, 2, 3, 0},  {"vadd", 22, 1, 2, 1},   {"vsubc", 23, 3, 2, 0},
    {"vsub", 24, 3, 1, 2},   {"vch", 25, 2, 1, 0},    {"vcl", 26, 3, 1, 0},    {"vge", 27, 1, 3, 13},
    {"veq", 28, 2, 2, 0},    {"vne", 29, 3, 2, 14},   {"vch", 30, 1, 2, 4},    {"vmrg", 31, 1, 3, 0},
    {"vcr", 4, 2, 1, 6},     {"vabs", 5, 2, 1, 0},    {"vand", 6, 1, 2, 0},    {"vnand", 7, 1, 3, 5},
    {"vor", 8, 2, 3, 0},     {"vnor", 9, 3, 1, 0},    {"vxor", 10, 1, 3, 0},   {"vnxor", 11, 2, 1, 9},
    {"vrcp", 12, 3, 1, 10},  {"vrcph", 12, 4, 1, 8},  {"vrcpl", 12, 5, 2, 9},  {"vrcph", 12, 6, 3, 8},
    {"vrsq", 13, 0, 2, 15},  {"vrsqh", 13, 1, 1, 12}, {"vrsql", 13, 2, 3, 13}, {"vrsqh", 13, 3, 3, 8},
    {"vmov", 14, 7, 3, 11},
};

struct MemoryStep {
    bool store;
    int form; // the rd field
    int vt, e, offset, base;
};

using LoadFn = void (*)(rsp::VectorUnit&, int, int, uint32_t);
using StoreFn = void (*)(const rsp::VectorUnit&, int, int, uint32_t);
constexpr LoadFn loads[12] = {rsp::lbv, rsp::lsv, rsp::llv, rsp::ldv, rsp::lqv, rsp::lrv,
                              rsp::lpv, rsp::luv, rsp::lhv, rsp::lfv, nullptr,  rsp::ltv};
constexpr StoreFn stores[12] = {rsp::sbv, rsp::ssv, rsp::slv, rsp::sdv, rsp::sqv, rsp::srv,
                                rsp::spv, rsp::suv, rsp::shv, rsp::sfv, rsp::swv, rsp::stv};
constexpr int scale[12] = {1, 2, 4, 8, 16, 16, 8, 8, 16, 16, 16, 16};

// Register $8 holds 0x300 and $9 holds 0xFF5, so both base registers, unaligned addresses and the
// wrap at the end of data memory are covered. Stores run first, so the loads read what they wrote.
const std::vector<MemoryStep> memory_steps{
    {true, 0, 1, 9, 0x20, 0}, {true, 1, 2, 15, 0x12, 0}, {true, 2, 3, 2, 0x0A, 0}, {true, 3, 1, 4, 0x06, 0},
    {true, 4, 2, 0, -1, 9},   {true, 5, 3, 0, 1, 9},     {true, 6, 1, 8, 0x0A, 0}, {true, 7, 2, 4, 0x0B, 0},
    {true, 8, 3, 0, 0x06, 0}, {true, 9, 1, 8, 0x07, 0},  {true, 10, 2, 0, 0x08, 0}, {true, 11, 8, 2, 0x09, 0},
    {false, 0, 4, 3, 5, 8},   {false, 1, 5, 6, -3, 8},   {false, 2, 6, 4, 2, 9},   {false, 3, 7, 8, 1, 9},
    {false, 5, 8, 0, 1, 9},   {false, 6, 9, 2, 7, 8},    {false, 7, 10, 0, -2, 8}, {false, 8, 11, 0, 1, 8},
    {false, 9, 12, 8, 2, 8},  {false, 11, 16, 2, 3, 8},  {false, 4, 13, 1, 4, 8},  {false, 3, 14, 0, -1, 0},
};

TEST(RspVectorProgram, EveryVectorWordRunsAsItsOperation) {
    std::string source = R"(
        addiu $1, $0, 0x100
        mtc0  $1, $0            # data memory 0x100
        addiu $1, $0, 0x170
        mtc0  $1, $1            # guest 0x170
        addiu $2, $0, 0x2F
        mtc0  $2, $2            # 0x30 bytes in
        addiu $8, $0, 0x300
        addiu $9, $0, 0xFF5
)";
    for (int v = 1; v <= 3; ++v) {
        source += word(vector_memory(false, 4, v, 0, 0x10 + (v - 1), 0)); // lqv $v, 0x100 + 16 * (v - 1)
    }
    for (const Step& step : steps) {
        source += word(cop2(operation(step.name).funct, step.vd, step.vs, step.vt, step.e));
    }
    // Moves: $3 = v4 bytes 5 and 6; v5 bytes 7, 8 = $3; VCO, VCC and VCE to $4..$6 and back from $3.
    source += word(move(0, 3, 4, 5));
    source += word(move(4, 3, 5, 7));
    source += word(move(2, 4, 0, 0));
    source += word(move(2, 5, 1, 0));
    source += word(move(2, 6, 2, 0));
    source += R"(
        sw    $3, 0x1F0($0)
        sw    $4, 0x1F4($0)
        sw    $5, 0x1F8($0)
        sw    $6, 0x1FC($0)
)";
    source += word(move(6, 3, 1, 0)); // ctc2 $3, VCC
    source += word(cop2(operation("vmrg").funct, 17, 1, 2, 0));
    source += word(cop2(0x37, 0, 0, 0, 0)); // vnop
    source += word(cop2(0x3F, 0, 0, 0, 0)); // vnull
    for (const MemoryStep& m : memory_steps) {
        source += word(vector_memory(m.store, m.form, m.vt, m.e, m.offset, m.base));
    }
    for (int v = 1; v < 32; ++v) {
        source += word(vector_memory(true, 4, v, 0, 0x20 + v, 0)); // sqv $v, 0x200 + 16 * v
    }
    source += "        break\n";
    const dwg::test::UcodeRun run = dwg::test::run_microcode("vector_words", source, 0x04001000, "", 0x400);
    ASSERT_EQ(run.reason, 1);
    ASSERT_EQ(run.words.size(), 0x404u);

    // The same, called directly.
    for (uint32_t a = 0; a < 0x1000; ++a) {
        rsp::store_u8(a, 0);
    }
    for (uint32_t i = 0; i < 0x30; ++i) {
        rsp::store_u8(0x100 + i, (0x170 + i) & 0xFF);
    }
    recomp::rsp::fill_divide_tables(rspReciprocals, rspInverseSquareRoots);
    rsp::VectorUnit vu;
    for (int v = 1; v <= 3; ++v) {
        rsp::lqv(vu, v, 0, 0x100 + 16u * static_cast<uint32_t>(v - 1));
    }
    EXPECT_EQ(vu.v[1].e[0], 0x7071); // the loads themselves, by hand
    EXPECT_EQ(vu.v[3].e[7], 0x9E9F);
    for (const Step& step : steps) {
        operation(step.name).ops[step.e](vu, step.vd, step.vs, step.vt);
    }
    const uint32_t r3 = rsp::mfc2(vu, 4, 5);
    rsp::mtc2(vu, 5, 7, r3);
    rsp::store_u32(0x1F0, r3);
    rsp::store_u32(0x1F4, rsp::cfc2(vu, 0));
    rsp::store_u32(0x1F8, rsp::cfc2(vu, 1));
    rsp::store_u32(0x1FC, rsp::cfc2(vu, 2));
    rsp::ctc2(vu, 1, r3);
    operation("vmrg").ops[0](vu, 17, 1, 2);
    const uint32_t base[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0x300, 0xFF5};
    for (const MemoryStep& m : memory_steps) {
        const uint32_t address = base[m.base] + static_cast<uint32_t>(m.offset * scale[m.form]);
        if (m.store) {
            stores[m.form](vu, m.vt, m.e, address);
        } else {
            loads[m.form](vu, m.vt, m.e, address);
        }
    }
    for (int v = 1; v < 32; ++v) {
        rsp::sqv(vu, v, 0, 0x200 + 16u * static_cast<uint32_t>(v));
    }
    for (uint32_t i = 0; i < 0x400; ++i) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%08X", rsp::load_u32(i * 4));
        EXPECT_EQ(run.words[i], expected) << "data memory 0x" << std::hex << i * 4;
    }
}

// Encodings the vector unit does not have stop the microcode with Unsupported, in a delay slot too.
TEST(RspVectorProgram, ReservedVectorEncodingsAreUnsupported) {
    const uint32_t reserved[] = {
        cop2(0x02, 1, 2, 3, 0),         // VRNDP
        cop2(0x12, 1, 2, 3, 0),         // reserved add form
        cop2(0x3A, 1, 2, 3, 0),         // reserved
        vector_memory(false, 10, 1, 0, 0, 0), // LWV: no load form
        vector_memory(true, 12, 1, 0, 0, 0),  // beyond the store forms
        move(1, 1, 1, 0),               // dmfc2
    };
    for (uint32_t bad : reserved) {
        SCOPED_TRACE(bad);
        char name[32];
        std::snprintf(name, sizeof name, "reserved_%08X", bad);
        std::string source = "        addiu $1, $0, 7\n        sw $1, 0($0)\n" + word(bad) + "        sw $0, 0($0)\n        break\n";
        const dwg::test::UcodeRun run = dwg::test::run_microcode(name, source);
        EXPECT_EQ(run.reason, 4);
        ASSERT_FALSE(run.words.empty());
        EXPECT_EQ(run.words[0], "00000007");
    }
    const std::string in_slot = "        addiu $1, $0, 7\n        sw $1, 0($0)\n        beq $0, $0, done\n" +
                                word(reserved[0]) + "        break\ndone:   break\n";
    EXPECT_EQ(dwg::test::run_microcode("reserved_in_slot", in_slot).reason, 4);
}

} // namespace
