// The fixed blocks word for word, as the renderer's extended set reads them, and each block (or
// opening and closing pair) read back as a balanced stream by the independent checker.

#include <gtest/gtest.h>

#include "enhancements/display_list_blocks.hpp"
#include "stream_checker.hpp"

#include <span>
#include <vector>

namespace display_list_blocks_test {

using namespace dwg::enhancements;
using Words = std::vector<NativeGfxCommand>;

template <size_t N>
Words words(const std::array<NativeGfxCommand, N>& block) {
    return Words(block.begin(), block.end());
}

std::vector<hook_harness::StreamCommand> stream(std::initializer_list<Words> parts) {
    std::vector<hook_harness::StreamCommand> commands;
    for (const Words& part : parts) {
        for (const NativeGfxCommand& c : part) {
            commands.push_back({c.w0, c.w1});
        }
    }
    return commands;
}

std::string show(const Words& block) {
    std::string text;
    char word[32];
    for (const NativeGfxCommand& c : block) {
        std::snprintf(word, sizeof word, "%08X %08X\n", c.w0, c.w1);
        text += word;
    }
    return text;
}

constexpr NativeGfxCommand open_scope{0x00525464, 0x50000064};
constexpr NativeGfxCommand close_scope{0x00525464, 0x60000000};

TEST(DisplayListBlocks, EveryFixedBlockWordForWord) {
    struct Golden {
        const char* name;
        Words actual;
        Words expected;
    };
    // The HUD layout's common head: scope, pushScissor, a full-height scissor from the left edge
    // to the right one, its alignment clamped to the 16-bit range, keep-artwork aspect.
    const Words hud_head = {open_scope, {0x64000017, 0}, {0x64000005, 0x01000000}, {0x00000000, 0x000003C0},
                            {0x64000008, 0x00400000}, {0, 0}, {0, 0x7FFF7FFF}, {0x64000033, 2}};
    auto hud = [&](uint32_t scale, Words tail) {
        Words all = hud_head;
        all.push_back({0x64000035, scale});
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Words hud_alignment = {{0x64000006, 0}, {0x00040000, 0x00040000}, {0x64000007, 0}, {0x00040000, 0}};
    const Words companion_alignment = {{0x64000006, 0x00800800}, {0, 0}, {0x64000007, 0x00000800}, {0, 0}};
    auto plus = [](Words a, const Words& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Golden goldens[] = {
        {"UI alpha scope enter", words(ui_alpha_scope_block(true)), {open_scope, {0x64000038, 1}, close_scope}},
        {"UI alpha scope leave", words(ui_alpha_scope_block(false)), {open_scope, {0x64000038, 0}, close_scope}},
        {"HUD, single player, viewport 0", words(hud_layout_block(HudVariant::single_player, 0)),
         hud(0x00000100, plus(hud_alignment, {{0x03800010, 0x000A3008}}))},
        {"HUD, health, viewport 2", words(hud_layout_block(HudVariant::health, 2)),
         hud(0x00400100, plus(hud_alignment, {{0x03800010, 0x000A3028}}))},
        {"HUD, companion, viewport 1", words(hud_layout_block(HudVariant::companion, 1)),
         hud(0x00040100, plus(companion_alignment, {{0x03800010, 0x000A3018}}))},
        {"layout reset", words(layout_reset_block()),
         {{0x64000035, 0x00300100}, {0x64000033, 0}, {0x64000007, 0x00000800}, {0, 0}, {0x64000006, 0x00800800},
          {0, 0}, {0x64000008, 0x00800800}, {0, 0}, {0, 0x7FFF7FFF}, {0x64000018, 0}, close_scope}},
        {"transition open, kind 5, 240 rows", words(transition_open_block(240, transition_aspect(5))),
         {open_scope, {0x64000017, 0}, {0x64000005, 0x01000000}, {0, 0x000003C0}, {0x64000033, 2}}},
        {"transition open, kind 1, 480 rows", words(transition_open_block(480, transition_aspect(1))),
         {open_scope, {0x64000017, 0}, {0x64000005, 0x01000000}, {0, 0x00000780}, {0x64000033, 3}}},
        {"transition close", words(transition_close_block()), {{0x64000033, 0}, {0x64000018, 0}, close_scope}},
        {"projection enable in gameplay", words(projection_enable_block(true)),
         {{0x00525464, 0x10000064}, {0x64000037, 1}}},
        {"projection enable elsewhere", words(projection_enable_block(false)),
         {{0x00525464, 0x10000064}, {0x64000037, 0}}},
        {"frame pacing, cadence 1", words(frame_pacing_block(1)),
         {open_scope, {0x64000009, 60}, {0x6400002F, 1}, close_scope}},
        {"frame pacing, cadence 2", words(frame_pacing_block(2)),
         {open_scope, {0x64000009, 30}, {0x6400002F, 1}, close_scope}},
        {"frame pacing, cadence 3", words(frame_pacing_block(3)),
         {open_scope, {0x64000009, 20}, {0x6400002F, 1}, close_scope}},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(show(g.actual), show(g.expected));
    }
    EXPECT_EQ(sizeof(hud_layout_block(HudVariant::health, 0)), 112u);
    EXPECT_EQ(sizeof(layout_reset_block()), 88u);
    EXPECT_EQ(sizeof(transition_open_block(240, RectAspect::automatic)), 40u);
    EXPECT_THROW(frame_pacing_block(0), std::invalid_argument);
    EXPECT_THROW(frame_pacing_block(4), std::invalid_argument);
}

TEST(DisplayListBlocks, TheLayoutResetReadsAsUnscaledAndUnanchored) {
    const auto reset = layout_reset_block();
    EXPECT_EQ(reset[0].w1, 0x300100u);
    EXPECT_EQ(hook_harness::read_draw_scale(reset[0].w1), (hook_harness::DrawScale{256, 2048, 1}));
    EXPECT_EQ(hook_harness::read_draw_scale(hud_layout_block(HudVariant::companion, 0)[8].w1),
              (hook_harness::DrawScale{256, 512, 0}));
    EXPECT_EQ(hook_harness::read_draw_scale(hud_layout_block(HudVariant::health, 0)[8].w1),
              (hook_harness::DrawScale{256, 0, 2}));
}

TEST(DisplayListBlocks, EachBlockOrPairReadsAsABalancedStream) {
    struct Case {
        const char* name;
        std::vector<hook_harness::StreamCommand> commands;
    };
    const Case cases[] = {
        {"UI alpha scope pair", stream({words(ui_alpha_scope_block(true)), words(ui_alpha_scope_block(false))})},
        {"HUD layout and reset",
         stream({words(hud_layout_block(HudVariant::single_player, 0)), words(layout_reset_block())})},
        {"companion HUD holding a UI alpha scope",
         stream({words(hud_layout_block(HudVariant::companion, 3)), words(ui_alpha_scope_block(true)),
                 words(ui_alpha_scope_block(false)), words(layout_reset_block())})},
        {"transition", stream({words(transition_open_block(240, RectAspect::cover_viewport)),
                               words(transition_close_block())})},
        {"frame pacing", stream({words(frame_pacing_block(2))})},
        {"projection enable then a UI alpha scope pair",
         stream({words(projection_enable_block(true)), words(ui_alpha_scope_block(true)),
                 words(ui_alpha_scope_block(false))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = hook_harness::check_stream(c.commands);
        EXPECT_TRUE(report.balanced()) << testing::PrintToString(report.defects);
    }
    // An opening block alone is not.
    EXPECT_FALSE(hook_harness::check_stream(stream({words(hud_layout_block(HudVariant::health, 0))})).balanced());
    EXPECT_FALSE(hook_harness::check_stream(stream({words(transition_open_block(240, RectAspect::automatic))})).balanced());
}

} // namespace display_list_blocks_test
