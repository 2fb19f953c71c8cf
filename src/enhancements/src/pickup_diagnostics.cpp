// The queued pickup message's diagnostics: the draw line, the long-text test (a long message put in
// place of the game's own so its layout can be seen) and the pickup capture.

#include "enhancements/diagnostic_hooks.hpp"
#include "enhancements/diagnostics.hpp"
#include "guest_memory/guest_memory.hpp"
#include "native_hud/native_data.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace mguest = dwg::guest;

namespace dwg::enhancements::pickup_diagnostics {

constexpr uint32_t search_reach = 0x10000;
constexpr uint32_t last_guest_offset = 0x7FFFFF;
constexpr uint32_t message_text_slot = 0xF8;
constexpr int32_t capture_min_x = 90;

struct PickupState {
    bool queued_pickup_long_text_search_attempted = false;
    uint32_t queued_pickup_long_text_address = 0;
    bool queued_pickup_capture_requested = false;
};
thread_local PickupState pickup;

std::string game_definitions_long_text() {
    try {
        return native_data::get().diagnostic_label;
    } catch (const std::logic_error&) {
        return {}; // no definitions read: nothing to search for
    }
}
std::atomic<LongTextSource> long_text_source{game_definitions_long_text};

} // namespace dwg::enhancements::pickup_diagnostics

namespace dwg::enhancements {

uint32_t find_guest_text_copy(const uint8_t* rdram, uint32_t near, const std::string& text) {
    using namespace pickup_diagnostics;
    if (rdram == nullptr || text.empty() || !mguest::valid(near, 1)) return 0;
    const uint32_t length = static_cast<uint32_t>(text.size());
    if (length >= last_guest_offset) return 0;
    const uint32_t centre = mguest::offset_of(near);
    const uint32_t first = centre > search_reach ? centre - search_reach : 0;
    const uint32_t last = std::min(centre + search_reach, last_guest_offset - length);
    for (uint32_t at = first; at <= last; ++at) {
        uint32_t i = 0;
        // The terminating zero is part of the copy.
        while (i <= length && rdram[(at + i) ^ 3u] == (i < length ? static_cast<uint8_t>(text[i]) : 0)) ++i;
        if (i > length) return 0x80000000u | at;
    }
    return 0;
}

void set_long_text_source(LongTextSource source) {
    pickup_diagnostics::long_text_source.store(source != nullptr ? source
                                                                 : pickup_diagnostics::game_definitions_long_text);
}

void reset_pickup_diagnostics() { pickup_diagnostics::pickup = {}; }

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;
namespace pd = dwg::enhancements::pickup_diagnostics;

extern "C" void dwg_trace_queued_message_draw(uint8_t* rdram, recomp_context* ctx) {
    using V = enh::DiagnosticVariable;
    const bool trace = enh::diagnostic_enabled(V::pickup_trace);
    const bool capture = enh::diagnostic_enabled(V::pickup_capture);
    if ((!trace && !capture) || rdram == nullptr || ctx == nullptr) return;
    if (trace && enh::diagnostic_enabled(V::pickup_long_text_test) &&
        !pd::pickup.queued_pickup_long_text_search_attempted) {
        pd::pickup.queued_pickup_long_text_search_attempted = true;
        pd::pickup.queued_pickup_long_text_address =
            enh::find_guest_text_copy(rdram, static_cast<uint32_t>(ctx->r7), pd::long_text_source.load()());
    }
    if (const uint32_t replacement = pd::pickup.queued_pickup_long_text_address) {
        const uint32_t slot = static_cast<uint32_t>(ctx->r29) + pd::message_text_slot;
        if (mguest::valid(slot, 4, 4)) mguest::write_u32(rdram, slot, replacement);
        ctx->r7 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(replacement)));
    }
    const int32_t x = static_cast<int32_t>(ctx->r5);
    const uint32_t text = static_cast<uint32_t>(ctx->r7);
    if (trace) {
        enh::write_diagnostic_line("DWG_QUEUED_MESSAGE_DRAW elapsed_ms=%lld x=%d y=%d text=%08X label=\"%s\"\n",
                                   enh::diagnostic_elapsed_ms(), x, static_cast<int32_t>(ctx->r6), text,
                                   enh::diagnostic_label(rdram, text).c_str());
    }
    if (capture && !pd::pickup.queued_pickup_capture_requested && x >= pd::capture_min_x) {
        pd::pickup.queued_pickup_capture_requested = true;
        enh::request_diagnostic_capture_if_installed();
    }
}
