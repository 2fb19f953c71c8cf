#include "enhancements/presentation_hooks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/options.hpp"
#include "guest_memory/guest_memory.hpp"

namespace {

namespace guest_access = dwg::guest;
using namespace dwg::enhancements;

constexpr uint32_t far_plane_slot = 0x14;
constexpr uint32_t fog_near_slot = 0x24;
constexpr uint32_t fog_far_slot = 0x28;
constexpr int fog_near_limit = 1018;
constexpr int fog_far_limit = 1023;
constexpr int fog_min_far = 5;
constexpr int fog_min_span = 5;

uint32_t stack_pointer(const recomp_context* ctx) { return static_cast<uint32_t>(ctx->r29); }

[[noreturn]] void invalid_plane_input() { throw std::runtime_error("Invalid camera visibility-plane input"); }
[[noreturn]] void plane_overflow() { throw std::runtime_error("Camera visibility-plane overflow"); }

void scale_far_plane(uint8_t* rdram, uint32_t sp) {
    const uint32_t slot = sp + far_plane_slot;
    if (!guest_access::valid(slot, 4, 4)) {
        return;
    }
    const float far = guest_access::read_f32(rdram, slot);
    if (!std::isfinite(far) || !(far > 0.0f)) {
        return;
    }
    // Its one writer, the option's setter, has already clamped it to the option's range.
    const auto percent = static_cast<float>(draw_distance_percent.load(std::memory_order_relaxed));
    guest_access::write_f32(rdram, slot, (percent * far) / 100.0f);
}

int16_t blend(int16_t value, int limit, double strength) {
    return static_cast<int16_t>(std::lround((value - limit) * strength + limit));
}

} // namespace

extern "C" float dwg_culling_horizontal_tangent(uint8_t* rdram) {
    if (rdram == nullptr) {
        throw std::runtime_error("Missing camera projection memory");
    }
    const float m00 = guest_access::read_f32(rdram, projection_m00_word);
    const float m23 = guest_access::read_f32(rdram, projection_m23_word);
    const float widen = output_aspect_ratio.load(std::memory_order_relaxed) / 1.3333334f;
    float tangent = -m23 / m00;
    if (widen > 1.0f) {
        tangent = widen * tangent;
    }
    if (!(std::isfinite(m00) && m00 > 0.0f && std::isfinite(m23) && m23 < 0.0f && std::isfinite(tangent) &&
          tangent > 0.0f)) {
        throw std::runtime_error("Invalid camera visibility projection");
    }
    return tangent;
}

extern "C" uint32_t dwg_culling_vertex_x(uint32_t x_bits, uint32_t z_bits, uint32_t apex_z_bits, float tangent) {
    const auto x = std::bit_cast<float>(x_bits);
    const float depth = std::bit_cast<float>(apex_z_bits) - std::bit_cast<float>(z_bits);
    if (!std::isfinite(x) || !std::isfinite(depth) || !(depth >= 0.0f) || !std::isfinite(tangent) || !(tangent > 0.0f)) {
        invalid_plane_input();
    }
    const float cone = tangent * depth;
    if (!std::isfinite(cone)) {
        plane_overflow();
    }
    if (std::fabs(x) >= cone || x == 0.0f) {
        return x_bits;
    }
    const float beyond = std::nextafter(cone, INFINITY);
    if (!std::isfinite(beyond)) {
        plane_overflow();
    }
    return std::bit_cast<uint32_t>(std::copysign(beyond, x));
}

extern "C" void dwg_adjust_projection(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr) {
        return;
    }
    const bool gameplay = guest_access::read_u32(rdram, gameplay_mode_word) == 0;
    write_block_at(rdram, display_list_cursor_word, projection_enable_block(gameplay));
    scale_far_plane(rdram, stack_pointer(ctx));
}

extern "C" void dwg_adjust_fog(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr) {
        return;
    }
    const uint32_t sp = stack_pointer(ctx);
    if (!guest_access::valid(sp + fog_near_slot, 8, 4)) {
        return;
    }
    const uint32_t near_address = guest_access::read_u32(rdram, sp + fog_near_slot);
    const uint32_t far_address = guest_access::read_u32(rdram, sp + fog_far_slot);
    // Halfwords at even addresses only: an odd one would reach past the 8 MiB at the top.
    if (!guest_access::valid(near_address, 2, 2) || !guest_access::valid(far_address, 2, 2)) {
        return;
    }
    // Clamped to the option's range by its setter.
    const double strength = fog_strength_percent.load(std::memory_order_relaxed) / 100.0;
    const int16_t near = blend(guest_access::read_s16(rdram, near_address), fog_near_limit, strength);
    const int16_t far = std::max<int16_t>(std::min<int16_t>(blend(guest_access::read_s16(rdram, far_address), fog_far_limit, strength),
                                                             fog_far_limit),
                                          fog_min_far);
    const int16_t limited_near = near < 0 ? int16_t{0} : std::min<int16_t>(near, static_cast<int16_t>(far - fog_min_span));
    guest_access::write_u16(rdram, near_address, static_cast<uint16_t>(limited_near));
    guest_access::write_u16(rdram, far_address, static_cast<uint16_t>(far));
}
