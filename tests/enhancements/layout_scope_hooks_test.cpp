// The HUD and 2D layout scopes: each hook's blocks word for word at its cursor kind, the scopes'
// state machines, the transition's video check, and closes written only after their opens.

#include <gtest/gtest.h>

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "exit_paths.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "stream_checker.hpp"

#include <bit>
#include <cmath>
#include <tuple>
#include <vector>

namespace layout_scope_hooks_test {

using namespace dwg::enhancements;
using Commands = std::vector<NativeGfxCommand>;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

template <size_t... N>
Commands join(const std::array<NativeGfxCommand, N>&... blocks) {
    Commands all;
    (all.insert(all.end(), blocks.begin(), blocks.end()), ...);
    return all;
}

Commands read(uint32_t first, uint32_t end) {
    Commands commands;
    for (uint32_t at = first; at < end; at += 8) commands.push_back({memory().load_word(at), memory().load_word(at + 4)});
    return commands;
}

constexpr uint32_t list = 0x80200000;

uint32_t cursor() { return memory().load_word(display_list_cursor_word); }
// What the hooks wrote at the global cursor since the list began.
Commands written() { return read(list, cursor()); }

class LayoutScopes : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        restore_layout_scope_state({});
        memory().store_word(display_list_cursor_word, list);
        memory().store_word(viewport_index_word, 2);
        // Video mode 2, 240 lines.
        memory().store_byte(video_mode_byte, 2);
        memory().store_word(video_modes_word + 40 * 2, 240);
    }
    void TearDown() override { restore_layout_scope_state({}); }

    GuestContext ctx;
};

TEST_F(LayoutScopes, HudLayoutsWriteTheirVariantAndTheEndResetsThem) {
    dwg_begin_companion_hud(rdram(), ctx.get());
    dwg_end_single_player_hud(rdram(), ctx.get());
    dwg_begin_single_player_hud(rdram(), ctx.get());
    dwg_end_single_player_hud(rdram(), ctx.get());
    dwg_begin_single_player_health_hud(rdram(), ctx.get());
    dwg_end_single_player_hud(rdram(), ctx.get());
    EXPECT_EQ(written(), join(hud_layout_block(HudVariant::companion, 2), layout_reset_block(),
                              hud_layout_block(HudVariant::single_player, 2), layout_reset_block(),
                              hud_layout_block(HudVariant::health, 2), layout_reset_block()));
    EXPECT_TRUE(layout_scopes_at_rest());
}

TEST_F(LayoutScopes, AHudBeginThatWroteNothingLeavesItsEndNothingToClose) {
    // Viewport index above 3.
    memory().store_word(viewport_index_word, 4);
    dwg_begin_single_player_hud(rdram(), ctx.get());
    dwg_end_single_player_hud(rdram(), ctx.get());
    EXPECT_EQ(cursor(), list);
    // No room for the 112 bytes, though 88 would fit.
    memory().store_word(viewport_index_word, 0);
    memory().store_word(display_list_cursor_word, 0x80800000 - 104);
    dwg_begin_companion_hud(rdram(), ctx.get());
    dwg_end_single_player_hud(rdram(), ctx.get());
    EXPECT_EQ(cursor(), 0x80800000u - 104);
    EXPECT_TRUE(layout_scopes_at_rest());
}

TEST_F(LayoutScopes, AWeaponPanelEndingBeforeItsContentClosesOnlyItsProjectedPart) {
    dwg_begin_single_player_weapon_panel(rdram(), ctx.get());
    EXPECT_TRUE(layout_scope_state().weapon_panel_scope_active);
    EXPECT_EQ(layout_scope_state().weapon_panel_display_list_start, list);
    dwg_end_single_player_weapon_panel(rdram(), ctx.get());
    EXPECT_EQ(written(), join(weapon_panel_open_block(2), weapon_panel_close_block()));
    EXPECT_EQ(cursor(), list + 96 + 24);
    EXPECT_TRUE(layout_scopes_at_rest());
    EXPECT_EQ(layout_scope_state(), LayoutScopeState{}) << "the recorded starts are cleared too";

    // With no part open, the end writes nothing.
    dwg_end_single_player_weapon_panel(rdram(), ctx.get());
    EXPECT_EQ(cursor(), list + 96 + 24);
}

