// The vector unit's operations against hand-worked tables. Lane values are written element 0 first.
#include "libruntime/rsp_vu_impl.hpp"
#include "recomp/rsp_divide_tables.hpp"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

using Lanes = std::array<uint16_t, 8>;
using Op = void (*)(rsp::VectorUnit&, int, int, int);

rsp::Vector vec(const Lanes& lanes) {
    rsp::Vector v{};
    for (int i = 0; i < 8; ++i) {
        v.e[i] = lanes[i];
    }
    return v;
}

Lanes lanes(const rsp::Vector& v) {
    Lanes out{};
    for (int i = 0; i < 8; ++i) {
        out[i] = v.e[i];
    }
    return out;
}

constexpr int vd = 1, vs = 2, vt = 3;

struct MultiplyStep {
    const char* name;
    Op op;
    Lanes result, high, mid, low;
};

// Each list runs in order on one unit, so the accumulating steps build on the ones before.
void run_steps(const Lanes& s, const Lanes& t, const std::vector<MultiplyStep>& steps) {
    rsp::VectorUnit vu;
    vu.v[vs] = vec(s);
    vu.v[vt] = vec(t);
    for (const MultiplyStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.op(vu, vd, vs, vt);
        EXPECT_EQ(lanes(vu.v[vd]), step.result);
        EXPECT_EQ(lanes(vu.acc_high), step.high);
        EXPECT_EQ(lanes(vu.acc_mid), step.mid);
        EXPECT_EQ(lanes(vu.acc_low), step.low);
    }
}

// Fractions: 0.5 * 0.5, -1 * -1 (the one product that clamps), -1 * (1 - 2^-15), -2^-15 * 2^-15,
// 2^-15 squared, 0 * x, (1 - 2^-15) squared, -0.5 * 0.5.
const Lanes fraction_s{0x4000, 0x8000, 0x8000, 0xFFFF, 0x0001, 0x0000, 0x7FFF, 0xC000};
const Lanes fraction_t{0x4000, 0x8000, 0x7FFF, 0x0001, 0x0001, 0x1234, 0x7FFF, 0x4000};
const Lanes mulf_high{0, 0, 0xFFFF, 0, 0, 0, 0, 0xFFFF};
const Lanes mulf_mid{0x2000, 0x8000, 0x8001, 0, 0, 0, 0x7FFE, 0xE000};
const Lanes mulf_low{0x8000, 0x8000, 0x8000, 0x7FFE, 0x8002, 0x8000, 0x8002, 0x8000};
const Lanes macf_high{0, 1, 0xFFFF, 0, 0, 0, 0, 0xFFFF};
const Lanes macf_mid{0x4000, 0x0000, 0x0002, 0, 0, 0, 0xFFFC, 0xC000};
const Lanes macf_low{0x8000, 0x8000, 0x8000, 0x7FFC, 0x8004, 0x8000, 0x8004, 0x8000};

TEST(RspVectorMultiply, FractionsRoundOnceAndClampSigned) {
    run_steps(fraction_s, fraction_t,
              {{"vmulf", rsp::vmulf<0>, {0x2000, 0x7FFF, 0x8001, 0, 0, 0, 0x7FFE, 0xE000}, mulf_high, mulf_mid, mulf_low},
               {"vmacf", rsp::vmacf<0>, {0x4000, 0x7FFF, 0x8000, 0, 0, 0, 0x7FFF, 0xC000}, macf_high, macf_mid, macf_low}});
}

TEST(RspVectorMultiply, UnsignedFormsClampNegativeToZeroAndLargeToAllOnes) {
    run_steps(fraction_s, fraction_t,
              {{"vmulu", rsp::vmulu<0>, {0x2000, 0xFFFF, 0, 0, 0, 0, 0x7FFE, 0}, mulf_high, mulf_mid, mulf_low},
               {"vmacu", rsp::vmacu<0>, {0x4000, 0xFFFF, 0, 0, 0, 0, 0xFFFF, 0}, macf_high, macf_mid, macf_low}});
}

