// The generated shader drawn on lavapipe: each pixel's outcome against what the effect rules and
// the processor's own run of the stand-in routines say it must be.
#include "effect_gpu.hpp"
#include "effect_shader/effect_shader.hpp"
#include "mips_reference.hpp"
#include "mips_words.hpp"
#include "run_tool.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

namespace dwg::shader {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kLiteral = 0x80000000; // source bit: the low half is the value
constexpr std::uint32_t kTint = 0x10000;

std::string read_file(const fs::path& path) { return dwg::test::read_file_text(path); }

// Both shaders compiled once through the kit's compiler wrapper.
class EffectShaderOnGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path dir = fs::temp_directory_path() / ("dwg-effect-gpu-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string kit_template = read_file(fs::path(DWG_SHADER_TEMPLATE_DIR) / "CpuFramebufferEffectsPS.hlsl");
        std::ofstream(dir / "effects.hlsl", std::ios::binary) << cpu_effect_source(effect_rom(), kit_template);
        const std::vector<std::string> env = {"PATH="};
        const ToolResult ps = run_tool({DWG_DXC_PATH, "-E", "PSMain", "-T", "ps_6_3", "-I", DWG_SHADER_TEMPLATE_DIR, "-Fo",
                                        (dir / "effects.spirv").string(), (dir / "effects.hlsl").string(), "-spirv",
                                        "-fspv-target-env=vulkan1.0", "-fvk-use-dx-layout"},
                                       env);
        const ToolResult vs = run_tool({DWG_DXC_PATH, "-E", "VSMain", "-T", "vs_6_0", "-Fo", (dir / "vs.spirv").string(),
                                        std::string(DWG_EFFECT_TEST_DIR) + "/fullscreen_vs.hlsl", "-spirv", "-fspv-target-env=vulkan1.0"},
                                       env);
        compile_log_ = new std::string(ps.output + vs.output);
        if (ps.status == 0 && vs.status == 0)
            gpu_ = new EffectGpu(read_file(dir / "effects.spirv"), read_file(dir / "vs.spirv"));
        fs::remove_all(dir);
    }
    static void TearDownTestSuite() {
        delete gpu_;
        delete compile_log_;
        gpu_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(gpu_, nullptr) << *compile_log_; }

    static EffectGpu* gpu_;
    static std::string* compile_log_;
};
EffectGpu* EffectShaderOnGpu::gpu_ = nullptr;
std::string* EffectShaderOnGpu::compile_log_ = nullptr;

// The stand-in routines as the processor runs them, 16 bits kept between operations.
std::uint32_t blend(std::uint32_t value, std::uint32_t operation) {
    Registers r{};
    r[6] = operation >> 16;
    r[8] = value;
    r[15] = operation;
    r[24] = operation;
    std::vector<std::uint32_t> words = kBlendFirst;
    words.insert(words.end(), kBlendSecond.begin(), kBlendSecond.end());
    words.insert(words.end(), kBlendMain.begin(), kBlendMain.end());
    return run(r, words, 8) & 0xFFFF;
}
std::uint32_t opaque(std::uint32_t operation) {
    Registers r{};
    r[15] = operation & 0xFFFF;
    return run(r, kOpaque, 15) & 0xFFFF;
}

std::uint16_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return static_cast<std::uint16_t>(r << 11 | g << 6 | b << 1 | a);
}

// What the target holds for a 16-bit value.
std::array<std::uint8_t, 4> shown(std::uint32_t value) {
    auto widen = [](std::uint32_t c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
    return {widen((value >> 11) & 31), widen((value >> 6) & 31), widen((value >> 1) & 31),
            static_cast<std::uint8_t>((value & 1) ? 255 : 0)};
}

constexpr std::array<std::uint8_t, 4> kCleared = {kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]};

void set_pixel(std::vector<std::uint32_t>& ops, std::uint32_t n, std::uint32_t head, std::uint32_t source,
               std::uint32_t tint, std::uint32_t map_x = 0, std::uint32_t map_y = 0) {
    const std::uint32_t base = 6 + 5 * n;
    ops[base] = head;
    ops[base + 1] = source;
    ops[base + 2] = tint;
    ops[base + 3] = map_x;
    ops[base + 4] = map_y;
}

// An addition map half: signed 6-bit delta, then the channel's lowest and highest result.
std::uint32_t channel_map(int delta, std::uint32_t lowest, std::uint32_t highest) {
    return (static_cast<std::uint32_t>(delta) & 63u) | lowest << 6 | highest << 11;
}

