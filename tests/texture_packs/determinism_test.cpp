// The reconstruction's bytes decide the pack's identity: fixed inputs give fixed outputs, checked as
// XXH3-64 digests (as `xxhsum -H3` prints them) in the optimised library and in a copy of the same
// kernels compiled at -O0.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstdio>
#include <string>

#include "kernel_o0.hpp"
#include "test_images.hpp"
#include "texture_packs/dds.hpp"
#include "texture_packs/material.hpp"

namespace {

struct Golden {
    uint32_t width, height, seed;
    uint64_t material;
    uint64_t dds;
};

const Golden goldens[] = {
    {5, 5, 21, 0x3623bce07700c7b0ull, 0xafe7fc7be1084a32ull},
    {16, 16, 22, 0x8dba70e5c8518cebull, 0x53281e7dbdd355a5ull},
    {37, 40, 23, 0x2a82ca6b010e90a7ull, 0xa8a62de437807b00ull},
};

uint64_t digest(const std::vector<uint8_t>& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

TEST(Determinism, FixedInputsGiveTheGoldenBytes) {
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(std::to_string(golden.width) + "x" + std::to_string(golden.height));
        const dwg::textures::Image input = texture_test::seeded(golden.width, golden.height, golden.seed);
        const dwg::textures::Image material = dwg::textures::reconstruct_material(input);
        EXPECT_EQ(texture_test::digest_hex(digest(material.pixels)), texture_test::digest_hex(golden.material));
        EXPECT_EQ(texture_test::digest_hex(digest(dwg::textures::make_dds(material))), texture_test::digest_hex(golden.dds));
    }
}

TEST(Determinism, TheKernelsAtO0GiveTheSameBytes) {
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(std::to_string(golden.width) + "x" + std::to_string(golden.height));
        const dwg::textures::Image input = texture_test::seeded(golden.width, golden.height, golden.seed);
        const texture_kernel_o0::Pixels material =
            texture_kernel_o0::reconstruct_material({input.width, input.height, input.pixels});
        EXPECT_EQ(texture_test::digest_hex(digest(material.bytes)), texture_test::digest_hex(golden.material));
        EXPECT_EQ(texture_test::digest_hex(digest(texture_kernel_o0::make_dds(material))), texture_test::digest_hex(golden.dds));
    }
}

} // namespace
