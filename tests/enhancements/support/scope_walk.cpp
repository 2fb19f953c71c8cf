#include "scope_walk.hpp"

#include "guest_context.hpp"

#include "enhancements/display_list_cursor.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "enhancements/ui_alpha_hooks.hpp"

#include <bit>
#include <random>
#include <stdexcept>

namespace hook_harness {

namespace {

using namespace dwg::enhancements;

class Walker {
public:
    Walker(GuestMemory& memory, uint32_t seed) : memory_(memory), random_(seed) {
        ctx_.set("s3", display_list_cursor_word).set("a0", display_list_cursor_word).set("a2", display_list_cursor_word);
    }

    void step() {
        uint8_t* rdram = memory_.rdram();
        recomp_context* ctx = ctx_.get();
        const uint32_t before = cursor();
        switch (std::uniform_int_distribution<int>(0, 25)(random_)) {
        case 0: dwg_begin_companion_hud(rdram, ctx); hud_open_ |= cursor() != before; break;
        case 1: dwg_begin_single_player_hud(rdram, ctx); hud_open_ |= cursor() != before; break;
        case 2: dwg_begin_single_player_health_hud(rdram, ctx); hud_open_ |= cursor() != before; break;
        case 3:
            if (!layout_scope_state().queued_pickup_text_scope_active) {
                dwg_end_single_player_hud(rdram, ctx);
                hud_open_ = false;
            }
            break;
        case 4: dwg_begin_single_player_weapon_panel(rdram, ctx); break;
        case 5: dwg_begin_single_player_weapon_panel_content(rdram, ctx); break;
        case 6: dwg_end_single_player_weapon_panel(rdram, ctx); break;
        case 7: dwg_begin_hud_number_filter(rdram, ctx); break;
        case 8: dwg_end_hud_number_filter(rdram, ctx); break;
        case 9: if (hud_open_) dwg_begin_queued_pickup_scissor(rdram, ctx); break;
        case 10: if (hud_open_) dwg_align_queued_pickup_text(rdram, ctx); break;
        case 11: if (hud_open_) dwg_end_queued_pickup_text(rdram, ctx); break;
        case 12: dwg_observe_weapon_selection_overlay(rdram, ctx, 0x80400000, std::bit_cast<uint32_t>(10.0f)); break;
        case 13: dwg_finish_weapon_selection_overlay(rdram, ctx); break;
        case 14: dwg_begin_guidance_draw(rdram, ctx); break;
        case 15: dwg_end_guidance_draw(rdram, ctx); break;
        case 16:
            dwg_begin_transition_mask_kind(rdram, display_list_cursor_word,
                                           std::uniform_int_distribution<uint32_t>(1, 6)(random_));
            break;
        case 17: dwg_end_transition_mask(rdram, display_list_cursor_word); break;
        case 18: dwg_begin_fullscreen_fade(rdram, ctx); break;
        case 19: dwg_end_fullscreen_fade(rdram, ctx); break;
        case 20: starfield(true); break;
        case 21: starfield(false); break;
        case 22: case 23: alpha(true); break;
        default: alpha(false); break;
        }
    }

    bool cursor_moved_back = false;

private:
    uint32_t cursor() { return memory_.load_word(display_list_cursor_word); }

    void starfield(bool begin) {
        ctx_.set("a1", cursor());
        if (begin) {
            dwg_begin_starfield_batch(memory_.rdram(), ctx_.get());
        } else {
            dwg_end_starfield_batch(memory_.rdram(), ctx_.get());
        }
        memory_.store_word(display_list_cursor_word, ctx_.word("a1"));
    }

    void alpha(bool enter) {
        if (enter ? alpha_depth_ >= 16 : alpha_depth_ == 0) {
            return;
        }
        const bool at = std::uniform_int_distribution<int>(0, 1)(random_) == 1;
        const uint32_t before = cursor();
        try {
            if (at) {
                dwg_ui_alpha_scope_at(memory_.rdram(), display_list_cursor_word, enter ? 1 : 0);
            } else {
                dwg_ui_alpha_scope(memory_.rdram(), enter ? 1 : 0);
            }
        } catch (const std::runtime_error&) {
            cursor_moved_back |= cursor() != before;
            return;
        }
        alpha_depth_ += enter ? 1 : -1;
    }

    GuestMemory& memory_;
    std::mt19937 random_;
    GuestContext ctx_;
    bool hud_open_ = false;
    int alpha_depth_ = 0;
};

constexpr uint32_t arena_base = 0x80300000;
constexpr uint32_t arena_commands = 0x200;

} // namespace

ScopeWalk walk_scope_hooks(GuestMemory& memory, uint32_t start, bool arena, uint32_t seed, int steps) {
    memory.clear();
    restore_layout_scope_state({});
    memory.store_word(viewport_index_word, 1);
    memory.store_byte(video_mode_byte, 2);
    memory.store_word(video_modes_word + 40 * 2, 240);
    memory.store_half(fade_halfword, 1);
    if (arena) {
        memory.store_word(arena_bases_word, arena_base);
        memory.store_word(arena_capacity_word, arena_commands);
        memory.store_word(arena_bank_word, 0);
    }
    memory.store_word(display_list_cursor_word, start);
    Walker walker(memory, seed);
    for (int i = 0; i < steps; ++i) {
        walker.step();
    }
    ScopeWalk walk;
    walk.end = memory.load_word(display_list_cursor_word);
    walk.stream = read_stream(memory, start, walk.end);
    walk.cursor_moved_back = walker.cursor_moved_back;
    restore_layout_scope_state({});
    return walk;
}

std::vector<WalkStart> scope_walk_starts() {
    std::vector<WalkStart> starts;
    for (uint32_t start = 0x80800000 - 128; start < 0x80800000; start += 8) starts.push_back({start, false});
    const uint32_t arena_end = arena_base + 8 * arena_commands;
    for (uint32_t start = arena_end - 128; start < arena_end; start += 8) starts.push_back({start, true});
    starts.push_back({0x80200000, false});
    return starts;
}

} // namespace hook_harness
