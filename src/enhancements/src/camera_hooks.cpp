#include "enhancements/camera_hooks.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "enhancements/options.hpp"
#include "guest_memory/guest_memory.hpp"

namespace {

namespace guest_access = dwg::guest;
using dwg::enhancements::distance_scale;
using dwg::enhancements::height_offset;
using dwg::enhancements::lens_scale;

constexpr float degrees_to_radians = 0.017453292f;
constexpr float narrowest_result = 1.0f;
constexpr float widest_result = 89.0f;
constexpr float least_distance_gain = 0.1f;

float load(const std::atomic<float>& option) { return option.load(std::memory_order_relaxed); }

// A player record the hooks may read: a 4-aligned KSEG0 address inside RDRAM.
bool valid_owner(const uint8_t* rdram, uint32_t player) {
    return rdram != nullptr && (player >> 29) == 0b100u && guest_access::valid(player, 4, 4);
}

// Whether the game keeps its own control of this player's camera (walls, scoped aiming).
bool native_camera(const uint8_t* rdram, uint32_t player) {
    const uint32_t index = guest_access::read_u8(rdram, player) & 3u;
    return guest_access::read_u8(rdram, dwg::camera::native_camera_bytes + index) != 0;
}

// The owner check of the distance hooks; true when the game keeps control and the value passes.
bool distance_left_to_game(const uint8_t* rdram, uint32_t player) {
    if (!valid_owner(rdram, player)) {
        throw std::runtime_error("Invalid gameplay camera owner");
    }
    return native_camera(rdram, player);
}

} // namespace

extern "C" float dwg_adjust_camera_fov(float authored) {
    const float scale = load(lens_scale);
    if (scale == 1.0f) {
        return authored;
    }
    if (!std::isfinite(authored) || !(authored > 0.0f) || !(authored < 90.0f)) {
        throw std::runtime_error("Invalid authored gameplay camera lens");
    }
    const float half = std::atan(std::tan(authored * degrees_to_radians * 0.5f) * scale);
    return std::clamp((half + half) / degrees_to_radians, narrowest_result, widest_result);
}

extern "C" float dwg_adjust_camera_height(uint8_t* rdram, uint32_t player, float authored) {
    const float offset = load(height_offset);
    if (offset == 0.0f) {
        return authored;
    }
    if (!valid_owner(rdram, player)) {
        throw std::runtime_error("Invalid gameplay camera height owner");
    }
    if (native_camera(rdram, player)) {
        return authored;
    }
    const float height = authored + offset;
    if (!std::isfinite(height)) {
        throw std::runtime_error("Non-finite gameplay camera height");
    }
    return height;
}

extern "C" void dwg_adjust_camera_distance(uint8_t* rdram, uint32_t player, uint32_t target, uint32_t components) {
    const float scale = load(distance_scale);
    if (scale == 1.0f || distance_left_to_game(rdram, player)) {
        return;
    }
    if ((components != 1 && components != 3) || (target >> 29) != 0b100u || !guest_access::valid(target, 4 * components, 4)) {
        throw std::runtime_error("Invalid gameplay camera distance owner");
    }
    // Every product is checked before any is written, so a refused boom leaves the game's floats alone.
    float scaled[3];
    for (uint32_t i = 0; i < components; ++i) {
        scaled[i] = guest_access::read_f32(rdram, target + 4 * i) * scale;
        if (!std::isfinite(scaled[i])) {
            throw std::runtime_error("Non-finite gameplay camera distance");
        }
    }
    for (uint32_t i = 0; i < components; ++i) {
        guest_access::write_f32(rdram, target + 4 * i, scaled[i]);
    }
}

extern "C" float dwg_camera_distance_units(uint8_t* rdram, uint32_t player, float radius) {
    const float scale = load(distance_scale);
    if (scale == 1.0f || distance_left_to_game(rdram, player)) {
        return radius;
    }
    return radius / scale;
}

extern "C" float dwg_camera_distance_gain(uint8_t* rdram, uint32_t player, float gain) {
    if (load(distance_scale) == 1.0f || distance_left_to_game(rdram, player)) {
        return gain;
    }
    return std::max(gain, least_distance_gain);
}
