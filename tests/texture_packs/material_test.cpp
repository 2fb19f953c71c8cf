// Material reconstruction against its rules: small and flat inputs, the margin that shows S, the
// alpha channel, and the ranges each refinement pass keeps to.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "material_passes.hpp"
#include "test_images.hpp"
#include "texture_packs/material.hpp"

namespace {

using dwg::textures::Image;
using texture_test::flat;
using texture_test::pixel;
using texture_test::seeded;
namespace tex = dwg::textures;

Image s_of(const Image& input) {
    return tex::filter_surface(tex::reconstruct(tex::restore_detail(tex::clean_grain(input)), 9), 9);
}

uint32_t border(uint32_t x, uint32_t y, const Image& image) {
    return std::min({x, y, image.width - 1 - x, image.height - 1 - y});
}

TEST(Material, SmallInputsAreThePlainUpscale) {
    for (const auto& [w, h] : {std::pair{1u, 1u}, {4u, 4u}, {4u, 9u}, {9u, 3u}, {2u, 5u}}) {
        const Image input = seeded(w, h, w * 10 + h);
        EXPECT_EQ(tex::reconstruct_material(input), tex::reconstruct(input, 9)) << w << "x" << h;
    }
    EXPECT_EQ(tex::reconstruct_material(flat(1, 1, 9, 8, 7, 6)), flat(9, 9, 9, 8, 7, 6));
}

TEST(Material, FlatStaysFlat) {
    EXPECT_EQ(tex::reconstruct_material(flat(6, 7, 200, 10, 99, 128)), flat(54, 63, 200, 10, 99, 128));
}

TEST(Material, TheMarginShowsSAndAlphaIsThePlainUpscale) {
    const Image input = seeded(7, 6, 11);
    const Image out = tex::reconstruct_material(input);
    const Image s = s_of(input);
    const Image plain = tex::reconstruct(input, 9);
    ASSERT_EQ(out.width, 63u);
    ASSERT_EQ(out.height, 54u);
    int refined = 0;
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            const bool margin = border(x, y, out) <= 18;
            for (int c = 0; c < 3; ++c) {
                if (margin) {
                    EXPECT_EQ(pixel(out, x, y)[c], pixel(s, x, y)[c]) << x << "," << y;
                }
            }
            refined += !std::equal(pixel(out, x, y), pixel(out, x, y) + 3, pixel(s, x, y));
            EXPECT_EQ(pixel(out, x, y)[3], pixel(plain, x, y)[3]) << x << "," << y;
        }
    }
    EXPECT_GT(refined, 100); // the passes do change the inside
}

TEST(Material, PassTwoKeepsToTheSourceRangeWhereItIsFadedIn) {
    const Image input = seeded(8, 7, 12);
    const Image e = tex::material_passes::refine_edges(tex::reconstruct(tex::clean_grain(input), 9));
    Image t = s_of(input);
    tex::material_passes::boost_detail(t, e, input);
    int checked = 0;
    for (uint32_t y = 0; y < t.height; ++y) {
        for (uint32_t x = 0; x < t.width; ++x) {
            if (border(x, y, t) < 27) continue;
            const int sx = int(std::lround((x + 0.5) / 9 - 0.5));
            const int sy = int(std::lround((y + 0.5) / 9 - 0.5));
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        const uint8_t v = pixel(input, std::clamp(sx + dx, 0, 7), std::clamp(sy + dy, 0, 6))[c];
                        low = std::min<int>(low, v);
                        high = std::max<int>(high, v);
                    }
                }
                EXPECT_GE(pixel(t, x, y)[c], low) << x << "," << y;
                EXPECT_LE(pixel(t, x, y)[c], high) << x << "," << y;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(Material, PassThreeMovesNoChannelByMoreThan12) {
    const Image input = seeded(8, 8, 13);
    const Image u0 = tex::reconstruct(input, 9);
    // T taken as a harsh image: pass 3's limit has to act.
    Image t = tex::reconstruct(seeded(8, 8, 99), 9);
    for (std::size_t i = 0; i < t.pixels.size(); i += 36) t.pixels[i] ^= 0x80;
    const Image out = tex::material_passes::transfer_detail(t, u0);
    int largest = 0;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        largest = std::max(largest, std::abs(int(out.pixels[i]) - int(t.pixels[i])));
    }
    EXPECT_LE(largest, 12);
    EXPECT_GT(largest, 2);
}

TEST(Material, AcceptsSidesUpTo455AndRefusesMore) {
    const Image wide = tex::reconstruct_material(flat(455, 2, 5, 6, 7));
    EXPECT_EQ(wide.width, 4095u);
    EXPECT_EQ(wide.height, 18u);
    for (const auto& [w, h] : {std::pair{456u, 1u}, {1u, 456u}}) {
        try {
            (void)tex::reconstruct_material(flat(w, h, 0, 0, 0));
            ADD_FAILURE() << w << "x" << h << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid reconstruction scale");
        }
    }
}

} // namespace
