// Random interleavings of every begin and end hook of the layout and UI alpha scopes, with the
// cursor starting at every 8-byte place of the last 128 bytes of memory and of a display-list arena
// (and once with room to spare): whatever fits, the stream never closes a scope it did not open and
// the UI alpha depth stays within 0..16. The walker keeps only the nesting the game's own routines
// keep: the pickup message inside an open HUD layout, UI alpha leaves after their enters.

#include <gtest/gtest.h>

#include "enhancements/display_list_cursor.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "enhancements/ui_alpha_hooks.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "stream_checker.hpp"

#include <bit>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace scope_stream_walk_test {

using namespace dwg::enhancements;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

uint32_t cursor() { return memory().load_word(display_list_cursor_word); }

class Walk {
public:
    Walk(uint32_t seed) : random_(seed) {
        // Every cursor pointer the hooks take points at the global cursor word, so all of them
        // write one stream.
        ctx_.set("s3", display_list_cursor_word).set("a0", display_list_cursor_word).set("a2", display_list_cursor_word);
    }

    void step() {
        uint8_t* rdram = memory().rdram();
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
        case 22: case 23: alpha(true, step_is_at()); break;
        default: alpha(false, step_is_at()); break;
        }
    }

private:
    bool step_is_at() { return std::uniform_int_distribution<int>(0, 1)(random_) == 1; }

    // The starfield's cursor is register a1: the walk hands it the stream's cursor and takes it back.
    void starfield(bool begin) {
        ctx_.set("a1", cursor());
        if (begin) {
            dwg_begin_starfield_batch(memory().rdram(), ctx_.get());
        } else {
            dwg_end_starfield_batch(memory().rdram(), ctx_.get());
        }
        memory().store_word(display_list_cursor_word, ctx_.word("a1"));
    }

    // Entered and left as the game's routines pair them; a block that finds no room throws and
    // writes nothing, which the game would not survive, so the walk only notes it.
    void alpha(bool enter, bool at) {
        if (enter ? alpha_depth_ >= 16 : alpha_depth_ == 0) {
            return;
        }
        const uint32_t before = cursor();
        try {
            if (at) {
                dwg_ui_alpha_scope_at(memory().rdram(), display_list_cursor_word, enter ? 1 : 0);
            } else {
                dwg_ui_alpha_scope(memory().rdram(), enter ? 1 : 0);
            }
        } catch (const std::runtime_error&) {
            EXPECT_EQ(cursor(), before);
            return;
        }
        alpha_depth_ += enter ? 1 : -1;
    }

    std::mt19937 random_;
    GuestContext ctx_;
    bool hud_open_ = false;
    int alpha_depth_ = 0;
};

// Defects other than what the stream leaves open at its end.
std::vector<std::string> defects_before_the_end(const hook_harness::StreamReport& report) {
    std::vector<std::string> found;
    for (const std::string& defect : report.defects) {
        if (defect.rfind("end:", 0) != 0) found.push_back(defect);
    }
    return found;
}

TEST(ScopeStreamWalk, NoCloseWithoutAnOpenWhereverTheCursorStarts) {
    struct Region {
        const char* name;
        uint32_t end;
        bool arena;
    };
    const Region regions[] = {
        {"the end of memory", 0x80800000, false},
        {"the end of an arena", 0x80301000, true},
        {"room to spare", 0x80280000, false},
    };
    size_t blocks = 0;
    for (const Region& region : regions) {
        const uint32_t first = region.end == 0x80280000 ? 0x80200000 : region.end - 128;
        const uint32_t last = region.end == 0x80280000 ? 0x80200000 : region.end - 8;
        for (uint32_t start = first; start <= last; start += 8) {
            for (uint32_t seed = 0; seed < 6; ++seed) {
                SCOPED_TRACE(testing::Message() << region.name << ", start 0x" << std::hex << start << ", seed " << seed);
                memory().clear();
                restore_layout_scope_state({});
                memory().store_word(viewport_index_word, 1);
                memory().store_byte(video_mode_byte, 2);
                memory().store_word(video_modes_word + 40 * 2, 240);
                memory().store_half(fade_halfword, 1);
                if (region.arena) {
                    memory().store_word(arena_bases_word, 0x80300000); // bank 0, 512 commands
                    memory().store_word(arena_capacity_word, 0x200);
                    memory().store_word(arena_bank_word, 0);
                }
                memory().store_word(display_list_cursor_word, start);
                Walk walk(seed * 7919 + start);
                for (int i = 0; i < 60; ++i) walk.step();
                ASSERT_LE(cursor(), region.end);
                const auto report = hook_harness::check_stream(hook_harness::read_stream(memory(), start, cursor()));
                ASSERT_EQ(defects_before_the_end(report), std::vector<std::string>{});
                blocks += report.steps.size();
                EXPECT_TRUE(memory().stray_bytes().empty());
            }
        }
    }
    EXPECT_GT(blocks, 1000u) << "the walks wrote something";
    restore_layout_scope_state({});
}

} // namespace scope_stream_walk_test