void expect_pixels(const std::vector<std::uint8_t>& pixels, const std::vector<std::array<std::uint8_t, 4>>& expected) {
    ASSERT_EQ(pixels.size(), expected.size() * 4);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::array<std::uint8_t, 4> got = {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
        EXPECT_EQ(got, expected[i]) << "pixel " << i;
    }
}

TEST_F(EffectShaderOnGpu, ChainsTintsAdditionsAndConversions) {
    EffectDraw d;
    d.width = 8;
    d.height = 2;
    d.constants.resolution[0] = 8;
    d.constants.resolution[1] = 2;
    d.constants.backgroundExtent[0] = 8;
    d.constants.backgroundExtent[1] = 2;
    d.background.assign(8 * 2 * 4, 0);
    auto texel = [&d](std::uint32_t n, std::array<std::uint8_t, 4> rgba) { std::copy(rgba.begin(), rgba.end(), d.background.begin() + 4 * n); };

    std::vector<std::uint32_t>& ops = d.operations;
    ops.assign(104, 0);
    ops[4] = 16;                                // pixel records; nodes at 86
    const std::uint32_t A = 0x05AB7C1F, B = 0x01003E0F, C = 0x0E00F0F0; // B is opaque (bit 24)
    ops[86] = A, ops[87] = 1, ops[88] = B, ops[89] = 2, ops[90] = C, ops[91] = kNone;
    d.constants.conversionOffset = 92;
    ops[92] = 4, ops[93] = 96;                  // row 0: exact packed pixels at word 96
    ops[94] = 1, ops[95] = 0x1234;              // row 1: Bayer dither
    for (std::uint32_t x = 0; x < 8; ++x) ops[96 + x] = 0xABCD0000u | (0x1111u * x + 0x0246u);

    set_pixel(ops, 0, kNone, kLiteral | 0x1234, 0);                         // nothing enabled: discarded
    set_pixel(ops, 1, kNone, kLiteral | 0xF801, kTint);
    set_pixel(ops, 2, kNone, kLiteral | 0x0842, kTint | 0x0843);
    set_pixel(ops, 3, kNone, kLiteral, 0, channel_map(5, 0, 31) | channel_map(-3, 2, 31) << 16,
              channel_map(31, 0, 10) | 0x30000);
    set_pixel(ops, 4, kNone, 5, kTint);                                     // pixel 5's chain on its packed value
    set_pixel(ops, 5, 0, kLiteral | 0x4321, 0);                             // literal: own chain not walked
    set_pixel(ops, 6, kNone, 6, kTint);                                     // packed value, empty chain
    set_pixel(ops, 7, kNone, kLiteral | 0x5555, kTint, 0xFFFF, 0x2FFFF);    // map not enabled
    set_pixel(ops, 8, kNone, 9, kTint);                                     // samples pixel 9's texel
    set_pixel(ops, 9, kNone, kLiteral, 0);
    set_pixel(ops, 10, kNone, 10, kTint);
    set_pixel(ops, 11, 2, 11, kTint);
    set_pixel(ops, 12, kNone, kLiteral | 0x0001, kTint);
    for (std::uint32_t n = 13; n < 16; ++n) set_pixel(ops, n, kNone, kLiteral, 0);
    texel(8, {1, 2, 3, 4});
    texel(9, {255, 128, 0, 255});
    texel(10, {3, 8, 250, 128});
    texel(11, {127, 0, 255, 255});

    const std::uint32_t packed5 = ops[96 + 5] & 0xFFFF;
    const std::vector<std::array<std::uint8_t, 4>> expected = {
        kCleared,
        shown(0xF801),
        shown(0x1085),
        shown(pack(5, 2, 10, 1)),
        shown(blend(opaque(B), C)),   // A's result is replaced by the opaque operation, then C blends
        shown(0x4321),
        shown(ops[96 + 6] & 0xFFFF),
        shown(0x5555),
        shown(pack(31, 16, 0, 1)),    // Bayer value 0 at (1, 1); alpha 255 mod 8 has bit 2
        kCleared,
        shown(pack(1, 1, 31, 0)),     // Bayer value 5 at (2, 1) lifts 3 and 8 over 8; alpha 128 mod 8 = 0
        shown(blend(pack(16, 0, 31, 1), C)), // Bayer value 1 at (3, 1) lifts 127, then node 2 alone
        shown(0x0001),
        kCleared, kCleared, kCleared};
    ASSERT_NE(blend(packed5, A), packed5); // the chain really changes values
    expect_pixels(gpu_->draw(d), expected);
}