// 32-bit by 32-bit products from 16-bit halves, as microcode multiplies 16.16 values: lane 0 is
// 1.5 * 2.0 = 3.0, lane 1 is -1.5 * 2.5 = -3.75 (0xFFFC.4000); the other lanes are zero.
TEST(RspVectorMultiply, DoublePrecisionSequenceGivesTheFullProduct) {
    rsp::VectorUnit vu;
    constexpr int s_low = 4, s_high = 5, t_low = 6, t_high = 7, out_low = 8, out_high = 9;
    vu.v[s_low] = vec({0x8000, 0x8000});
    vu.v[s_high] = vec({0x0001, 0xFFFE});
    vu.v[t_low] = vec({0x0000, 0x8000});
    vu.v[t_high] = vec({0x0002, 0x0002});
    rsp::vmudl<0>(vu, out_low, s_low, t_low);
    EXPECT_EQ(vu.v[out_low].e[1], 0x4000); // 0x8000 * 0x8000 >> 16
    rsp::vmadm<0>(vu, out_low, s_high, t_low);
    EXPECT_EQ(vu.acc_high.e[1], 0xFFFF);
    EXPECT_EQ(vu.acc_mid.e[1], 0xFFFF);
    EXPECT_EQ(vu.acc_low.e[1], 0x4000);
    rsp::vmadn<0>(vu, out_low, s_low, t_high);
    rsp::vmadh<0>(vu, out_high, s_high, t_high);
    EXPECT_EQ(lanes(vu.v[out_high]), (Lanes{0x0003, 0xFFFC}));
    EXPECT_EQ(lanes(vu.v[out_low]), (Lanes{0x0000, 0x4000}));
    EXPECT_EQ(lanes(vu.acc_high), (Lanes{0x0000, 0xFFFF}));
    EXPECT_EQ(lanes(vu.acc_mid), (Lanes{0x0003, 0xFFFC}));
    EXPECT_EQ(lanes(vu.acc_low), (Lanes{0x0000, 0x4000}));
}

// The integer forms one lane each: the unsigned low product, the signed x unsigned and unsigned x
// signed products of 0xFFFF by itself, and the high product of -32768 by itself.
TEST(RspVectorMultiply, IntegerFormsTakeTheirSignsAndSlices) {
    const Lanes all_ones{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const Lanes zero{};
    run_steps(all_ones, all_ones, {{"vmudl", rsp::vmudl<0>, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE},
                                    zero, zero, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}}});
    // -1 * 65535 = -65535 = 0xFFFF_FFFF_0001 either way round: VMUDM gives the mid slice, VMUDN the low.
    run_steps(all_ones, all_ones, {{"vmudm", rsp::vmudm<0>, all_ones, all_ones, all_ones, {1, 1, 1, 1, 1, 1, 1, 1}}});
    run_steps(all_ones, all_ones, {{"vmudn", rsp::vmudn<0>, {1, 1, 1, 1, 1, 1, 1, 1}, all_ones, all_ones, {1, 1, 1, 1, 1, 1, 1, 1}}});
    const Lanes minimum{0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    const Lanes quarter{0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000};
    // 2^30 << 16 clamps to 0x7FFF; adding it again wraps the 48-bit accumulator negative.
    run_steps(minimum, minimum, {{"vmudh", rsp::vmudh<0>, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF},
                                  quarter, zero, zero},
                                 {"vmadh", rsp::vmadh<0>, minimum, minimum, zero, zero}});
}

