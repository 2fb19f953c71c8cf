// The diagnostic-only hooks of the sprite producers, the animation clock, the refraction effect and
// the pickup controllers, and the per-thread state every diagnostic hook keeps.

#include "enhancements/diagnostic_hooks.hpp"
#include "enhancements/diagnostics.hpp"
#include "guest_memory/guest_memory.hpp"

#include <array>
#include <atomic>
#include <cmath>

namespace mguest = dwg::guest;

namespace dwg::enhancements::frame_diagnostics {


// Only the game thread writes these lines; the counters are atomics so a reset from another thread
// stays defined.
std::atomic<uint32_t> sprite_lines{0};
std::atomic<uint32_t> animation_lines{0};
std::atomic<uint32_t> refraction_lines{0};

struct AnimationClockStart {
    long long start_us = 0;
    uint32_t step = 0;
};
thread_local AnimationClockStart animation_clock_start;
thread_local std::array<uint32_t, traced_pickup_object_cap> traced_pickup_objects{};
thread_local size_t traced_pickup_object_count = 0;

// Takes one line of a capped trace; false once the cap is reached.
bool take_line(std::atomic<uint32_t>& lines, uint32_t cap, uint32_t& ordinal) {
    ordinal = lines.load(std::memory_order_relaxed);
    if (ordinal >= cap) return false;
    lines.store(ordinal + 1, std::memory_order_relaxed);
    return true;
}

uint32_t word_or_zero(const uint8_t* rdram, uint32_t address) {
    return mguest::valid(address, 4, 4) ? mguest::read_u32(rdram, address) : 0;
}

// The game objects' kind (s16 at + 0x48) and position (3 × f32 at + 0x0C).
constexpr uint32_t object_kind = 0x48;
constexpr uint32_t object_position = 0x0C;
// The health pickup's gate: the pickup's type and timer words, the candidate record's stats pointer
// and the stats' health halfword; the candidate's record is in the routine's frame at sp + 0x44.
constexpr uint32_t health_pickup_type = 0x88;
constexpr uint32_t health_pickup_timer = 0x8C;
constexpr uint32_t health_pickup_bytes = health_pickup_timer + 4;
constexpr uint32_t object_stats = 0x4C;
constexpr uint32_t candidate_bytes = object_stats + 4;
constexpr uint32_t stats_health = 6;
constexpr uint32_t health_gate_candidate_slot = 0x44;
constexpr double health_gate_squared_reach = 64.0 * 64.0;

} // namespace dwg::enhancements::frame_diagnostics