TEST_F(EffectShaderOnGpu, CursorLayersAddAtTheirPositions) {
    EffectDraw d;
    d.width = 4;
    d.height = 1;
    d.constants.resolution[0] = 4;
    d.constants.resolution[1] = 1;
    d.constants.backgroundExtent[0] = 4;
    d.constants.backgroundExtent[1] = 1;
    d.constants.cursorDelta[0] = 1.0f; // layers 0 and 2 follow the cursor one pixel to the right
    d.background.assign(16, 0);
    std::vector<std::uint32_t>& ops = d.operations;
    ops.assign(64, 0);
    ops[4] = 4;
    for (std::uint32_t n = 0; n < 4; ++n) set_pixel(ops, n, kNone, kLiteral, 0);
    d.constants.cursorHeader = 30;
    const std::uint32_t maps = 60;
    auto layer = [&](std::uint32_t l, std::uint32_t ox, std::uint32_t ex, std::uint32_t pairs) {
        const std::uint32_t base = 30 + 4 + 5 * l;
        ops[base] = ox, ops[base + 1] = 0, ops[base + 2] = ex, ops[base + 3] = 1, ops[base + 4] = pairs;
    };
    ops.resize(maps + 10, 0);
    layer(0, 0, 1, maps);     // seen by pixel 1 (displaced)
    ops[maps] = channel_map(3, 0, 31), ops[maps + 1] = kTint;
    layer(1, 0, 1, maps + 2); // seen by pixel 0
    ops[maps + 2] = channel_map(4, 0, 31) << 16, ops[maps + 3] = kTint;
    layer(2, 2, 1, maps + 4); // seen by pixel 3 (displaced): sets alpha
    ops[maps + 4] = 0, ops[maps + 5] = kTint | 0x20000;
    layer(3, 2, 2, maps + 6); // pixels 2 and 3; the second pair is not enabled
    ops[maps + 6] = 0, ops[maps + 7] = kTint | channel_map(7, 0, 31);
    ops[maps + 8] = channel_map(9, 0, 31), ops[maps + 9] = channel_map(9, 0, 31);

    expect_pixels(gpu_->draw(d), {shown(pack(0, 4, 0, 0)), shown(pack(3, 0, 0, 0)), shown(pack(0, 0, 7, 0)),
                                  shown(pack(0, 0, 0, 1))});
}

TEST_F(EffectShaderOnGpu, ChangeMaskModeShowsTheBackgroundWhereMarked) {
    EffectDraw d;
    d.width = 4;
    d.height = 2;
    d.constants.resolution[0] = 4;
    d.constants.resolution[1] = 2;
    d.constants.backgroundExtent[0] = 4;
    d.constants.backgroundExtent[1] = 2;
    d.background.resize(32);
    for (std::size_t i = 0; i < d.background.size(); ++i) d.background[i] = static_cast<std::uint8_t>(17 + 29 * i);
    std::vector<std::uint32_t>& ops = d.operations;
    ops.assign(90, 0);
    ops[4] = 8;
    for (std::uint32_t n = 0; n < 8; ++n) set_pixel(ops, n, 0, 0, kTint); // ignored in this mode
    d.constants.changeMaskRowBytes = 4;
    d.constants.changeMaskOffset = 50;
    ops[50] = 0x01FF0100; // pixels 0..3: 0, 1, 0xFF, 1 (lowest byte first)
    ops[51] = 0x01020001; // pixels 4..7: 1, 0, 2, 1
    d.constants.cursorHeader = 52;
    auto layer = [&](std::uint32_t l, std::uint32_t ox, std::uint32_t oy, std::uint32_t pairs) {
        const std::uint32_t base = 52 + 4 + 5 * l;
        ops[base] = ox, ops[base + 1] = oy, ops[base + 2] = 1, ops[base + 3] = 1, ops[base + 4] = pairs;
    };
    layer(0, 2, 0, 80); // enabled over pixel 2: discarded
    ops[80] = 0, ops[81] = kTint;
    layer(1, 3, 0, 82); // layers 1 and 3 do not count here
    ops[82] = 0, ops[83] = kTint;
    layer(2, 2, 1, 84); // over pixel 6, not enabled
    ops[84] = 0xFFFF, ops[85] = 0xFFFF;
    layer(3, 3, 1, 82);

    auto background = [&d](std::size_t n) {
        return std::array<std::uint8_t, 4>{d.background[4 * n], d.background[4 * n + 1], d.background[4 * n + 2],
                                           d.background[4 * n + 3]};
    };
    expect_pixels(gpu_->draw(d), {kCleared, background(1), kCleared, background(3), background(4), kCleared,
                                  background(6), background(7)});
}

} // namespace
} // namespace dwg::shader
