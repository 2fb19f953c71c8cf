// The image filters against their rules: the kernel's bounds, identities, borders, ranges and
// refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "interpolate.hpp"
#include "test_images.hpp"
#include "texture_packs/dds.hpp"
#include "texture_packs/image.hpp"
#include "texture_packs/material.hpp"

namespace {

using dwg::textures::Image;
using texture_test::flat;
using texture_test::pixel;
using texture_test::seeded;

// Every pixel's R, G, B, A minus the other image's, the largest magnitude over the whole image.
int largest_change(const Image& a, const Image& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    }
    return largest;
}

TEST(Interpolate, EqualMiddleSamplesGiveThatSample) {
    const float outer[][2] = {{0, 0}, {255, -40}, {-3, 900}, {128, 128}};
    for (const auto& [p0, p3] : outer) {
        for (float t : {0.0f, 0.25f, 0.5f, 0.99f}) {
            SCOPED_TRACE(std::to_string(p0) + " " + std::to_string(p3) + " t " + std::to_string(t));
            EXPECT_EQ(dwg::textures::interpolate(p0, 77.0f, 77.0f, p3, t), 77.0f);
        }
    }
}

TEST(Interpolate, FlatSlopesAtAStepMeetHalfway) {
    EXPECT_EQ(dwg::textures::interpolate(0, 0, 10, 10, 0.5f), 5.0f);
    EXPECT_EQ(dwg::textures::interpolate(0, 0, 10, 10, 0.0f), 0.0f);
}

TEST(Interpolate, NeverLeavesTheMiddleSamplesRange) {
    std::mt19937 random(42);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    std::uniform_real_distribution<float> position(0.0f, 0.9999f);
    int between = 0;
    for (int i = 0; i < 20000; ++i) {
        const float p0 = value(random), p1 = value(random), p2 = value(random), p3 = value(random);
        const float v = dwg::textures::interpolate(p0, p1, p2, p3, position(random));
        ASSERT_GE(v, std::min(p1, p2)) << p0 << " " << p1 << " " << p2 << " " << p3;
        ASSERT_LE(v, std::max(p1, p2)) << p0 << " " << p1 << " " << p2 << " " << p3;
        between += v > std::min(p1, p2) && v < std::max(p1, p2);
    }
    EXPECT_GT(between, 10000); // most values lie strictly inside: the kernel does interpolate
}

TEST(Reconstruct, ScaleOneIsTheIdentityAndOnePixelGrowsFlat) {
    const Image image = seeded(7, 5, 1);
    EXPECT_EQ(dwg::textures::reconstruct(image, 1), image);
    const Image one = flat(1, 1, 12, 200, 7, 99);
    EXPECT_EQ(dwg::textures::reconstruct(one, 9), flat(9, 9, 12, 200, 7, 99));
}

TEST(Reconstruct, UpscalesEverySideAndStaysWithinTheSourceRange) {
    const Image image = seeded(6, 5, 2);
    const Image big = dwg::textures::reconstruct(image, 3);
    ASSERT_EQ(big.width, 18u);
    ASSERT_EQ(big.height, 15u);
    // Output pixel (3x + 1, 3y + 1) sits on source pixel (x, y) exactly.
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(pixel(big, 3 * x + 1, 3 * y + 1)[c], pixel(image, x, y)[c]) << x << "," << y << " " << c;
            }
        }
    }
}

TEST(Reconstruct, ScaleLimits) {
    struct Case {
        uint32_t width, height, scale;
        bool accepted;
    } cases[] = {
        {455, 1, 9, true}, {1, 455, 9, true}, {456, 1, 9, false}, {1, 456, 9, false},
        {3, 3, 0, false},  {3, 3, 17, false}, {256, 2, 16, true}, {257, 2, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.scale));
        const Image image = flat(c.width, c.height, 1, 2, 3);
        if (c.accepted) {
            const Image big = dwg::textures::reconstruct(image, c.scale);
            EXPECT_EQ(big.width, c.width * c.scale);
            EXPECT_EQ(big, flat(c.width * c.scale, c.height * c.scale, 1, 2, 3));
        } else {
            try {
                (void)dwg::textures::reconstruct(image, c.scale);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid reconstruction scale");
            }
        }
    }
}