// VMADN and VMADL give the low slice only while bits 47..16 fit 16 signed bits: above, 0xFFFF;
// below, 0. Lane 0: 0x7FFF0000 + 0x1FFFE; lane 1: -0x80000000 - 1; lane 2 stays in range.
TEST(RspVectorMultiply, LowSliceSaturatesOutsideSignedRange) {
    rsp::VectorUnit vu;
    vu.v[4] = vec({0x0001, 0x8000, 0x0001});
    vu.v[5] = vec({0x7FFF, 0x0001, 0x0002});
    rsp::vmudh<0>(vu, 6, 4, 5);
    EXPECT_EQ(lanes(vu.v[6]), (Lanes{0x7FFF, 0x8000, 0x0002}));
    vu.v[7] = vec({0xFFFF, 0x0001, 0x1234});
    vu.v[8] = vec({0x0002, 0xFFFF, 0x0001});
    rsp::vmadn<0>(vu, 9, 7, 8);
    EXPECT_EQ(lanes(vu.v[9]), (Lanes{0xFFFF, 0x0000, 0x1234}));
    EXPECT_EQ(lanes(vu.acc_high), (Lanes{0x0000, 0xFFFF, 0x0000}));
    EXPECT_EQ(lanes(vu.acc_mid), (Lanes{0x8000, 0x7FFF, 0x0002})); // 0x8000_FFFE, 0xFFFF_7FFF_FFFF, 0x2_1234
    EXPECT_EQ(lanes(vu.acc_low), (Lanes{0xFFFE, 0xFFFF, 0x1234}));
    // VMADL adds 0xFFFF * 0xFFFF >> 16 = 0xFFFE to lanes 0 to 2: lane 1 comes back into range
    // (0xFFFF_8000_FFFD), lane 0 stays above it.
    vu.v[10] = vec({0xFFFF, 0xFFFF, 0xFFFF});
    rsp::vmadl<0>(vu, 11, 10, 10);
    EXPECT_EQ(lanes(vu.v[11]), (Lanes{0xFFFF, 0xFFFD, 0x1232}));
    EXPECT_EQ(lanes(vu.acc_mid), (Lanes{0x8001, 0x8000, 0x0003}));
}

struct LaneCase {
    const char* name;
    Op op;
    uint16_t vco_before;
    Lanes s, t, result, acc_low;
    uint16_t vco_after;
};

void run_lane_cases(const std::vector<LaneCase>& cases) {
    for (const LaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        rsp::VectorUnit vu;
        vu.vco = c.vco_before;
        vu.v[vs] = vec(c.s);
        vu.v[vt] = vec(c.t);
        c.op(vu, vd, vs, vt);
        EXPECT_EQ(lanes(vu.v[vd]), c.result);
        EXPECT_EQ(lanes(vu.acc_low), c.acc_low);
        EXPECT_EQ(vu.vco, c.vco_after);
    }
}