TEST_F(LayoutScopes, AWholeWeaponPanelClosesItsProjectedPartThenItsContentLayout) {
    dwg_begin_single_player_weapon_panel(rdram(), ctx.get());
    dwg_begin_single_player_weapon_panel(rdram(), ctx.get()); // already open: nothing
    dwg_begin_single_player_weapon_panel_content(rdram(), ctx.get());
    EXPECT_EQ(layout_scope_state().weapon_panel_content_display_list_start, list + 96 + 24);
    dwg_begin_single_player_weapon_panel_content(rdram(), ctx.get()); // already open: nothing
    dwg_end_single_player_weapon_panel(rdram(), ctx.get());
    EXPECT_EQ(written(), join(weapon_panel_open_block(2), weapon_panel_close_block(),
                              hud_layout_block(HudVariant::single_player, 2), layout_reset_block()));
    EXPECT_TRUE(layout_scopes_at_rest());
}

TEST_F(LayoutScopes, AContentPartWhoseLayoutDidNotGoInIsNotOpen) {
    // Room for the projected part and its close, not for the content's 112 bytes.
    memory().store_word(display_list_cursor_word, 0x80800000 - 96 - 24 - 104);
    const uint32_t start = cursor();
    dwg_begin_single_player_weapon_panel(rdram(), ctx.get());
    dwg_begin_single_player_weapon_panel_content(rdram(), ctx.get());
    EXPECT_FALSE(layout_scope_state().weapon_panel_content_scope_active);
    dwg_end_single_player_weapon_panel(rdram(), ctx.get());
    EXPECT_EQ(read(start, cursor()), join(weapon_panel_open_block(2), weapon_panel_close_block()));
    EXPECT_TRUE(hook_harness::check_stream(hook_harness::read_stream(memory(), start, cursor())).balanced());
}

TEST_F(LayoutScopes, TheNumberFilterSavesZeroesAndRestoresTheSpriteFiltering) {
    memory().store_word(sprite_filter_word, 0x12345678);
    dwg_begin_hud_number_filter(rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(sprite_filter_word), 0u);
    memory().store_word(sprite_filter_word, 9);
    dwg_begin_hud_number_filter(rdram(), ctx.get()); // already active: the first saved value stays
    EXPECT_EQ(memory().load_word(sprite_filter_word), 9u);
    dwg_end_hud_number_filter(rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(sprite_filter_word), 0x12345678u);
    memory().store_word(sprite_filter_word, 5);
    dwg_end_hud_number_filter(rdram(), ctx.get()); // not active: nothing
    EXPECT_EQ(memory().load_word(sprite_filter_word), 5u);
    EXPECT_EQ(cursor(), list) << "no commands";
}

TEST_F(LayoutScopes, APickupMessageAlignsOnceAndItsAlignedEndWritesThirtyTwoBytes) {
    const NativeGfxCommand push{0x64000017, 0}, pop{0x64000018, 0};
    dwg_begin_queued_pickup_scissor(rdram(), ctx.get());
    dwg_align_queued_pickup_text(rdram(), ctx.get());
    const uint32_t aligned_at = cursor();
    dwg_align_queued_pickup_text(rdram(), ctx.get());
    EXPECT_EQ(cursor(), aligned_at) << "a second align writes nothing";
    dwg_end_queued_pickup_text(rdram(), ctx.get());
    EXPECT_EQ(cursor() - aligned_at, 32u);
    Commands expected{push};
    const auto align = pickup_text_align_block();
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), align.begin(), align.end());
    expected.push_back(pop);
    EXPECT_EQ(written(), expected);

    // Not aligned: the end is popScissor alone; an end outside a scope writes nothing.
    memory().store_word(display_list_cursor_word, list);
    dwg_begin_queued_pickup_scissor(rdram(), ctx.get());
    dwg_end_queued_pickup_text(rdram(), ctx.get());
    dwg_end_queued_pickup_text(rdram(), ctx.get());
    dwg_align_queued_pickup_text(rdram(), ctx.get());
    EXPECT_EQ(written(), (Commands{push, pop}));
    EXPECT_TRUE(layout_scopes_at_rest());
}

