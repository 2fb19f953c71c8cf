// The scopes of whole-screen 2D draws: transition masks and the full-screen fade widened to the
// physical viewport, the guidance text, and the starfield's batched rectangles.

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"
#include "layout_scopes.hpp"

namespace {

using namespace dwg::enhancements;
namespace guest = dwg::guest;
using layout::scopes;

constexpr uint32_t fade_kind = 7;
constexpr uint32_t last_video_mode = 11;
constexpr int32_t max_screen_height = 8191;

bool usable_cursor_pointer(uint32_t cursor_pointer) {
    return cursor_pointer % 4 == 0 && usable_address(cursor_pointer, 4);
}

// Kinds 2 and 3 are the direct fills of loading frames, which the game covers later.
bool loading_fill_skipped(const uint8_t* rdram, uint32_t kind) {
    if (kind != 2 && kind != 3) {
        return false;
    }
    for (uint32_t address : loading_fill_bytes) {
        if (guest::read_u8(rdram, address) != 0) {
            return true;
        }
    }
    return false;
}

// The screen height of the game's current video mode; a mode or height the game cannot have ends
// the process.
int32_t screen_height(const uint8_t* rdram, uint32_t kind) {
    const uint32_t mode = guest::read_u8(rdram, video_mode_byte);
    const int32_t height =
        mode <= last_video_mode ? static_cast<int32_t>(guest::read_u32(rdram, video_modes_word + 40 * mode)) : 0;
    if (mode > last_video_mode || height < 1 || height > max_screen_height) {
        dwg::game_hooks::fatal_exit("DWG_TRANSITION_VIDEO_FAILURE mode=%u height=%d kind=%u\n", mode, height, kind);
    }
    return height;
}

void begin_physical_transition_scope(uint8_t* rdram, uint32_t cursor_pointer, uint32_t kind) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || loading_fill_skipped(rdram, kind) || s.physical_transition_scope_active ||
        !usable_cursor_pointer(cursor_pointer)) {
        return;
    }
    const int32_t height = screen_height(rdram, kind);
    const uint32_t before = guest::read_u32(rdram, cursor_pointer);
    append_gfx_commands(rdram, cursor_pointer,
                        transition_open_block(static_cast<uint32_t>(height), transition_aspect(kind)));
    const uint32_t after = guest::read_u32(rdram, cursor_pointer);
    if (after != before + 40) {
        return;
    }
    s.physical_transition_scope_active = true;
    s.physical_transition_kind = kind;
    s.physical_transition_native_start = after;
    layout::trace(LayoutTracePoint::transition_begin, rdram, nullptr, kind, after, cursor_pointer);
}

void end_physical_transition_scope(uint8_t* rdram, uint32_t cursor_pointer) {
    LayoutScopeState& s = scopes().carried;
    if (!s.physical_transition_scope_active) {
        return;
    }
    layout::trace(LayoutTracePoint::transition_end, rdram, nullptr, s.physical_transition_kind,
                  s.physical_transition_native_start, cursor_pointer);
    if (rdram != nullptr && usable_cursor_pointer(cursor_pointer)) {
        write_block_at(rdram, cursor_pointer, transition_close_block());
    }
    s.physical_transition_scope_active = false;
    s.physical_transition_kind = 0;
    s.physical_transition_native_start = 0;
}

bool guidance_suppressed(const uint8_t* rdram) {
    return guest::read_u32(rdram, guidance_guard_word) == guidance_guard_value;
}

} // namespace

extern "C" void dwg_begin_transition_mask_kind(uint8_t* rdram, uint32_t cursor_pointer, uint32_t kind) {
    begin_physical_transition_scope(rdram, cursor_pointer, kind);
}

extern "C" void dwg_begin_transition_mask(uint8_t* rdram, uint32_t cursor_pointer) {
    begin_physical_transition_scope(rdram, cursor_pointer, 0);
}

extern "C" void dwg_end_transition_mask(uint8_t* rdram, uint32_t cursor_pointer) {
    end_physical_transition_scope(rdram, cursor_pointer);
}

extern "C" void dwg_begin_fullscreen_fade(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr || guest::read_u16(rdram, fade_halfword) == 0) {
        return;
    }
    begin_physical_transition_scope(rdram, static_cast<uint32_t>(ctx->r4), fade_kind);
}

extern "C" void dwg_end_fullscreen_fade(uint8_t* rdram, recomp_context* ctx) {
    if (ctx == nullptr) {
        return;
    }
    end_physical_transition_scope(rdram, static_cast<uint32_t>(ctx->r6));
}

extern "C" void dwg_begin_guidance_draw(uint8_t* rdram, recomp_context* ctx) {
    layout::ThreadScopes& s = scopes();
    if (rdram == nullptr || ctx == nullptr || s.guidance_written || guidance_suppressed(rdram)) {
        return;
    }
    s.guidance_written = write_block_at(rdram, static_cast<uint32_t>(ctx->r19), guidance_open_block());
}

extern "C" void dwg_end_guidance_draw(uint8_t* rdram, recomp_context* ctx) {
    layout::ThreadScopes& s = scopes();
    // Closed whenever it was opened, so the guard changing in between leaves no scope open.
    if (!s.guidance_written) {
        return;
    }
    if (rdram != nullptr && ctx != nullptr) {
        write_block_at(rdram, static_cast<uint32_t>(ctx->r19), guidance_close_block());
    }
    s.guidance_written = false;
}

extern "C" void dwg_begin_starfield_batch(uint8_t* rdram, recomp_context* ctx) {
    layout::ThreadScopes& s = scopes();
    if (rdram == nullptr || ctx == nullptr || s.starfield_written) {
        return;
    }
    s.starfield_written = write_block_in_register(rdram, ctx->r5, starfield_open_block());
}

extern "C" void dwg_end_starfield_batch(uint8_t* rdram, recomp_context* ctx) {
    layout::ThreadScopes& s = scopes();
    if (!s.starfield_written) {
        return;
    }
    if (rdram != nullptr && ctx != nullptr) {
        write_block_in_register(rdram, ctx->r5, starfield_close_block());
    }
    s.starfield_written = false;
}