TEST(RspVectorAdd, CarryInClampedResultsAndCarryOut) {
    run_lane_cases({
        // Carry in on lanes 0 and 2; VCO is cleared afterwards, not-equal bits too.
        {"vadd", rsp::vadd<0>, 0x0105,
         {0x0001, 0x7FFF, 0x7FFF, 0x8000, 0x8000, 0xFFFF, 0x1234, 0x0000},
         {0x0002, 0x0001, 0x0000, 0xFFFF, 0x8000, 0x0001, 0x4321, 0x0000},
         {0x0004, 0x7FFF, 0x7FFF, 0x8000, 0x8000, 0x0000, 0x5555, 0x0000},
         {0x0004, 0x8000, 0x8000, 0x7FFF, 0x0000, 0x0000, 0x5555, 0x0000}, 0x0000},
        // Borrow in on lane 1.
        {"vsub", rsp::vsub<0>, 0x0002,
         {0x0005, 0x0005, 0x8000, 0x7FFF, 0x0000, 0xFFFF, 0x1000, 0x8001},
         {0x0003, 0x0003, 0x0001, 0xFFFF, 0x8000, 0xFFFF, 0x2000, 0x0001},
         {0x0002, 0x0001, 0x8000, 0x7FFF, 0x7FFF, 0x0000, 0xF000, 0x8000},
         {0x0002, 0x0001, 0x7FFF, 0x8000, 0x8000, 0x0000, 0xF000, 0x8000}, 0x0000},
        // Unsigned: carries out of lanes 0, 1, 4 and 6; the not-equal bits set before are cleared.
        {"vaddc", rsp::vaddc<0>, 0xFF00,
         {0xFFFF, 0x8000, 0x0001, 0x1234, 0xFFFF, 0x0000, 0x7FFF, 0x8000},
         {0x0001, 0x8000, 0x0002, 0x0000, 0xFFFF, 0x0000, 0x8001, 0x7FFF},
         {0x0000, 0x0000, 0x0003, 0x1234, 0xFFFE, 0x0000, 0x0000, 0xFFFF},
         {0x0000, 0x0000, 0x0003, 0x1234, 0xFFFE, 0x0000, 0x0000, 0xFFFF}, 0x0053},
        // Borrows on lanes 0, 3 and 6; not equal on lanes 0, 2, 3, 4 and 6. No carry in.
        {"vsubc", rsp::vsubc<0>, 0x00FF,
         {0x0001, 0x0002, 0x8000, 0x0000, 0xFFFF, 0x1234, 0x7FFF, 0x0000},
         {0x0002, 0x0002, 0x7FFF, 0x0001, 0x0000, 0x1234, 0x8000, 0x0000},
         {0xFFFF, 0x0000, 0x0001, 0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
         {0xFFFF, 0x0000, 0x0001, 0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0x0000}, 0x5D49},
        // vt with vs's sign: -0x8000 negated clamps in vd and wraps in the accumulator. VCO untouched.
        {"vabs", rsp::vabs<0>, 0x1234,
         {0x0005, 0xFFFF, 0x0000, 0xFFFF, 0x8000, 0x0001, 0xFFFF, 0x7FFF},
         {0x0003, 0x0003, 0x0007, 0x8000, 0xFFFE, 0x8000, 0x0000, 0xFFFF},
         {0x0003, 0xFFFD, 0x0000, 0x7FFF, 0x0002, 0x8000, 0x0000, 0xFFFF},
         {0x0003, 0xFFFD, 0x0000, 0x8000, 0x0002, 0x8000, 0x0000, 0xFFFF}, 0x1234},
    });
}

TEST(RspVectorLogic, EveryOperationOnEveryLane) {
    const Lanes s{0x1234, 0x1234, 0x1234, 0x1234, 0x0000, 0xFFFF, 0xAAAA, 0x8001};
    const Lanes t{0x0FF0, 0x0FF0, 0x0FF0, 0x0FF0, 0xFFFF, 0xFFFF, 0x5555, 0x8001};
    run_lane_cases({
        {"vand", rsp::vand<0>, 0x0301, s, t, {0x0230, 0x0230, 0x0230, 0x0230, 0x0000, 0xFFFF, 0x0000, 0x8001},
         {0x0230, 0x0230, 0x0230, 0x0230, 0x0000, 0xFFFF, 0x0000, 0x8001}, 0x0301},
        {"vnand", rsp::vnand<0>, 0, s, t, {0xFDCF, 0xFDCF, 0xFDCF, 0xFDCF, 0xFFFF, 0x0000, 0xFFFF, 0x7FFE},
         {0xFDCF, 0xFDCF, 0xFDCF, 0xFDCF, 0xFFFF, 0x0000, 0xFFFF, 0x7FFE}, 0},
        {"vor", rsp::vor<0>, 0, s, t, {0x1FF4, 0x1FF4, 0x1FF4, 0x1FF4, 0xFFFF, 0xFFFF, 0xFFFF, 0x8001},
         {0x1FF4, 0x1FF4, 0x1FF4, 0x1FF4, 0xFFFF, 0xFFFF, 0xFFFF, 0x8001}, 0},
        {"vnor", rsp::vnor<0>, 0, s, t, {0xE00B, 0xE00B, 0xE00B, 0xE00B, 0x0000, 0x0000, 0x0000, 0x7FFE},
         {0xE00B, 0xE00B, 0xE00B, 0xE00B, 0x0000, 0x0000, 0x0000, 0x7FFE}, 0},
        {"vxor", rsp::vxor<0>, 0, s, t, {0x1DC4, 0x1DC4, 0x1DC4, 0x1DC4, 0xFFFF, 0x0000, 0xFFFF, 0x0000},
         {0x1DC4, 0x1DC4, 0x1DC4, 0x1DC4, 0xFFFF, 0x0000, 0xFFFF, 0x0000}, 0},
        {"vnxor", rsp::vnxor<0>, 0, s, t, {0xE23B, 0xE23B, 0xE23B, 0xE23B, 0x0000, 0xFFFF, 0x0000, 0xFFFF},
         {0xE23B, 0xE23B, 0xE23B, 0xE23B, 0x0000, 0xFFFF, 0x0000, 0xFFFF}, 0},
    });
}

struct FlagCase {
    const char* name;
    Op op;
    uint16_t vco_before, vcc_before;
    uint8_t vce_before;
    Lanes s, t, result;
    uint16_t vco_after, vcc_after;
    uint8_t vce_after;
};

void run_flag_cases(const std::vector<FlagCase>& cases) {
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        rsp::VectorUnit vu;
        vu.vco = c.vco_before;
        vu.vcc = c.vcc_before;
        vu.vce = c.vce_before;
        vu.v[vs] = vec(c.s);
        vu.v[vt] = vec(c.t);
        c.op(vu, vd, vs, vt);
        EXPECT_EQ(lanes(vu.v[vd]), c.result);
        EXPECT_EQ(lanes(vu.acc_low), c.result);
        EXPECT_EQ(vu.vco, c.vco_after);
        EXPECT_EQ(vu.vcc, c.vcc_after);
        EXPECT_EQ(vu.vce, c.vce_after);
    }
}

