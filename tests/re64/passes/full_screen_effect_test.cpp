// The renderer's full-screen vertex shader feeds the test cartridge's CPU-effects pixel shader the
// TEXCOORD0 it expects: drawn by the effect tests' harness, it gives the pixels their own vertex
// shader gives, and those follow the pixel-to-native mapping worked out by hand.
#include "effect_gpu.hpp"

#include "re64/shader_blobs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using dwg::shader::test::EffectDraw;
using dwg::shader::test::EffectGpu;
using dwg::shader::test::kClearColor;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class FullScreenUnderCartridgeEffects : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string pixel = readFile(std::string(DWG_CART_EFFECT_DIR) + "/effects.spirv");
        const std::string theirs = readFile(std::string(DWG_CART_EFFECT_DIR) + "/fullscreen_vs.spirv");
        const std::string ours(reinterpret_cast<const char*>(RE64::FullScreenVSBlobSPIRV), RE64::FullScreenVSBlobSPIRV_size);
        ourGpu = new EffectGpu(pixel, ours);
        theirGpu = new EffectGpu(pixel, theirs);
    }
    static void TearDownTestSuite() {
        delete ourGpu;
        delete theirGpu;
        ourGpu = theirGpu = nullptr;
    }

    static EffectGpu* ourGpu;
    static EffectGpu* theirGpu;
};
EffectGpu* FullScreenUnderCartridgeEffects::ourGpu = nullptr;
EffectGpu* FullScreenUnderCartridgeEffects::theirGpu = nullptr;

constexpr uint32_t kTintEnabled = 0x10000;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kLiteral = 0x80000000;

// What the target shows for a 16-bit RGBA 5-5-5-1 value.
std::array<uint8_t, 4> shown(uint32_t value) {
    auto widen = [](uint32_t c) { return uint8_t(c << 3 | c >> 2); };
    return {widen((value >> 11) & 31), widen((value >> 6) & 31), widen((value >> 1) & 31), uint8_t((value & 1) ? 255 : 0)};
}

std::array<uint8_t, 4> pixelAt(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

// Target pixel (x, y) of a W x H target covers native pixel floor((x + 0.5) / W x resolution):
// the sizes below keep every pixel centre off a native pixel's edge.
uint32_t nativeOf(uint32_t x, uint32_t targetSize, uint32_t nativeSize) {
    return uint32_t((x + 0.5) / targetSize * nativeSize);
}

// A W x H target showing an NW x NH native image, the background as large as the target.
EffectDraw drawOf(uint32_t W, uint32_t H, uint32_t NW, uint32_t NH) {
    EffectDraw d;
    d.width = W;
    d.height = H;
    d.constants.resolution[0] = NW;
    d.constants.resolution[1] = NH;
    d.constants.backgroundExtent[0] = W;
    d.constants.backgroundExtent[1] = H;
    d.background.assign(size_t(W) * H * 4, 0);
    return d;
}

TEST_F(FullScreenUnderCartridgeEffects, ChangeMaskCopiesTheBackgroundOfEachNativePixel) {
    ASSERT_NE(ourGpu, nullptr);
    constexpr uint32_t W = 12, H = 8, NW = 5, NH = 3, RowBytes = 8, MaskOffset = 10;
    EffectDraw d = drawOf(W, H, NW, NH);
    d.constants.changeMaskRowBytes = RowBytes;
    d.constants.changeMaskOffset = MaskOffset;
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            uint8_t* texel = &d.background[(y * W + x) * 4];
            texel[0] = uint8_t(20 * x + 3);
            texel[1] = uint8_t(40 * y + 5);
            texel[2] = uint8_t(x ^ y);
            texel[3] = 255;
        }
    }
    // Every native pixel changed but (3, 1) and (0, 2).
    d.operations.assign(MaskOffset + RowBytes * NH / 4, 0);
    for (uint32_t y = 0; y < NH; y++) {
        for (uint32_t x = 0; x < NW; x++) {
            const bool changed = !(x == 3 && y == 1) && !(x == 0 && y == 2);
            const uint32_t b = y * RowBytes + x;
            d.operations[MaskOffset + b / 4] |= uint32_t(changed ? 1 : 0) << (8 * (b % 4));
        }
    }
    const std::vector<uint8_t> ours = ourGpu->draw(d);
    const std::vector<uint8_t> theirs = theirGpu->draw(d);
    EXPECT_EQ(ours, theirs);
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const uint32_t nx = nativeOf(x, W, NW), ny = nativeOf(y, H, NH);
            const bool changed = !(nx == 3 && ny == 1) && !(nx == 0 && ny == 2);
            const uint8_t* texel = &d.background[(ny * W + nx) * 4];
            const std::array<uint8_t, 4> expected =
                changed ? std::array<uint8_t, 4>{texel[0], texel[1], texel[2], texel[3]}
                        : std::array<uint8_t, 4>{kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]};
            EXPECT_EQ(pixelAt(ours, W, x, y), expected);
        }
    }
}

TEST_F(FullScreenUnderCartridgeEffects, LiteralPixelsLandOnTheirNativePixels) {
    ASSERT_NE(ourGpu, nullptr);
    constexpr uint32_t W = 8, H = 8, NW = 5, NH = 3;
    EffectDraw d = drawOf(W, H, NW, NH);
    // Pixel records from word 6: no chain, a literal 16-bit value, the tint switch with nothing added.
    d.operations.assign(6 + 5 * NW * NH, 0);
    d.operations[4] = NW * NH;
    auto valueOf = [](uint32_t x, uint32_t y) { return (x * 6 + 1) << 11 | (y * 9 + 2) << 6 | (x + y) << 1 | (x & 1); };
    for (uint32_t y = 0; y < NH; y++) {
        for (uint32_t x = 0; x < NW; x++) {
            const uint32_t record = 6 + 5 * (y * NW + x);
            d.operations[record] = kNone;
            d.operations[record + 1] = kLiteral | valueOf(x, y);
            d.operations[record + 2] = kTintEnabled;
        }
    }
    const std::vector<uint8_t> ours = ourGpu->draw(d);
    EXPECT_EQ(ours, theirGpu->draw(d));
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(pixelAt(ours, W, x, y), shown(valueOf(nativeOf(x, W, NW), nativeOf(y, H, NH))));
        }
    }
}

} // namespace
