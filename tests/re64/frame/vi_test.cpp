#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "re64/frame/vi.hpp"
#include "re64/frame/vi_history.hpp"

namespace {

using RE64::VI;
using RE64::VIHistory;

// The console OS layer's latch for the plain NTSC mode: origin 0x200500, 320 wide, 16-bit.
constexpr uint32_t PlainLatch[14] = {0x3216,     0x200500,   320,        2,     0,     0x03E52239, 525,
                                     0x0C15,     0x0C150C15, 0x006C02EC, 0x002501FF, 0x000E0204, 0x200, 0x800};

VI plain() {
    return VI::fromRegisters(PlainLatch);
}

template <typename Edit>
VI plainWith(Edit edit) {
    VI vi = plain();
    edit(vi);
    return vi;
}

constexpr uint32_t NoGamma = 0x3F800000; // 1.0f

struct ViRow {
    std::string name;
    VI vi;
    bool visible;
    uint32_t fbAddress;
    VI::Size fbSize;
    uint8_t fbSiz;
    uint32_t gammaBits;
};

TEST(VI, DerivedValues) {
    const std::vector<ViRow> rows = {
        {"plain latch", plain(), true, 0x200280, {320, 476}, 2, NoGamma},
        {"osViBlack latch: H Start 0", plainWith([](VI& v) { v.h_start = 0; }), false, 0x200280, {320, 476}, 2,
         NoGamma},
        {"osViRepeatLine latch: y scale 0",
         plainWith([](VI& v) {
             v.origin = 0x200000;
             v.y_scale = 0;
         }),
         true, 0x1FFD80, {0, 0}, 2, NoGamma},
        {"type 0 (blank)", plainWith([](VI& v) { v.status = 0x3214; }), false, 0x200500, {320, 476}, 0, NoGamma},
        {"type 1 (reserved) is visible but has no pixel size", plainWith([](VI& v) { v.status = 0x3215; }), true,
         0x200500, {320, 476}, 0, NoGamma},
        {"gamma correction bit", plainWith([](VI& v) { v.status = 0x321E; }), true, 0x200280, {320, 476}, 2,
         0x3EE8BA2E},
        {"gamma dither alone is no correction", plainWith([](VI& v) { v.status = 0x3216 & ~0x8u; }), true, 0x200280,
         {320, 476}, 2, NoGamma},
        {"origin below one stride", plainWith([](VI& v) { v.origin = 0x100; }), true, 0x100, {320, 476}, 2, NoGamma},
        {"origin exactly one stride", plainWith([](VI& v) { v.origin = 640; }), true, 0, {320, 476}, 2, NoGamma},
        {"32-bit steps back four bytes a pixel",
         plainWith([](VI& v) {
             v.status = 0x3217;
             v.origin = 0x300500;
         }),
         true, 0x300000, {320, 476}, 3, NoGamma},
        {"serrated 16-bit odd field steps back two lines",
         plainWith([](VI& v) {
             v.status = 0x3256;
             v.current = 1;
             v.y_scale = 0x400;
         }),
         true, 0x200500 - 1280, {320, 240}, 2, NoGamma},
        {"serrated 16-bit even field steps back one line",
         plainWith([](VI& v) {
             v.status = 0x3256;
             v.current = 0;
             v.y_scale = 0x400;
         }),
         true, 0x200280, {320, 240}, 2, NoGamma},
        {"V 37..511, y scale 1.0: 237 half-line pairs", plainWith([](VI& v) { v.y_scale = 0x400; }), true, 0x200280,
         {320, 240}, 2, NoGamma},
        {"240 half-line pairs round up to 244",
         plainWith([](VI& v) {
             v.v_start = (20u << 16) | 500;
             v.y_scale = 0x400;
         }),
         true, 0x200280, {320, 244}, 2, NoGamma},
        {"serrated 640 wide over 320 scaled pixels halves the width",
         plainWith([](VI& v) {
             v.status = 0x3256;
             v.width = 640;
             v.h_start = 0x006C02EC;
             v.x_scale = 0x200;
             v.y_scale = 0x400;
         }),
         true, 0x200500 - 1280, {320, 476}, 2, NoGamma},
        {"serrated 640 wide over 640 pixels keeps the width",
         plainWith([](VI& v) {
             v.status = 0x3256;
             v.width = 640;
             v.x_scale = 0x400;
             v.y_scale = 0x400;
         }),
         true, 0x200500 - 1280, {640, 240}, 2, NoGamma},
        {"width 0", plainWith([](VI& v) { v.width = 0; }), true, 0x200500, {0, 0}, 2, NoGamma},
        {"V End before V Start gives no picture", plainWith([](VI& v) { v.v_start = (511u << 16) | 37; }), true,
         0x200280, {0, 0}, 2, NoGamma},
        {"V End equal to V Start gives no picture", plainWith([](VI& v) { v.v_start = (37u << 16) | 37; }), true,
         0x200280, {0, 0}, 2, NoGamma},
    };
    for (const ViRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.vi.visible(), row.visible);
        EXPECT_EQ(row.vi.fbAddress(), row.fbAddress);
        EXPECT_EQ(row.vi.fbSize(), row.fbSize) << row.vi.fbSize().width << " x " << row.vi.fbSize().height;
        EXPECT_EQ(row.vi.fbSiz(), row.fbSiz);
        EXPECT_EQ(std::bit_cast<uint32_t>(row.vi.gamma()), row.gammaBits);
        EXPECT_EQ(row.vi.viewRectangle(), (std::array<float, 4>{0, 0, 1, 1}));
        EXPECT_EQ(row.vi.cropRectangle(), (std::array<float, 4>{0, 0, 1, 1}));
    }
}