TEST_F(LayoutScopes, TheWeaponSelectionOverlayOpensBelowFiftyFiveOnlyWhenFortyBytesWentIn) {
    const uint32_t character = 0x80400000;
    const auto observe = [&](float x) {
        dwg_observe_weapon_selection_overlay(rdram(), ctx.get(), character, std::bit_cast<uint32_t>(x));
    };
    for (float x : {55.0f, 60.0f, std::nanf(""), INFINITY, -INFINITY}) {
        observe(x);
        EXPECT_EQ(cursor(), list) << x;
    }
    dwg_observe_weapon_selection_overlay(rdram(), ctx.get(), 0x807FFF90, std::bit_cast<uint32_t>(10.0f));
    EXPECT_EQ(cursor(), list) << "a character past 0x7FFF8F";
    observe(54.9f);
    observe(0.0f); // open already: nothing more
    dwg_finish_weapon_selection_overlay(rdram(), ctx.get());
    dwg_finish_weapon_selection_overlay(rdram(), ctx.get());
    EXPECT_EQ(written(), join(weapon_selection_open_block(), weapon_selection_close_block()));

    // 32 bytes of room: nothing goes in and the finish writes nothing.
    memory().store_word(display_list_cursor_word, 0x80800000 - 32);
    observe(-100.0f);
    EXPECT_FALSE(layout_scope_state().weapon_selection_scissor_scope_active);
    dwg_finish_weapon_selection_overlay(rdram(), ctx.get());
    EXPECT_EQ(cursor(), 0x80800000u - 32);
}

TEST_F(LayoutScopes, GuidanceTextIsScopedAtTheCursorOfS3UnlessTheGuardHoldsItsValue) {
    ctx.set("s3", 0x80300000);
    memory().store_word(0x80300000, list);
    dwg_begin_guidance_draw(rdram(), ctx.get());
    dwg_end_guidance_draw(rdram(), ctx.get());
    EXPECT_EQ(read(list, memory().load_word(0x80300000)), join(guidance_open_block(), guidance_close_block()));

    memory().store_word(0x80300000, list);
    memory().store_word(guidance_guard_word, guidance_guard_value);
    dwg_begin_guidance_draw(rdram(), ctx.get());
    dwg_end_guidance_draw(rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(0x80300000), list);

    // No room for the 88 bytes: the end has nothing to close.
    memory().store_word(guidance_guard_word, 0);
    memory().store_word(0x80300000, 0x80800000 - 80);
    dwg_begin_guidance_draw(rdram(), ctx.get());
    dwg_end_guidance_draw(rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(0x80300000), 0x80800000u - 80);
    EXPECT_TRUE(layout_scopes_at_rest());
}

