// The culling, projection and fog hooks: the visibility tangent at each output aspect ratio and its
// refusals, the vertex plane with its rounding to the next float, the projection's enable block and
// far-plane scaling, and the fog blend with its limits.

#include <gtest/gtest.h>

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/options.hpp"
#include "enhancements/presentation_hooks.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "thrown.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace presentation_hooks_test {

using namespace dwg::enhancements;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kStack = 0x80300000u;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

void store_float(uint32_t address, float value) { memory().store_word(address, std::bit_cast<uint32_t>(value)); }
float load_float(uint32_t address) { return std::bit_cast<float>(memory().load_word(address)); }
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

using hook_harness::thrown;

class PresentationHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        set_output_aspect_ratio(4.0f / 3.0f);
        set_draw_distance_percent(100);
        set_fog_strength_percent(100);
    }
    void TearDown() override { SetUp(); }
    void projection(float m00, float m23) {
        store_float(projection_m00_word, m00);
        store_float(projection_m23_word, m23);
    }
};

TEST_F(PresentationHooks, TheTangentIsTheGamesUpToFourThirdsAndWidenedBeyond) {
    projection(1.5f, -0.75f);
    const float own = 0.75f / 1.5f;
    const struct {
        const char* name;
        float ratio;
        float expected;
    } rows[] = {{"4:3", 4.0f / 3.0f, own},
                {"5:4, narrower", 1.25f, own},
                {"16:9", 16.0f / 9.0f, (16.0f / 9.0f / 1.3333334f) * own},
                {"21:9", 21.0f / 9.0f, (21.0f / 9.0f / 1.3333334f) * own}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        set_output_aspect_ratio(row.ratio);
        EXPECT_EQ(dwg_culling_horizontal_tangent(memory().rdram()), row.expected);
    }
    set_output_aspect_ratio(16.0f / 9.0f);
    EXPECT_NEAR(dwg_culling_horizontal_tangent(memory().rdram()), own * 4.0f / 3.0f, 1e-6f);
}

