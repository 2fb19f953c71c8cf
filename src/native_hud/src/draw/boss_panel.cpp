#include "native_hud/hud_draw.hpp"
#include "native_hud/hud_gauges.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace dwg::hud {

namespace {

struct Colour {
    uint8_t r, g, b;
};

struct Status {
    const char* text;
    Colour colour;
};

constexpr Colour label_colour{232, 240, 240};
constexpr int32_t centre_x = 160;
constexpr int32_t label_y = 15;
constexpr int32_t status_y = 29;
constexpr int32_t percentage_y = 53;
constexpr int32_t segments = 10;
constexpr int64_t segment_units = 256;

Status status_of(const modernization::boss::BossTarget& target) {
    if (target.destroyed) return {"TARGET CLEARED", {144, 152, 160}};
    if (target.vulnerable) return {"WEAK POINT", {153, 221, 232}};
    return {"ARMOURED", {255, 211, 78}};
}

// The status colour at 5 bits a channel, opaque.
uint16_t bar_colour(Colour c) {
    return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | 1);
}

void draw_bar(NativeHudDraw& drawer, uint16_t colour, int32_t remaining, int32_t full) {
    int64_t v = static_cast<int64_t>(remaining) * segments * segment_units / full;
    for (int32_t k = 0; k < segments; ++k) {
        const int32_t left = 121 + 8 * k;
        const int32_t right = 126 + 8 * k;
        drawer.fill_rect(colour, left, 39, right, 39);
        drawer.fill_rect(colour, left, 44, right, 44);
        drawer.fill_rect(colour, left, 40, left, 43);
        drawer.fill_rect(colour, right, 40, right, 43);
        if (v >= 1) {
            const int64_t s = std::min(v, segment_units);
            const auto w = static_cast<int32_t>((4 * s + 255) >> 8);
            drawer.fill_rect(colour, left + 1, 40, left + w, 43);
        }
        v -= segment_units;
    }
}

} // namespace

void draw_boss_panel(uint8_t* rdram, const recomp_context* ctx, const modernization::boss::BossTarget& target) {
    NativeHudDraw drawer(rdram, ctx, layouts::boss_target);
    const Status status = status_of(target);
    drawer.text(target.label, centre_x, label_y, text_flags::shortcut, label_colour.r, label_colour.g,
                label_colour.b);
    drawer.text(status.text, centre_x, status_y, text_flags::shortcut, status.colour.r, status.colour.g,
                status.colour.b);
    if (target.full < 1 || target.destroyed) return;
    draw_bar(drawer, bar_colour(status.colour), target.remaining, target.full);
    // Rounded up for a standing part, so a sliver of health never reads 0 %.
    const int64_t percentage =
        (static_cast<int64_t>(target.full) + 100 * static_cast<int64_t>(target.remaining) - 1) / target.full;
    char line[32];
    std::snprintf(line, sizeof line, "TARGET %" PRId64 "%%", percentage);
    drawer.text(line, centre_x, percentage_y, text_flags::shortcut, label_colour.r, label_colour.g, label_colour.b);
}

} // namespace dwg::hud

extern "C" void dwg_draw_boss_health(uint8_t* rdram, recomp_context* ctx) {
    const auto player = static_cast<uint32_t>(ctx->r17);
    const dwg::modernization::boss::BossTarget target = dwg::modernization::boss::current_target(rdram, player);
    if (target.label == nullptr) return;
    dwg::hud::draw_boss_panel(rdram, ctx, target);
}