// Lanes: 1 < 2; equal with not-equal set; equal with carry set; equal with both (as VSUBC leaves a
// borrow); -1 and 1; -32768 and 32767; 3 and 2; equal with both again.
const Lanes compare_s{1, 5, 5, 5, 0xFFFF, 0x8000, 3, 3};
const Lanes compare_t{2, 5, 5, 5, 0x0001, 0x7FFF, 2, 3};
constexpr uint16_t compare_vco = 0x8A8C; // carry: lanes 2, 3, 7; not equal: lanes 1, 3, 7

TEST(RspVectorCompare, SelectAndSetCompareBitsFromCarryAndNotEqual) {
    run_flag_cases({
        {"vlt", rsp::vlt<0>, compare_vco, 0xFFFF, 0x5A, compare_s, compare_t,
         {1, 5, 5, 5, 0xFFFF, 0x8000, 2, 3}, 0, 0x00B9, 0x5A},
        {"veq", rsp::veq<0>, compare_vco, 0xFFFF, 0, compare_s, compare_t,
         {2, 5, 5, 5, 0x0001, 0x7FFF, 2, 3}, 0, 0x0004, 0},
        {"vne", rsp::vne<0>, compare_vco, 0, 0, compare_s, compare_t,
         {1, 5, 5, 5, 0xFFFF, 0x8000, 3, 3}, 0, 0x00FB, 0},
        {"vge", rsp::vge<0>, compare_vco, 0, 0, compare_s, compare_t,
         {2, 5, 5, 5, 0x0001, 0x7FFF, 3, 3}, 0, 0x0046, 0},
        // Compare bits of lanes 0, 2, 5 and 7 pick vs; the clip bits do not matter.
        {"vmrg", rsp::vmrg<0>, 0x1234, 0xFFA5, 0, {10, 11, 12, 13, 14, 15, 16, 17}, {20, 21, 22, 23, 24, 25, 26, 27},
         {10, 21, 12, 23, 24, 15, 26, 17}, 0, 0xFFA5, 0},
    });
}

TEST(RspVectorClip, HighLowAndOnesComplementClipTests) {
    run_flag_cases({
        // 5 vs 3; -5 vs 3; 2 vs 3; -3 vs 3 (sum 0); -4 vs 3 (sum -1: VCE); 3 vs -2; 3 vs 3; -32768 vs 32767.
        {"vch", rsp::vch<0>, 0, 0, 0,
         {0x0005, 0xFFFB, 0x0002, 0xFFFD, 0xFFFC, 0x0003, 0x0003, 0x8000},
         {0x0003, 0x0003, 0x0003, 0x0003, 0x0003, 0xFFFE, 0x0003, 0x7FFF},
         {0x0003, 0xFFFD, 0x0002, 0xFFFD, 0xFFFD, 0x0003, 0x0003, 0x8001}, 0x27BA, 0x619A, 0x90},
        // Low halves after a VCH: lanes 0 and 4 keep their earlier bit (not equal), lanes 1, 2, 3
        // and 7 test vs + vt (with VCE on lanes 2 and 3), lanes 5 and 6 test vs >= vt unsigned.
        {"vcl", rsp::vcl<0>, 0x118F, 0x4123, 0x0C,
         {0x1234, 0x0001, 0x0002, 0x0001, 0x0007, 0x8000, 0x0001, 0x0000},
         {0x0010, 0xFFFF, 0xFFFF, 0x0002, 0x0003, 0x7FFF, 0xFFFF, 0x0000},
         {0xFFF0, 0x0001, 0x0002, 0xFFFE, 0x0007, 0x7FFF, 0x0001, 0x0000}, 0, 0x21A9, 0},
        // 5 vs 3; -5, -4, -3 against 3 (vs <= ~3 = -4); 3 and 2 against -4; -2 vs -3; -4 vs -3.
        {"vcr", rsp::vcr<0>, 0xFFFF, 0xFFFF, 0xFF,
         {0x0005, 0xFFFB, 0xFFFC, 0xFFFD, 0x0003, 0x0002, 0xFFFE, 0xFFFC},
         {0x0003, 0x0003, 0x0003, 0x0003, 0xFFFC, 0xFFFC, 0xFFFD, 0xFFFD},
         {0x0003, 0xFFFC, 0xFFFC, 0xFFFD, 0x0003, 0x0003, 0xFFFD, 0xFFFC}, 0, 0x71F6, 0},
    });
}