TEST(VI, GammaIsOneUnitBelowTheNearestFloat) {
    EXPECT_EQ(std::bit_cast<uint32_t>(float(1.0 / 2.2)), 0x3EE8BA2Fu);
    EXPECT_EQ(std::bit_cast<uint32_t>(plainWith([](VI& v) { v.status |= 0x8; }).gamma()), 0x3EE8BA2Eu);
}

TEST(VI, FromRegistersMasksTheNarrowRegisters) {
    const uint32_t raw[14] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                              0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    VI vi = VI::fromRegisters(raw);
    EXPECT_EQ(vi.origin, 0xFFFFFFu);
    EXPECT_EQ(vi.width, 0xFFFu);
    EXPECT_EQ(vi.intr, 0x3FFu);
    EXPECT_EQ(vi.current, 0x3FFu);
    EXPECT_EQ(vi.v_sync, 0x3FFu);
    for (uint32_t whole : {vi.status, vi.burst, vi.h_sync, vi.leap, vi.h_start, vi.v_start, vi.v_burst, vi.x_scale,
                           vi.y_scale}) {
        EXPECT_EQ(whole, 0xFFFFFFFFu);
    }
    VI latch = plain();
    EXPECT_EQ(latch.status, 0x3216u);
    EXPECT_EQ(latch.v_start, 0x002501FFu);
    EXPECT_EQ(latch.y_scale, 0x800u);
}

TEST(VI, CompatibilityIgnoresStatusAndOrigin) {
    struct Row {
        std::string name;
        VI other;
        bool compatible;
        bool differs;
    };
    const std::vector<Row> rows = {
        {"same", plain(), true, false},
        {"status", plainWith([](VI& v) { v.status ^= 0x10008; }), true, true},
        {"origin", plainWith([](VI& v) { v.origin = 0x300500; }), true, true},
        {"v_burst", plainWith([](VI& v) { v.v_burst = 0; }), true, true},
        {"current", plainWith([](VI& v) { v.current = 1; }), true, true},
        {"h_start above its fields", plainWith([](VI& v) { v.h_start |= 0x04000400; }), true, true},
        {"x_scale above its fields", plainWith([](VI& v) { v.x_scale |= 0xF000F000; }), true, true},
        {"width", plainWith([](VI& v) { v.width = 640; }), false, true},
        {"H Start", plainWith([](VI& v) { v.h_start ^= 1u << 16; }), false, true},
        {"H End", plainWith([](VI& v) { v.h_start ^= 1; }), false, true},
        {"V Start", plainWith([](VI& v) { v.v_start ^= 1u << 25; }), false, true},
        {"V End", plainWith([](VI& v) { v.v_start ^= 1u << 9; }), false, true},
        {"X Scale", plainWith([](VI& v) { v.x_scale ^= 1u << 11; }), false, true},
        {"X Offset", plainWith([](VI& v) { v.x_scale ^= 1u << 27; }), false, true},
        {"Y Scale", plainWith([](VI& v) { v.y_scale ^= 1; }), false, true},
        {"Y Offset", plainWith([](VI& v) { v.y_scale ^= 1u << 16; }), false, true},
    };
    const VI base = plain();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(base.compatibleWith(row.other), row.compatible);
        EXPECT_EQ(row.other.compatibleWith(base), row.compatible);
        EXPECT_EQ(base != row.other, row.differs);
    }
}

