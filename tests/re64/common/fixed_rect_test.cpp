#include "re64/common/fixed_rect.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {

using RE64::FixedRect;

constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();

TEST(FixedRect, NullAndEmpty) {
    FixedRect null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_EQ(null, FixedRect(Max32, Max32, Min32, Min32));

    FixedRect line(4, 4, 4, 12);
    EXPECT_FALSE(line.isNull());
    EXPECT_TRUE(line.isEmpty());

    FixedRect inverted(8, 0, 4, 12);
    EXPECT_TRUE(inverted.isNull());

    FixedRect box(0, 0, 4, 4);
    EXPECT_FALSE(box.isNull());
    EXPECT_FALSE(box.isEmpty());
    box.reset();
    EXPECT_EQ(box, FixedRect());
}

TEST(FixedRect, MergeIntoNullGivesTheOther) {
    FixedRect r;
    r.merge(FixedRect(-3, 5, 9, 11));
    EXPECT_EQ(r, FixedRect(-3, 5, 9, 11));
    r.merge(FixedRect());
    EXPECT_EQ(r, FixedRect(-3, 5, 9, 11));
    EXPECT_TRUE(FixedRect(0, 0, 4, 4).intersection(FixedRect()).isNull());
    EXPECT_TRUE(FixedRect().intersection(FixedRect(0, 0, 4, 4)).isNull());
    EXPECT_TRUE(FixedRect(0, 0, 4, 4).intersection(FixedRect(8, 8, 12, 12)).isNull());
}

TEST(FixedRect, PixelEdgesAndSizes) {
    FixedRect r(-1, -5, 5, 7);
    EXPECT_EQ(r.left(false), -1);
    EXPECT_EQ(r.left(true), 0);
    EXPECT_EQ(r.top(false), -2);
    EXPECT_EQ(r.top(true), -1);
    EXPECT_EQ(r.right(false), 1);
    EXPECT_EQ(r.right(true), 2);
    EXPECT_EQ(r.bottom(false), 1);
    EXPECT_EQ(r.bottom(true), 2);

    FixedRect span(0, 0, 5, 5);
    EXPECT_EQ(span.width(false, false), 1);
    EXPECT_EQ(span.width(false, true), 2);
    EXPECT_EQ(span.height(false, false), 1);
    EXPECT_EQ(span.height(false, true), 2);

    // The rounding addition must not wrap at the largest edge.
    FixedRect edge(Min32, Min32, Max32, Max32);
    EXPECT_EQ(edge.right(true), 1 << 29);
    EXPECT_EQ(edge.left(false), -(1 << 29));
}

// A rectangle as the set of lattice points it covers, borders included.
bool modelContains(const FixedRect& r, int x, int y) {
    return x >= r.ulx && x <= r.lrx && y >= r.uly && y <= r.lry;
}

TEST(FixedRect, OperationsAgreeWithAPointSetModel) {
    std::mt19937 rng(44);
    std::uniform_int_distribution<int> coord(0, 6);
    const int lo = -1;
    const int hi = 7;
    auto random_rect = [&](bool allowNull) {
        if (allowNull && coord(rng) == 0) {
            return FixedRect();
        }
        int a = coord(rng), b = coord(rng), c = coord(rng), d = coord(rng);
        return FixedRect(std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d));
    };
    for (int i = 0; i < 1500; ++i) {
        const FixedRect a = random_rect(true);
        const FixedRect b = random_rect(true);
        SCOPED_TRACE(::testing::Message() << "a=(" << a.ulx << "," << a.uly << "," << a.lrx << "," << a.lry << ") b=("
                                          << b.ulx << "," << b.uly << "," << b.lrx << "," << b.lry << ")");

        FixedRect merged = a;
        merged.merge(b);
        const FixedRect inter = a.intersection(b);
        bool anyShared = false;
        bool bInsideA = true;
        int minX = Max32, minY = Max32, maxX = Min32, maxY = Min32;
        for (int y = lo; y <= hi; ++y) {
            for (int x = lo; x <= hi; ++x) {
                const bool inA = modelContains(a, x, y);
                const bool inB = modelContains(b, x, y);
                ASSERT_EQ(a.contains(x, y), inA) << x << "," << y;
                if (inA && inB) {
                    anyShared = true;
                }
                ASSERT_EQ(inter.contains(x, y), inA && inB) << x << "," << y;
                if (inB && !inA) {
                    bInsideA = false;
                }
                if (inA || inB) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            }
        }
        EXPECT_EQ(inter.isNull(), !anyShared);
        EXPECT_EQ(a.fullyInside(b), bInsideA);
        if (a.isNull() && b.isNull()) {
            EXPECT_TRUE(merged.isNull());
        } else {
            EXPECT_EQ(merged, FixedRect(minX, minY, maxX, maxY));
        }
    }
}

TEST(FixedRect, ScaledRoundsOutwardsAndSaturates) {
    struct Case {
        FixedRect in;
        float x, y;
        FixedRect out;
    };
    constexpr int32_t big = 4 * 8388609; // an edge of 2^23 + 1 pixels
    const Case cases[] = {
        {{1, 1, 5, 5}, 2.0f, 2.0f, {0, 0, 16, 16}},
        {{4, 8, 13, 17}, 1.5f, 0.5f, {4, 4, 24, 12}},
        {{-5, -5, 3, 3}, 1.0f, 3.0f, {-8, -24, 4, 12}},
        // Products of 2^23 and more are whole already: no rounding moves them.
        {{big, big, big, big}, 1.0f, 1.0f, {big, big, big, big}},
        // The null rectangle stays null instead of turning into a huge one.
        {{}, 1.5f, 1.5f, {}},
        {{}, 1.0f, 1.0f, {}},
        // Edges saturate at the 32-bit range instead of wrapping.
        {{Min32, Min32, Max32, Max32}, 1.0f, 1.0f, {Min32, Min32, Max32, Max32}},
        {{Min32, Min32, Max32, Max32}, 2.0f, 2.0f, {Min32, Min32, Max32, Max32}},
        {{0, 0, 4000, 4000}, 1e7f, 1e7f, {0, 0, Max32, Max32}},
        {{-4000, -4000, 0, 0}, 1e7f, 1e7f, {Min32, Min32, 0, 0}},
        {{0, 0, 8, 8}, std::numeric_limits<float>::infinity(), 1.0f, {0, 0, Max32, 8}},
        {{0, 0, 8, 8}, std::numeric_limits<float>::quiet_NaN(), 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.in.ulx << "," << c.in.uly << "," << c.in.lrx << "," << c.in.lry
                                          << ") x " << c.x << ", " << c.y);
        const FixedRect r = c.in.scaled(c.x, c.y);
        EXPECT_EQ(r.ulx, c.out.ulx);
        EXPECT_EQ(r.uly, c.out.uly);
        EXPECT_EQ(r.lrx, c.out.lrx);
        EXPECT_EQ(r.lry, c.out.lry);
    }
}

} // namespace