namespace dwg::enhancements {

void reset_landing_diagnostics();
void reset_hud_diagnostics();
void reset_pickup_diagnostics();

void reset_diagnostic_state() {
    using namespace frame_diagnostics;
    sprite_lines.store(0);
    animation_lines.store(0);
    refraction_lines.store(0);
    animation_clock_start = {};
    traced_pickup_objects = {};
    traced_pickup_object_count = 0;
    reset_landing_diagnostics();
    reset_hud_diagnostics();
    reset_pickup_diagnostics();
}

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;
namespace fd = dwg::enhancements::frame_diagnostics;

extern "C" void dwg_trace_sprite_producer(uint8_t* rdram, recomp_context* ctx, uint32_t phase) {
    if (!enh::diagnostic_enabled(enh::DiagnosticVariable::sprite_trace) || rdram == nullptr || ctx == nullptr) return;
    if (!mguest::valid(enh::sprite_trace_mode_byte, 1) || mguest::read_u8(rdram, enh::sprite_trace_mode_byte) != 16) {
        return;
    }
    const uint32_t object = static_cast<uint32_t>(phase == 1 ? ctx->r16 : ctx->r17);
    if (!mguest::valid(object, fd::object_kind + 2, 4)) return;
    uint32_t command = 0, w0 = 0, matrix = 0;
    if (phase == 1) {
        matrix = fd::word_or_zero(rdram, enh::sprite_matrix_word);
    } else {
        command = static_cast<uint32_t>(ctx->r3);
        if (!mguest::valid(command, 8, 4)) return;
        w0 = mguest::read_u32(rdram, command);
        matrix = mguest::read_u32(rdram, command + 4);
    }
    uint32_t ordinal = 0;
    if (!fd::take_line(fd::sprite_lines, enh::sprite_trace_line_cap, ordinal)) return;
    enh::write_diagnostic_line(
        "DWG_A189_PRODUCER ordinal=%u phase=%u level=%d object=%08X kind=%d model=%d matrix=%u command=%08X w0=%08X "
        "position=%.6f,%.6f,%.6f\n",
        ordinal, phase, mguest::read_s16(rdram, enh::current_level_half), object,
        mguest::read_s16(rdram, object + fd::object_kind), -1, matrix & 0xFFFFF8u, command, w0,
        static_cast<double>(mguest::read_f32(rdram, object + fd::object_position)),
        static_cast<double>(mguest::read_f32(rdram, object + fd::object_position + 4)),
        static_cast<double>(mguest::read_f32(rdram, object + fd::object_position + 8)));
}

extern "C" void dwg_trace_animation_clock(uint8_t* rdram, recomp_context* ctx, uint32_t phase) {
    if (!enh::diagnostic_enabled(enh::DiagnosticVariable::animation_clock_trace) || rdram == nullptr ||
        ctx == nullptr) {
        return;
    }
    if (phase == 0) {
        fd::animation_clock_start = {enh::diagnostic_elapsed_us(), static_cast<uint32_t>(ctx->r4)};
        return;
    }
    uint32_t ordinal = 0;
    if (!fd::take_line(fd::animation_lines, enh::animation_trace_line_cap, ordinal)) return;
    const long long now = enh::diagnostic_elapsed_us();
    enh::write_diagnostic_line(
        "DWG_A10_ANIMATION ordinal=%u wall_us=%lld duration_us=%lld level=%d step=%u active=%u groups=%u "
        "script_clock=%u\n",
        ordinal, now, now - fd::animation_clock_start.start_us, mguest::read_s16(rdram, enh::current_level_half),
        fd::animation_clock_start.step, mguest::read_u32(rdram, enh::animation_active_word),
        mguest::read_u32(rdram, enh::animation_groups_word), mguest::read_u32(rdram, enh::animation_script_clock_word));
}

extern "C" void dwg_trace_refraction(uint8_t* rdram, recomp_context* ctx, uint32_t phase) {
    if (!enh::diagnostic_enabled(enh::DiagnosticVariable::refraction_trace) || rdram == nullptr || ctx == nullptr) {
        return;
    }
    uint32_t ordinal = 0;
    if (!fd::take_line(fd::refraction_lines, enh::refraction_trace_line_cap, ordinal)) return;
    const uint32_t table = mguest::read_u32(rdram, enh::refraction_table_word);
    const uint32_t module_base = fd::word_or_zero(rdram, table + 0x40);
    const uint32_t scratch = phase == 1 ? static_cast<uint32_t>(ctx->r12) : 0;
    const uint32_t buffer = phase == 1 ? static_cast<uint32_t>(ctx->r25) : 0;
    enh::write_diagnostic_line(
        "DWG_A8_REFRACTION phase=%u scratch=%08X module_base=%08X buffer=%08X framebuffer=%08X table=%08X\n", phase,
        scratch, module_base, buffer, mguest::read_u32(rdram, enh::refraction_framebuffer_word), table);
}

extern "C" void dwg_trace_pickup_object(uint8_t* rdram, recomp_context* ctx, uint32_t controller_kind) {
    if (!enh::diagnostic_enabled(enh::DiagnosticVariable::shard_trace) || rdram == nullptr || ctx == nullptr) return;
    const uint32_t object = static_cast<uint32_t>(ctx->r4);
    if (!mguest::valid(object, fd::object_position + 12, 4)) return;
    for (size_t i = 0; i < fd::traced_pickup_object_count; ++i) {
        if (fd::traced_pickup_objects[i] == object) return;
    }
    if (fd::traced_pickup_object_count == enh::traced_pickup_object_cap) return;
    fd::traced_pickup_objects[fd::traced_pickup_object_count++] = object;
    enh::write_diagnostic_line(
        "DWG_PICKUP_OBJECT controller_kind=%u controller_ra=%08X object=%08X position=(%.3f,%.3f,%.3f)\n",
        controller_kind, static_cast<uint32_t>(ctx->r31), object,
        static_cast<double>(mguest::read_f32(rdram, object + fd::object_position)),
        static_cast<double>(mguest::read_f32(rdram, object + fd::object_position + 4)),
        static_cast<double>(mguest::read_f32(rdram, object + fd::object_position + 8)));
}

// The health pickup's gate (object s0): its candidate (the record in the word at sp + 0x44, a game
// object with its stats at + 0x4C and the health halfword at stats + 6) within distance 64 of the
// pickup, the candidate number a2 and the game's part result v0.
extern "C" void dwg_trace_health_pickup_gate(uint8_t* rdram, recomp_context* ctx) {
    if (!enh::diagnostic_enabled(enh::DiagnosticVariable::shard_trace) || rdram == nullptr || ctx == nullptr) return;
    const uint32_t object = static_cast<uint32_t>(ctx->r16);
    const uint32_t record_slot = static_cast<uint32_t>(ctx->r29) + fd::health_gate_candidate_slot;
    if (!mguest::valid(object, fd::health_pickup_bytes, 4) || !mguest::valid(record_slot, 4, 4)) return;
    const uint32_t candidate = mguest::read_u32(rdram, record_slot);
    if (!mguest::valid(candidate, fd::candidate_bytes, 4)) return;
    double squared = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const double d = static_cast<double>(mguest::read_f32(rdram, object + fd::object_position + 4 * i)) -
                         static_cast<double>(mguest::read_f32(rdram, candidate + fd::object_position + 4 * i));
        squared += d * d;
    }
    // Not-a-number distances fail the test too.
    if (!(squared <= fd::health_gate_squared_reach)) return;
    const uint32_t stats = mguest::read_u32(rdram, candidate + fd::object_stats);
    const int32_t health = mguest::valid(stats, fd::stats_health + 2, 2) ? mguest::read_s16(rdram, stats + fd::stats_health)
                                                                       : -1;
    enh::write_diagnostic_line(
        "DWG_HEALTH_PICKUP_GATE object=%08X player=%08X distance=%.3f candidate=%d part_result=%d type=%d timer=%d "
        "health=%d\n",
        object, candidate, std::sqrt(squared), static_cast<int32_t>(ctx->r6), static_cast<int32_t>(ctx->r2),
        static_cast<int32_t>(mguest::read_u32(rdram, object + fd::health_pickup_type)),
        static_cast<int32_t>(mguest::read_u32(rdram, object + fd::health_pickup_timer)), health);
}