TEST(VI, ScalesAndOffsets) {
    VI vi = plainWith([](VI& v) {
        v.x_scale = (0x200u << 16) | 0x200;
        v.y_scale = (0xFFFu << 16) | 0x800;
    });
    EXPECT_EQ(vi.xScaleFloat(), 2.0f);
    EXPECT_EQ(vi.yScaleFloat(), 0.5f);
    EXPECT_EQ(vi.xOffsetFloat(), 0.5f);
    EXPECT_EQ(vi.yOffsetFloat(), 4095.0f / 1024.0f);
}

VI numbered(uint32_t n) {
    return plainWith([n](VI& v) { v.origin = n; });
}

TEST(VIHistory, StartsEmptyAndItsCursorsWrapAtThree) {
    VIHistory history;
    EXPECT_EQ(history.viCursor, 0);
    EXPECT_EQ(history.factorCursor, 0);
    EXPECT_EQ(history.logicalRate, 0u);
    EXPECT_EQ(history.top().framebufferWidth, 0u);
    EXPECT_EQ(history.top().vi, VI{});

    const int32_t expectedCursors[] = {1, 2, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        history.pushVI(numbered(i + 1), 100 + i);
        history.pushFactor(i + 1);
        EXPECT_EQ(history.viCursor, expectedCursors[i]);
        EXPECT_EQ(history.factorCursor, expectedCursors[i]);
        EXPECT_EQ(history.top().vi.origin, i + 1);
        EXPECT_EQ(history.top().framebufferWidth, 100 + i);
    }
    // The fourth push replaced the first: slots hold pushes 4, 2, 3.
    EXPECT_EQ(history.entries[0].vi.origin, 3u);
    EXPECT_EQ(history.entries[1].vi.origin, 4u);
    EXPECT_EQ(history.entries[2].vi.origin, 2u);
    EXPECT_EQ(history.factors[1], 4u);
}

TEST(VIHistory, LogicalRateFromFactors) {
    struct Row {
        std::vector<uint32_t> factors;
        uint32_t rate;
    };
    // Applied in order to one history.
    const std::vector<Row> rows = {
        {{2, 2}, 0},           // one slot still 0: the initial rate stays
        {{2}, 30},             // 2, 2, 2
        {{1, 1, 1}, 60},       // 1, 1, 1
        {{0}, 60},             // a zero factor keeps the rate
        {{3, 3}, 60},          // 0 still in the ring
        {{3}, 20},             // 3, 3, 3
        {{100, 50, 30}, 1},    // sum 180: quotient 1
        {{100, 50, 31}, 1},    // sum 181: quotient 0 becomes 1
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 1}, // the 64-bit sum does not wrap
        {{4, 5, 6}, 12},
    };
    VIHistory history;
    for (const Row& row : rows) {
        for (uint32_t factor : row.factors) {
            history.pushFactor(factor);
        }
        SCOPED_TRACE(testing::Message() << history.factors[0] << ", " << history.factors[1] << ", "
                                        << history.factors[2]);
        EXPECT_EQ(history.logicalRateFromFactors(), row.rate);
        EXPECT_EQ(history.logicalRate, row.rate);
    }
}

} // namespace
