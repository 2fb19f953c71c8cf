// Skip requests from the main loop and the travel screen, their application in the two sequence
// routines, and the instant pause menu tick.

#include "enhancements/cutscene_skip_hooks.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "enhancements/options.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/sequence_hooks.hpp"

namespace dwg::enhancements {

std::atomic<bool> instant_pause_menu_tick_requested{false};

// Named apart: the enhancement sources are compiled in unity batches.
namespace skipping {

constexpr uint64_t skip_buttons = 0x1080u;
constexpr uint32_t a_button = 0x8000u;
constexpr gpr end_count = 0x7FFF;
constexpr int32_t accelerated_menu_step = 120;

// An animation sequence is playing: one of the cinematic words and both sequence words are set.
constexpr uint32_t cinematic_words[] = {0x801045B8u, 0x801045BCu, 0x801045C0u, 0x801045C4u};
constexpr uint32_t sequence_words[] = {0x800A74BCu, 0x800A74D4u};
constexpr uint32_t gameplay_mode_word = 0x800FD7C4u;
constexpr uint32_t current_level_half = 0x800A323Cu;

bool sequence_playing(const uint8_t* rdram) {
    const bool cinematic = std::any_of(std::begin(cinematic_words), std::end(cinematic_words),
                                       [&](uint32_t word) { return guest::read_u32(rdram, word) != 0; });
    return cinematic && std::all_of(std::begin(sequence_words), std::end(sequence_words),
                                    [&](uint32_t word) { return guest::read_u32(rdram, word) != 0; });
}

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

bool trace_skips() {
    static const bool on = env_set("DWG_CUTSCENE_SKIP_TRACE");
    return on;
}

bool capture_pause() {
    static const bool on = env_set("DWG_PAUSE_CAPTURE");
    return on;
}

// Pause captures asked for so far; only the game thread counts.
uint32_t pause_capture_requests = 0;

void trace_skip(const uint8_t* rdram, const char* owner, uint32_t pressed) {
    if (!trace_skips()) return;
    std::fprintf(stderr, "DWG_CUTSCENE_SKIP owner=%s level=%d pressed=%04X\n", owner,
                 int{static_cast<int16_t>(guest::read_u16(rdram, current_level_half))}, pressed);
}

} // namespace skipping

void reset_pause_captures_for_testing() { skipping::pause_capture_requests = 0; }

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;
namespace skip = dwg::enhancements::skipping;

extern "C" void dwg_request_cutscene_skip(uint8_t* rdram, recomp_context* ctx) {
    if (!enh::cutscene_skipping.load(std::memory_order_relaxed) || (ctx->r17 & skip::skip_buttons) == 0 ||
        dwg::guest::read_u32(rdram, skip::gameplay_mode_word) != 0) {
        return;
    }
    const bool object_cutscene = ctx->r2 != 0;
    if (!object_cutscene && !skip::sequence_playing(rdram)) {
        return; // nothing to skip: the press stays the game's
    }
    enh::sequence_skip_pending.store(!object_cutscene);
    enh::object_skip_pending.store(object_cutscene);
    skip::trace_skip(rdram, object_cutscene ? "object" : "sequence", static_cast<uint32_t>(ctx->r17));
    ctx->r17 &= ~skip::skip_buttons;
}

extern "C" void dwg_request_travel_skip(uint8_t* rdram, recomp_context* ctx) {
    if (!enh::cutscene_skipping.load(std::memory_order_relaxed) || (ctx->r2 & skip::skip_buttons) == 0) {
        return;
    }
    const uint32_t pressed = static_cast<uint32_t>(ctx->r2);
    skip::trace_skip(rdram, "travel", pressed);
    ctx->r2 = pressed | skip::a_button;
}

extern "C" void dwg_apply_cutscene_skip(uint8_t* rdram, recomp_context* ctx) {
    // The seen-sequence rule is asked first, so it tracks every update whether or not a skip is due.
    const bool seen = dwg_prepare_seen_animseq_skip(rdram, ctx) != 0;
    if (seen || enh::sequence_skip_pending.load()) {
        ctx->r4 = skip::end_count;
        enh::sequence_skip_pending.store(false);
    }
}

extern "C" void dwg_apply_object_cutscene_skip(recomp_context* ctx) {
    if (enh::object_skip_pending.exchange(false)) {
        ctx->r5 = skip::end_count;
    }
}

extern "C" void dwg_request_instant_pause_menu_tick(uint8_t*, recomp_context*) {
    enh::instant_pause_menu_tick_requested.store(true);
    if (!skip::capture_pause() || skip::pause_capture_requests >= enh::max_pause_captures) return;
    if (const enh::CaptureRequest capture = enh::diagnostic_capture_request.load()) {
        ++skip::pause_capture_requests;
        capture();
    }
}

extern "C" void dwg_apply_instant_pause_menu_tick(uint8_t*, recomp_context* ctx) {
    if (!enh::instant_pause_menu_tick_requested.exchange(false)) return;
    if (static_cast<int64_t>(ctx->r4) <= 0) return;
    const int32_t step = std::max(static_cast<int32_t>(ctx->r4), skip::accelerated_menu_step);
    ctx->r4 = static_cast<gpr>(static_cast<int64_t>(step));
}