// A 32-bit clip in two halves: VCH on the high halves, VCL on the low ones, against the limit
// 0x0001_0000. Lanes hold 0x0000_8000 (inside), 0x0001_0000 (on it), 0x0001_0001 (above), -0x0001_0000
// (on the negative limit), -0x0001_0001 (below), and -0x0000_0001.
TEST(RspVectorClip, DoublePrecisionClampsToTheLimit) {
    rsp::VectorUnit vu;
    vu.v[4] = vec({0x0000, 0x0001, 0x0001, 0xFFFF, 0xFFFE, 0xFFFF}); // high halves
    vu.v[5] = vec({0x8000, 0x0000, 0x0001, 0x0000, 0xFFFF, 0xFFFF}); // low halves
    vu.v[6] = vec({1, 1, 1, 1, 1, 1});                                  // limit, high
    vu.v[7] = vec({0, 0, 0, 0, 0, 0});                                  // limit, low
    rsp::vch<0>(vu, 8, 4, 6);
    rsp::vcl<0>(vu, 9, 5, 7);
    // Above the limit: clamped to it; below its negative: clamped to -limit; else unchanged.
    EXPECT_EQ(lanes(vu.v[8]), (Lanes{0x0000, 0x0001, 0x0001, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0}));
    EXPECT_EQ(lanes(vu.v[9]), (Lanes{0x8000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF, 0, 0}));
    EXPECT_EQ(vu.vcc & 0x3F, 0x18);        // le: on or below the negative limit (lanes 3 and 4)
    EXPECT_EQ((vu.vcc >> 8) & 0x3F, 0x06); // ge: on or above the limit (lanes 1 and 2)
}

template <int E>
Lanes selected_with_or(const Lanes& t) {
    rsp::VectorUnit vu;
    vu.v[vt] = vec(t);
    rsp::vor<E>(vu, vd, 0, vt);
    return lanes(vu.v[vd]);
}

template <int... E>
std::vector<Lanes> every_selector(const Lanes& t, std::integer_sequence<int, E...>) {
    return {selected_with_or<E>(t)...};
}