struct NativeFilter {
    const char* name;
    Image (*run)(const Image&);
};
const NativeFilter native_filters[] = {{"clean_grain", dwg::textures::clean_grain},
                                       {"restore_detail", dwg::textures::restore_detail}};

TEST(NativeFilters, SmallAndFlatImagesPassUnchanged) {
    for (const NativeFilter& filter : native_filters) {
        SCOPED_TRACE(filter.name);
        for (const auto& [w, h] : {std::pair{4u, 9u}, {9u, 4u}, {3u, 3u}, {1u, 1u}, {4u, 4u}}) {
            const Image image = seeded(w, h, w * 16 + h);
            EXPECT_EQ(filter.run(image), image) << w << "x" << h;
        }
        const Image grey = flat(12, 9, 90, 91, 92, 17);
        EXPECT_EQ(filter.run(grey), grey);
    }
}

TEST(NativeFilters, TheTwoOuterRingsStayAndTheInsideChanges) {
    for (const NativeFilter& filter : native_filters) {
        SCOPED_TRACE(filter.name);
        const Image image = seeded(12, 10, 3);
        const Image out = filter.run(image);
        int changed = 0;
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 12; ++x) {
                const bool ring = std::min({x, y, 11 - x, 9 - y}) < 2;
                const bool same = std::equal(pixel(out, x, y), pixel(out, x, y) + 4, pixel(image, x, y));
                if (ring) {
                    EXPECT_TRUE(same) << x << "," << y;
                }
                changed += !same;
                EXPECT_EQ(pixel(out, x, y)[3], pixel(image, x, y)[3]) << "alpha at " << x << "," << y;
                // R, G and B move together.
                const int delta = pixel(out, x, y)[0] - pixel(image, x, y)[0];
                for (int c = 1; c < 3; ++c) EXPECT_EQ(pixel(out, x, y)[c] - pixel(image, x, y)[c], delta);
            }
        }
        EXPECT_GT(changed, 0);
    }
}

TEST(CleanGrain, MovesByOneOnTheOuterFilteredRingAndTwoInside) {
    const Image image = seeded(11, 11, 4);
    const Image out = dwg::textures::clean_grain(image);
    for (uint32_t y = 2; y < 9; ++y) {
        for (uint32_t x = 2; x < 9; ++x) {
            const int limit = std::min({x, y, 10 - x, 10 - y}) == 2 ? 1 : 2;
            EXPECT_LE(std::abs(pixel(out, x, y)[0] - pixel(image, x, y)[0]), limit) << x << "," << y;
        }
    }
}

TEST(CleanGrain, APixelUnlikeAllItsNeighboursKeepsItsValue) {
    Image image = flat(5, 5, 100, 100, 100);
    uint8_t* centre = &image.pixels[(2 * 5 + 2) * 4];
    centre[0] = centre[1] = centre[2] = 108; // luma 8 above every neighbour: only the centre's weight
    EXPECT_EQ(dwg::textures::clean_grain(image), image);
    centre[0] = centre[1] = centre[2] = 107; // 7 above: the neighbours pull it down
    EXPECT_LT(pixel(dwg::textures::clean_grain(image), 2, 2)[0], 107);
}