TEST_F(PresentationHooks, TheTangentRefusesAnythingButAPerspectiveProjection) {
    const struct {
        const char* name;
        float m00, m23;
    } rows[] = {{"m23 = 0, orthographic", 1.0f, 0.0f}, {"m23 positive", 1.0f, 0.5f},  {"m00 = 0", 0.0f, -1.0f},
                {"m00 negative", -1.0f, -1.0f},      {"m00 NaN", nan, -1.0f},       {"m23 -infinity", 1.0f, -inf},
                {"tangent overflows", 1e-30f, -1e30f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        projection(row.m00, row.m23);
        EXPECT_EQ(thrown([] { dwg_culling_horizontal_tangent(memory().rdram()); }), "Invalid camera visibility projection");
    }
    EXPECT_EQ(thrown([] { dwg_culling_horizontal_tangent(nullptr); }), "Missing camera projection memory");
}

TEST_F(PresentationHooks, AVertexInsideTheConeMovesJustBeyondItKeepingItsSign) {
    // Tangent 0.5, depth 10 - 2 = 8: the cone's half width is 4.
    const float cone = 4.0f;
    const float beyond = std::nextafter(cone, inf);
    const struct {
        const char* name;
        float x;
        uint32_t expected;
    } rows[] = {{"zero", 0.0f, bits(0.0f)},
                {"negative zero", -0.0f, bits(-0.0f)},
                {"on the plane", 4.0f, bits(4.0f)},
                {"outside", -7.5f, bits(-7.5f)},
                {"inside", 1.0f, bits(beyond)},
                {"inside, negative", -3.9f, bits(-beyond)},
                {"the smallest positive", std::numeric_limits<float>::denorm_min(), bits(beyond)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dwg_culling_vertex_x(bits(row.x), bits(2.0f), bits(10.0f), 0.5f), row.expected);
    }
    // At the apex the cone is a point: nothing lies inside it.
    EXPECT_EQ(dwg_culling_vertex_x(bits(0.25f), bits(10.0f), bits(10.0f), 0.5f), bits(0.25f));
}

TEST_F(PresentationHooks, TheVertexPlaneRefusesBadInputAndOverflow) {
    const char* input = "Invalid camera visibility-plane input";
    const char* overflow = "Camera visibility-plane overflow";
    const struct {
        const char* name;
        float x, z, apex_z, tangent;
        const char* message;
    } rows[] = {{"apex_z below z", 1.0f, 5.0f, 4.0f, 0.5f, input},
                {"x NaN", nan, 0.0f, 1.0f, 0.5f, input},
                {"x infinite", inf, 0.0f, 1.0f, 0.5f, input},
                {"depth infinite", 1.0f, -inf, 1.0f, 0.5f, input},
                {"depth overflows", 1.0f, -3e38f, 3e38f, 0.5f, input},
                {"tangent 0", 1.0f, 0.0f, 1.0f, 0.0f, input},
                {"tangent NaN", 1.0f, 0.0f, 1.0f, nan, input},
                {"tangent infinite", 1.0f, 0.0f, 1.0f, inf, input},
                {"cone overflows", 1.0f, 0.0f, 3e38f, 4.0f, overflow},
                {"next float overflows", 1.0f, 0.0f, std::numeric_limits<float>::max(), 1.0f, overflow}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(thrown([&] { dwg_culling_vertex_x(bits(row.x), bits(row.z), bits(row.apex_z), row.tangent); }),
                  row.message);
    }
}

std::vector<NativeGfxCommand> read(uint32_t first, uint32_t end) {
    std::vector<NativeGfxCommand> commands;
    for (uint32_t at = first; at < end; at += 8) commands.push_back({memory().load_word(at), memory().load_word(at + 4)});
    return commands;
}

TEST_F(PresentationHooks, TheProjectionEnablesTheCommandsAndScalesTheFarPlane) {
    hook_harness::GuestContext ctx;
    ctx.set("sp", kStack);
    for (const uint32_t mode : {0u, 3u}) {
        SCOPED_TRACE(mode);
        memory().store_word(display_list_cursor_word, 0x80200000);
        memory().store_word(gameplay_mode_word, mode);
        store_float(kStack + 0x14, 3000.0f);
        set_draw_distance_percent(200);
        dwg_adjust_projection(memory().rdram(), ctx.get());
        EXPECT_EQ(memory().load_word(display_list_cursor_word), 0x80200010u);
        const auto block = projection_enable_block(mode == 0);
        EXPECT_EQ(read(0x80200000, 0x80200010), std::vector<NativeGfxCommand>(block.begin(), block.end()));
        EXPECT_EQ(load_float(kStack + 0x14), 6000.0f);
    }
    // The words as the renderer reads them: enable the prefix 0x64, then the lighting scene.
    EXPECT_EQ(read(0x80200000, 0x80200010),
              (std::vector<NativeGfxCommand>{{0x00525464, 0x10000064}, {0x64000037, 0}}));
    memory().store_word(gameplay_mode_word, 0);
    memory().store_word(display_list_cursor_word, 0x80200000);
    dwg_adjust_projection(memory().rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(0x8020000C), 1u) << "ordinary gameplay";
}

TEST_F(PresentationHooks, AFullCursorGetsNoBlockButTheFarPlaneIsStillScaled) {
    hook_harness::GuestContext ctx;
    ctx.set("sp", kStack);
    for (const uint32_t cursor : {0x807FFFF4u, 0x00200000u, 0xC0200000u}) {
        SCOPED_TRACE(cursor);
        memory().store_word(display_list_cursor_word, cursor);
        store_float(kStack + 0x14, 3000.0f);
        set_draw_distance_percent(200);
        const std::vector<uint8_t> before = memory().snapshot();
        dwg_adjust_projection(memory().rdram(), ctx.get());
        EXPECT_EQ(memory().load_word(display_list_cursor_word), cursor);
        for (const hook_harness::ByteRange& change : memory().changes_since(before)) {
            EXPECT_TRUE(change.first >= 0x300014 && change.end <= 0x300018) << "only the far plane changed";
        }
        EXPECT_EQ(load_float(kStack + 0x14), 6000.0f);
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(PresentationHooks, OnlyAFinitePositiveFarPlaneIsScaledByTheClampedPercentage) {
    hook_harness::GuestContext ctx;
    ctx.set("sp", kStack);
    const struct {
        const char* name;
        int percent;
        float far, expected;
    } rows[] = {{"100 %", 100, 3000.0f, 3000.0f}, {"250 %", 250, 1000.0f, 2500.0f}, {"400 %", 400, 0.1f, (400.0f * 0.1f) / 100.0f},
                {"zero", 400, 0.0f, 0.0f},        {"negative", 400, -5.0f, -5.0f},  {"infinite", 400, inf, inf}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        set_draw_distance_percent(row.percent);
        store_float(kStack + 0x14, row.far);
        dwg_adjust_projection(memory().rdram(), ctx.get());
        EXPECT_EQ(load_float(kStack + 0x14), row.expected);
    }
    // NaN stays the very same NaN.
    set_draw_distance_percent(400);
    memory().store_word(kStack + 0x14, 0x7FC01234);
    dwg_adjust_projection(memory().rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(kStack + 0x14), 0x7FC01234u);
    // A stack pointer the game could not have: nothing read through it.
    ctx.set("sp", 0x00300000);
    dwg_adjust_projection(memory().rdram(), ctx.get());
}

struct Fog {
    int16_t near, far;
    bool operator==(const Fog&) const = default;
};

void PrintTo(const Fog& fog, std::ostream* out) { *out << "(" << fog.near << ", " << fog.far << ")"; }

// The fog values at two guest halfwords whose addresses lie in the routine's frame.
Fog fog_after(hook_harness::GuestContext& ctx, int percent, Fog fog, uint32_t near_at = 0x80310002u,
              uint32_t far_at = 0x80310010u) {
    set_fog_strength_percent(percent);
    memory().store_word(kStack + 0x24, near_at);
    memory().store_word(kStack + 0x28, far_at);
    memory().store_half(near_at, static_cast<uint16_t>(fog.near));
    memory().store_half(far_at, static_cast<uint16_t>(fog.far));
    dwg_adjust_fog(memory().rdram(), ctx.get());
    const auto half = [](uint32_t address) {
        const uint32_t word = memory().load_word(address & ~3u);
        return static_cast<int16_t>((address & 2) != 0 ? word & 0xFFFF : word >> 16);
    };
    return {half(near_at), half(far_at)};
}

TEST_F(PresentationHooks, FogIsBlendedTowardsTheFarEndAndKeptInItsLimits) {
    hook_harness::GuestContext ctx;
    ctx.set("sp", kStack);
    const struct {
        const char* name;
        int percent;
        Fog in, out;
    } rows[] = {{"50 %", 50, {900, 1000}, {959, 1012}},
                {"0 %", 0, {900, 1000}, {1018, 1023}},
                {"0 %, any input", 0, {-300, 20}, {1018, 1023}},
                {"100 %, near past far", 100, {1100, 1000}, {995, 1000}},
                {"100 %, far past the end", 100, {500, 1200}, {500, 1023}},
                {"100 %, far below 5", 100, {-40, 2}, {0, 5}},
                {"100 %, negative near", 100, {-1, 900}, {0, 900}},
                {"25 %, halves away from zero", 25, {1016, 1021}, {1018, 1023}},
                {"75 %, near kept 5 below far", 75, {0, 0}, {251, 256}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fog_after(ctx, row.percent, row.in), row.out);
    }
}

TEST_F(PresentationHooks, FogPointersTheGameCouldNotHaveAreLeftAlone) {
    hook_harness::GuestContext ctx;
    ctx.set("sp", kStack);
    const struct {
        const char* name;
        uint32_t near_at, far_at;
    } rows[] = {{"near outside KSEG0 and KSEG1", 0x00310002, 0x80310010},
                {"far in KSEG2", 0x80310002, 0xC0310010},
                {"far past the 8 MiB", 0x80310002, 0x80800000},
                {"near odd", 0x80310003, 0x80310010}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        memory().clear();
        set_fog_strength_percent(50);
        memory().store_word(kStack + 0x24, row.near_at);
        memory().store_word(kStack + 0x28, row.far_at);
        const std::vector<uint8_t> before = memory().snapshot();
        dwg_adjust_fog(memory().rdram(), ctx.get());
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(memory().stray_bytes().empty());
    }
    // The last halfword of RDRAM is reachable.
    const Fog fog = fog_after(ctx, 50, {900, 1000}, 0x80310002, 0x807FFFFE);
    EXPECT_EQ(fog, (Fog{959, 1012}));
}

} // namespace presentation_hooks_test