TEST_F(LayoutScopes, TheStarfieldBatchAdvancesRegisterA1BySixteenAndWritesNothingElse) {
    ctx.set("a1", list);
    const auto before = memory().snapshot();
    dwg_begin_starfield_batch(rdram(), ctx.get());
    EXPECT_EQ(ctx.get("a1"), 0xFFFFFFFF80200010ull);
    const auto changes = memory().changes_since(before);
    ASSERT_FALSE(changes.empty());
    for (const hook_harness::ByteRange& change : changes) {
        EXPECT_GE(change.first, 0x200000u);
        EXPECT_LE(change.end, 0x200010u);
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
    dwg_end_starfield_batch(rdram(), ctx.get());
    EXPECT_EQ(ctx.word("a1"), list + 32);
    EXPECT_EQ(read(list, list + 32), join(starfield_open_block(), starfield_close_block()));
    EXPECT_EQ(cursor(), list) << "the global cursor is not the starfield's";

    // A begin that found no room leaves the end nothing to close.
    ctx.set("a1", 0x80800000 - 8);
    dwg_begin_starfield_batch(rdram(), ctx.get());
    dwg_end_starfield_batch(rdram(), ctx.get());
    EXPECT_EQ(ctx.word("a1"), 0x80800000u - 8);
    EXPECT_TRUE(layout_scopes_at_rest());
}

TEST_F(LayoutScopes, TransitionsWidenToTheScreenHeightAndSkipLoadingFills) {
    const uint32_t pointer = 0x80300000;
    memory().store_word(pointer, list);
    dwg_begin_transition_mask_kind(rdram(), pointer, 5);
    EXPECT_EQ(layout_scope_state().physical_transition_native_start, list + 40);
    dwg_begin_transition_mask_kind(rdram(), pointer, 1); // open already: nothing
    dwg_end_transition_mask(rdram(), pointer);
    dwg_begin_transition_mask_kind(rdram(), pointer, 1);
    dwg_end_transition_mask(rdram(), pointer);
    const Commands expected = join(transition_open_block(240, RectAspect::keep_artwork), transition_close_block(),
                                   transition_open_block(240, RectAspect::cover_viewport), transition_close_block());
    EXPECT_EQ(read(list, memory().load_word(pointer)), expected);
    // The scissor's lower edge at 4 × the screen height, in quarter pixels.
    EXPECT_EQ(expected[3].w1 & 0xFFFFu, 960u);

    // Kind 2 with a loading byte set writes nothing; kind 1 still writes.
    memory().store_word(pointer, list);
    memory().store_byte(0x800A35B4, 1);
    dwg_begin_transition_mask_kind(rdram(), pointer, 2);
    dwg_end_transition_mask(rdram(), pointer);
    EXPECT_EQ(memory().load_word(pointer), list);
    dwg_begin_transition_mask_kind(rdram(), pointer, 1);
    EXPECT_EQ(memory().load_word(pointer), list + 40);
    dwg_end_transition_mask(rdram(), pointer);
    EXPECT_TRUE(layout_scopes_at_rest());
}

TEST_F(LayoutScopes, EveryKindCoversTheViewportButTheTitleLogoAndReachesFourTimesTheHeight) {
    memory().store_word(video_modes_word + 40 * 2, 200);
    ctx.set("a0", 0x80300000).set("a2", 0x80300000);
    memory().store_half(fade_halfword, 1);
    for (uint32_t kind = 0; kind <= 7; ++kind) {
        SCOPED_TRACE(kind);
        memory().store_word(0x80300000, list);
        if (kind == 7) {
            dwg_begin_fullscreen_fade(rdram(), ctx.get());
        } else {
            dwg_begin_transition_mask_kind(rdram(), 0x80300000, kind);
        }
        EXPECT_EQ(layout_scope_state().physical_transition_kind, kind);
        dwg_end_transition_mask(rdram(), 0x80300000);
        const Commands commands = read(list, memory().load_word(0x80300000));
        ASSERT_EQ(commands.size(), 8u);
        EXPECT_EQ(commands[3].w1 & 0xFFFFu, 800u) << "the scissor's lower edge, in quarter pixels";
        EXPECT_EQ(commands[4], (NativeGfxCommand{0x64000033, kind == 5 ? 2u : 3u}));
    }
}

// What the diagnostics of the HUD traces are handed at their points.
std::vector<std::tuple<LayoutTracePoint, uint32_t, uint32_t>> traced;
void record_trace(LayoutTracePoint point, const uint8_t*, const recomp_context*, uint32_t a, uint32_t b, uint32_t c) {
    traced.emplace_back(point, a, b);
    if (point == LayoutTracePoint::transition_begin || point == LayoutTracePoint::transition_end) {
        EXPECT_EQ(c, 0x80300000u) << "the transition's cursor pointer";
    }
}

TEST_F(LayoutScopes, TheDiagnosticPointsSeeTheirValues) {
    traced.clear();
    set_layout_trace(record_trace);
    dwg_begin_single_player_weapon_panel(rdram(), ctx.get());
    dwg_begin_single_player_weapon_panel_content(rdram(), ctx.get());
    dwg_end_single_player_weapon_panel(rdram(), ctx.get());
    dwg_observe_weapon_selection_overlay(rdram(), ctx.get(), 0x80400000, 0x42C80000);
    memory().store_word(0x80300000, 0x80250000);
    dwg_begin_transition_mask_kind(rdram(), 0x80300000, 6);
    dwg_end_transition_mask(rdram(), 0x80300000);
    set_layout_trace(nullptr);
    using T = LayoutTracePoint;
    EXPECT_EQ(traced, (std::vector<std::tuple<LayoutTracePoint, uint32_t, uint32_t>>{
                          {T::weapon_panel_begin, list, 0},
                          {T::weapon_panel_content, list, list + 120},
                          {T::weapon_panel_end, list, list + 120},
                          {T::weapon_selection_observed, 0x80400000, 0x42C80000},
                          {T::transition_begin, 6, 0x80250028},
                          {T::transition_end, 6, 0x80250028},
                      }));
}

TEST_F(LayoutScopes, TheFadeOpensOnlyWhileItsHalfwordIsSet) {
    ctx.set("a0", 0x80300000).set("a2", 0x80300000);
    memory().store_word(0x80300000, list);
    dwg_begin_fullscreen_fade(rdram(), ctx.get());
    dwg_end_fullscreen_fade(rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(0x80300000), list);

    memory().store_half(fade_halfword, 1);
    dwg_begin_fullscreen_fade(rdram(), ctx.get());
    EXPECT_EQ(layout_scope_state().physical_transition_kind, 7u);
    dwg_end_fullscreen_fade(rdram(), nullptr); // no context: nothing
    EXPECT_TRUE(layout_scope_state().physical_transition_scope_active);
    dwg_end_fullscreen_fade(rdram(), ctx.get());
    EXPECT_EQ(read(list, memory().load_word(0x80300000)),
              join(transition_open_block(240, RectAspect::cover_viewport), transition_close_block()));
}

TEST_F(LayoutScopes, AnImpossibleVideoModeOrHeightEndsTheProcess) {
    struct Case {
        uint8_t mode;
        uint32_t height;
        const char* line;
    };
    const Case cases[] = {
        {12, 240, "DWG_TRANSITION_VIDEO_FAILURE mode=12 height=0 kind=4\n"},
        {3, 0, "DWG_TRANSITION_VIDEO_FAILURE mode=3 height=0 kind=4\n"},
        {3, 8192, "DWG_TRANSITION_VIDEO_FAILURE mode=3 height=8192 kind=4\n"},
        {3, 0xFFFFFFFF, "DWG_TRANSITION_VIDEO_FAILURE mode=3 height=-1 kind=4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        memory().store_byte(video_mode_byte, c.mode);
        memory().store_word(video_modes_word + 40 * 3, c.height);
        memory().store_word(0x80300000, list);
        EXPECT_TRUE(hook_harness::exits_with_line([&] { dwg_begin_transition_mask_kind(rdram(), 0x80300000, 4); }, c.line));
    }
    memory().store_word(video_modes_word + 40 * 3, 8191);
    EXPECT_TRUE(hook_harness::returns_quietly([&] { dwg_begin_transition_mask_kind(rdram(), 0x80300000, 4); }));
}

TEST_F(LayoutScopes, ARestoreInstallsTheCarriedStateAndClearsTheWrittenFlags) {
    dwg_begin_single_player_hud(rdram(), ctx.get());
    ctx.set("a1", 0x80300000);
    dwg_begin_starfield_batch(rdram(), ctx.get());
    EXPECT_FALSE(layout_scopes_at_rest());
    LayoutScopeState saved;
    saved.hud_number_filter_active = true;
    saved.hud_number_filter_saved = 77;
    restore_layout_scope_state(saved);
    EXPECT_EQ(layout_scope_state(), saved);
    const uint32_t at = cursor();
    dwg_end_single_player_hud(rdram(), ctx.get());
    EXPECT_EQ(cursor(), at) << "the HUD layout's written flag did not survive the restore";
    dwg_end_hud_number_filter(rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(sprite_filter_word), 77u);
    EXPECT_TRUE(layout_scopes_at_rest());
}

} // namespace layout_scope_hooks_test