TEST(RestoreDetail, StaysWithinTheNeighbourhoodRangeAnd24) {
    // A bright dot on a ramp: the high-pass is large, the clamp decides.
    Image image = seeded(14, 12, 5);
    for (uint32_t i : {5u, 6u}) image.pixels[(i * 14 + 7) * 4 + 1] = 255;
    const Image out = dwg::textures::restore_detail(image);
    int largest = 0;
    for (uint32_t y = 1; y < 11; ++y) {
        for (uint32_t x = 1; x < 13; ++x) {
            const int delta = pixel(out, x, y)[0] - pixel(image, x, y)[0];
            largest = std::max(largest, std::abs(delta));
            EXPECT_LE(std::abs(delta), 24);
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        low = std::min<int>(low, pixel(image, x + dx, y + dy)[c]);
                        high = std::max<int>(high, pixel(image, x + dx, y + dy)[c]);
                    }
                }
                EXPECT_GE(pixel(out, x, y)[c], low) << x << "," << y << " " << c;
                EXPECT_LE(pixel(out, x, y)[c], high) << x << "," << y << " " << c;
            }
        }
    }
    EXPECT_GT(largest, 4);
}

TEST(FilterSurface, ImagesWithinFourTexelsAreCopiedAndFlatOnesPass) {
    for (uint32_t width : {9u, 18u, 27u, 36u}) {
        const Image image = seeded(width, 45, width);
        EXPECT_EQ(dwg::textures::filter_surface(image, 9), image) << width;
    }
    const Image grey = flat(40, 40, 30, 60, 90, 5);
    EXPECT_EQ(dwg::textures::filter_surface(grey, 4), grey);
}

TEST(FilterSurface, SmoothsADiagonalEdgeWithinItsLimits) {
    const Image image = dwg::textures::reconstruct(seeded(8, 7, 6), 4);
    const Image out = dwg::textures::filter_surface(image, 4);
    EXPECT_GT(largest_change(image, out), 0);
    EXPECT_LE(largest_change(image, out), 8);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            const int distance = int(std::min({x, y, out.width - 1 - x, out.height - 1 - y}));
            const int delta = std::abs(pixel(out, x, y)[0] - pixel(image, x, y)[0]);
            EXPECT_LE(delta, std::max(0, std::min(8, distance - 8 + 1))) << x << "," << y;
            EXPECT_EQ(pixel(out, x, y)[3], pixel(image, x, y)[3]);
        }
    }
}

TEST(FilterSurface, TexelScaleLimits) {
    const struct {
        uint32_t width, height, scale;
    } refused[] = {{30, 32, 4}, {32, 30, 4}, {32, 32, 0}, {34, 34, 17}};
    for (const auto& c : refused) {
        try {
            (void)dwg::textures::filter_surface(flat(c.width, c.height, 1, 1, 1), c.scale);
            ADD_FAILURE() << c.width << "x" << c.height << " at " << c.scale << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid surface filter texel scale");
        }
    }
}

// Every function that takes an image refuses an invalid one before building anything, and leaves it
// as it was.
TEST(ImageChecks, InvalidImagesAreRefusedUnchanged) {
    const std::pair<const char*, std::function<void(const Image&)>> functions[] = {
        {"reconstruct", [](const Image& i) { (void)dwg::textures::reconstruct(i, 1); }},
        {"clean_grain", [](const Image& i) { (void)dwg::textures::clean_grain(i); }},
        {"restore_detail", [](const Image& i) { (void)dwg::textures::restore_detail(i); }},
        {"filter_surface", [](const Image& i) { (void)dwg::textures::filter_surface(i, 1); }},
        {"reconstruct_material", [](const Image& i) { (void)dwg::textures::reconstruct_material(i); }},
        {"make_dds", [](const Image& i) { (void)dwg::textures::make_dds(i); }},
    };
    Image short_one = seeded(6, 5, 7);
    short_one.pixels.pop_back();
    const Image invalid[] = {flat(4097, 1, 1, 2, 3), short_one, Image{0, 5, {}}, Image{5, 0, {}},
                             Image{4097, 0, std::vector<uint8_t>(0)}};
    for (const auto& [name, run] : functions) {
        for (const Image& image : invalid) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                         " with " + std::to_string(image.pixels.size()) + " bytes");
            const Image before = image;
            try {
                run(image);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid reconstruction image dimensions/payload");
            }
            EXPECT_EQ(image, before);
        }
    }
}

} // namespace