TEST(RspVectorElements, SelectorsPickWholePairsQuartersAndSingleElements) {
    const std::vector<Lanes> expected{
        {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},
        {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 1, 1, 5, 5, 5, 5}, {2, 2, 2, 2, 6, 6, 6, 6}, {3, 3, 3, 3, 7, 7, 7, 7},
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
        {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
    };
    const Lanes t{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const std::vector<Lanes> got = every_selector(t, std::make_integer_sequence<int, 16>{});
    for (int e = 0; e < 16; ++e) {
        Lanes want{};
        for (int i = 0; i < 8; ++i) {
            want[i] = static_cast<uint16_t>(0xA0 + expected[e][i]);
            EXPECT_EQ(rsp::select_lane(e, i), expected[e][i]) << "e " << e << " lane " << i;
        }
        EXPECT_EQ(got[e], want) << "e " << e;
    }
}

TEST(RspVectorElements, AccumulatorSlicesReadBackThroughVsar) {
    rsp::VectorUnit vu;
    vu.v[vs] = vec(fraction_s);
    vu.v[vt] = vec(fraction_t);
    rsp::vmulf<0>(vu, vd, vs, vt);
    rsp::vsar<8>(vu, 4, 0, 0);
    rsp::vsar<9>(vu, 5, 0, 0);
    rsp::vsar<10>(vu, 6, 0, 0);
    vu.v[7] = vec(fraction_s);
    rsp::vsar<0>(vu, 7, 0, 0);
    EXPECT_EQ(lanes(vu.v[4]), mulf_high);
    EXPECT_EQ(lanes(vu.v[5]), mulf_mid);
    EXPECT_EQ(lanes(vu.v[6]), mulf_low);
    EXPECT_EQ(lanes(vu.v[7]), Lanes{});
    EXPECT_EQ(lanes(vu.acc_mid), mulf_mid); // reading leaves the accumulator alone
}

// VMOV copies the selected element of vt into element de of vd; the accumulator's low slice takes
// the whole selected vector.
TEST(RspVectorElements, MoveWritesOneElement) {
    rsp::VectorUnit vu;
    vu.v[2] = vec({0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27});
    vu.v[1] = vec({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
    rsp::vmov<13>(vu, 1, 3, 2);
    EXPECT_EQ(lanes(vu.v[1]), (Lanes{0x10, 0x11, 0x12, 0x25, 0x14, 0x15, 0x16, 0x17}));
    EXPECT_EQ(lanes(vu.acc_low), (Lanes{0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25}));
    rsp::vmov<6>(vu, 1, 7, 2); // quarter selector: lane 7 reads element 6
    EXPECT_EQ(vu.v[1].e[7], 0x26);
}

struct DivideCase {
    const char* name;
    Op op;
    uint16_t input;   // element 5 of vt
    uint16_t result;  // element de of vd
    uint16_t div_out; // high half of the result kept for VRCPH/VRSQH
};

TEST(RspVectorDivide, TablesHoldTheDocumentedEntries) {
    recomp::rsp::fill_divide_tables(rspReciprocals, rspInverseSquareRoots);
    EXPECT_EQ(rspReciprocals[0], 0xFFFF);
    EXPECT_EQ(rspReciprocals[1], 0xFF00);
    EXPECT_EQ(rspReciprocals[256], 0x5555); // 2^34 / 768 = 0x1555555, + 1, >> 8
    EXPECT_EQ(rspInverseSquareRoots[0], 0x6A09);
    EXPECT_EQ(rspInverseSquareRoots[1], 0xFFFF);
}

// Results are 2^31 / x (or / sqrt x), in 32 bits: the low half to vd, the high half kept.
TEST(RspVectorDivide, SingleStepsOverTheTables) {
    recomp::rsp::fill_divide_tables(rspReciprocals, rspInverseSquareRoots);
    const std::vector<DivideCase> cases{
        {"1/1", rsp::vrcp<13>, 1, 0xC000, 0x7FFF},       // (0x10000 | 0xFFFF) << 14
        {"1/2", rsp::vrcp<13>, 2, 0xE000, 0x3FFF},
        {"1/3", rsp::vrcp<13>, 3, 0xA000, 0x2AAA},       // entry 256, shifted right once
        {"1/-2", rsp::vrcp<13>, 0xFFFE, 0x1FFF, 0xC000}, // the positive result inverted
        {"1/0", rsp::vrcp<13>, 0, 0xFFFF, 0x7FFF},
        {"1/-32768", rsp::vrcp<13>, 0x8000, 0x0000, 0xFFFF},
        {"vrcpl alone", rsp::vrcpl<13>, 2, 0xE000, 0x3FFF},
        {"1/sqrt 1", rsp::vrsq<13>, 1, 0xC000, 0x7FFF},  // odd shift: entry 1
        {"1/sqrt 2", rsp::vrsq<13>, 2, 0x4000, 0x5A82},  // even shift: entry 0, 0x16A09 << 14
        {"1/sqrt 4", rsp::vrsq<13>, 4, 0xE000, 0x3FFF},
        {"1/sqrt 256", rsp::vrsq<13>, 0x100, 0xFC00, 0x07FF},
        {"1/sqrt 0", rsp::vrsq<13>, 0, 0xFFFF, 0x7FFF},
        {"vrsql alone", rsp::vrsql<13>, 2, 0x4000, 0x5A82},
    };
    for (const DivideCase& c : cases) {
        SCOPED_TRACE(c.name);
        rsp::VectorUnit vu;
        vu.v[3] = vec({0, 0, 0, 0, 0, c.input, 0, 0});
        vu.v[1] = vec({0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11});
        c.op(vu, 1, 2, 3);
        EXPECT_EQ(lanes(vu.v[1]), (Lanes{0x11, 0x11, c.result, 0x11, 0x11, 0x11, 0x11, 0x11}));
        EXPECT_EQ(vu.div_out, c.div_out);
        EXPECT_FALSE(vu.div_in_loaded);
        EXPECT_EQ(lanes(vu.acc_low), (Lanes{c.input, c.input, c.input, c.input, c.input, c.input, c.input, c.input}));
    }
}

// VRCPH gives the high input half and reads the last high output half; VRCPL completes the 32-bit input.
TEST(RspVectorDivide, DoublePrecisionStepsCombineHalves) {
    recomp::rsp::fill_divide_tables(rspReciprocals, rspInverseSquareRoots);
    rsp::VectorUnit vu;
    vu.v[3] = vec({0x0001, 0x0000, 0x0000, 0x0003});
    rsp::vrcp<11>(vu, 4, 0, 3); // 1/3: high half 0x2AAA kept
    rsp::vrcph<8>(vu, 4, 1, 3); // high input 0x0001; vd[1] = 0x2AAA
    EXPECT_TRUE(vu.div_in_loaded);
    rsp::vrcpl<9>(vu, 4, 2, 3); // input 0x0001_0000: 2^31 / 2^16 = 0x7FFF.C000 >> 16
    rsp::vrcph<9>(vu, 4, 3, 3);
    EXPECT_EQ(lanes(vu.v[4]), (Lanes{0xA000, 0x2AAA, 0x7FFF, 0x0000}));
    // The same for the square root: 1/sqrt(0x0001_0000) = 2^31 / 2^8.
    rsp::vrsqh<8>(vu, 5, 0, 3);
    rsp::vrsql<9>(vu, 5, 1, 3);
    rsp::vrsqh<9>(vu, 5, 2, 3);
    EXPECT_EQ(lanes(vu.v[5]), (Lanes{0x0000, 0xFFC0, 0x007F}));
    // A VRCPL without VRCPH just before it takes a 16-bit signed input and leaves the high half alone.
    vu.div_in = 0x0001;
    vu.div_in_loaded = false;
    rsp::vrcpl<11>(vu, 6, 0, 3);
    EXPECT_EQ(vu.v[6].e[0], 0xA000);
}

TEST(RspVectorMoves, ScalarMovesUseRegisterBytesAndControlRegisters) {
    rsp::VectorUnit vu;
    vu.v[7] = vec({0x8001, 0x0203, 0x0405, 0x0607, 0x0809, 0x0A0B, 0x0C0D, 0x0E7F});
    EXPECT_EQ(rsp::mfc2(vu, 7, 0), 0xFFFF8001u);
    EXPECT_EQ(rsp::mfc2(vu, 7, 1), 0x00000102u);  // bytes 1 and 2
    EXPECT_EQ(rsp::mfc2(vu, 7, 15), 0x00007F80u); // byte 15, then byte 0
    rsp::mtc2(vu, 7, 3, 0xFFFFABCD);              // bytes 3 and 4
    EXPECT_EQ(lanes(vu.v[7]), (Lanes{0x8001, 0x02AB, 0xCD05, 0x0607, 0x0809, 0x0A0B, 0x0C0D, 0x0E7F}));
    rsp::mtc2(vu, 7, 15, 0x1234); // only the high byte fits
    EXPECT_EQ(vu.v[7].e[7], 0x0E12);
    EXPECT_EQ(vu.v[7].e[0], 0x8001);

    rsp::ctc2(vu, 0, 0x12348A8C);
    rsp::ctc2(vu, 1, 0x0000619A);
    rsp::ctc2(vu, 2, 0x000001F0);
    EXPECT_EQ(vu.vco, 0x8A8C);
    EXPECT_EQ(vu.vcc, 0x619A);
    EXPECT_EQ(vu.vce, 0xF0);
    EXPECT_EQ(rsp::cfc2(vu, 0), 0xFFFF8A8Cu); // sign-extended
    EXPECT_EQ(rsp::cfc2(vu, 1), 0x0000619Au);
    EXPECT_EQ(rsp::cfc2(vu, 2), 0x000000F0u);
    EXPECT_EQ(rsp::cfc2(vu, 3), 0x000000F0u);
}

} // namespace
