#include "guest_memory/guest_memory.hpp"
#include "native_hud/hud_draw.hpp"
#include "native_hud/hud_gauges.hpp"
#include "native_hud/options.hpp"

#include <algorithm>
#include <cstdio>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr uint32_t health_object_bytes = 0x50;
constexpr uint32_t stats_pointer = 0x4C;
constexpr uint32_t stats_bytes = 8;
constexpr uint32_t health = 6;
constexpr uint32_t max_containers = 12;
constexpr int32_t boxes = 4;
constexpr uint16_t box_colour = 0xFE93;

} // namespace

HealthReading read_health(const uint8_t* rdram, uint32_t object, int32_t containers) {
    if (!guest::valid(object, health_object_bytes, 4)) return {};
    const uint32_t stats = guest::read_u32(rdram, object + stats_pointer);
    if (!guest::valid(stats, stats_bytes, 2) || static_cast<uint32_t>(containers) > max_containers) return {};
    const int32_t h = guest::read_s16(rdram, stats + health);
    HealthReading reading;
    reading.capacity = containers * 1280 + 1024;
    reading.unit = (containers + 1) * 256;
    reading.segments = boxes;
    reading.valid = true;
    if (h >= 0) {
        reading.current = std::min(h, reading.capacity);
        reading.full = reading.current / reading.unit;
        reading.remainder = reading.current % reading.unit;
    }
    return reading;
}

int32_t health_percentage(const HealthReading& reading) {
    const int32_t span = reading.unit - 256;
    if (span <= 0) return 0;
    return std::clamp((reading.remainder * 100 + reading.unit - 257) / span, 0, 100);
}

} // namespace dwg::hud

extern "C" int dwg_draw_modern_health(uint8_t* rdram, recomp_context* ctx) {
    using namespace dwg::hud;
    if (!options().modern_health || guest::read_u8(rdram, gauge_words::health_gate) != 1) return 0;
    const HealthReading reading =
        read_health(rdram, static_cast<uint32_t>(ctx->r4), static_cast<int32_t>(ctx->r6));
    if (!reading.valid) return 0;

    NativeHudDraw drawer(rdram, ctx, layouts::modern_health);
    char line[8];
    std::snprintf(line, sizeof line, "%d%%", health_percentage(reading));
    drawer.text(line, 43, 8, text_flags::counter, 128, 255, 192);
    for (int32_t i = 0; i < reading.segments; ++i) {
        const int32_t left = 48 + 8 * i;
        const int32_t right = 53 + 8 * i;
        drawer.fill_rect(box_colour, left, 5, right, 5);
        drawer.fill_rect(box_colour, left, 10, right, 10);
        drawer.fill_rect(box_colour, left, 6, left, 9);
        drawer.fill_rect(box_colour, right, 6, right, 9);
        if (i < reading.full) drawer.fill_rect(box_colour, left + 1, 6, right - 1, 9);
    }
    return 1;
}
