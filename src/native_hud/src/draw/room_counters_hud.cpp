#include "guest_memory/guest_memory.hpp"
#include "native_hud/game_routines.hpp"
#include "native_hud/hud_draw.hpp"
#include "native_hud/native_data.hpp"
#include "native_hud/options.hpp"
#include "native_hud/room_counters.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr uint32_t counter_item = 160;
constexpr uint32_t first_part_item = 111;
constexpr uint32_t key_item = 145;
constexpr uint32_t generic_key_variant = 8;
constexpr int32_t first_row_y = 221;
constexpr int32_t row_step = 19;
constexpr int32_t model_width = 24;
constexpr uint32_t most_area_reports = 64;

// Guest thread only.
struct AreaTrace {
    bool read = false;
    bool enabled = false;
    uint64_t previous = ~0ull;
    uint32_t reports = 0;
};
AreaTrace area_trace;

void trace_area(const AreaPickups& ap, uint32_t character, uint16_t level) {
    if (!area_trace.read) {
        area_trace.enabled = std::getenv("DWG_HUD_ICON_TRACE") != nullptr;
        area_trace.read = true;
    }
    if (!area_trace.enabled) return;
    const uint64_t key = uint64_t{level} << 48 | uint64_t{ap.valid} << 47 | uint64_t{ap.gizmet_parts} << 44 |
                         uint64_t{ap.parts} << 32 | ap.keys;
    if (key == area_trace.previous || area_trace.reports >= most_area_reports) return;
    ++area_trace.reports;
    area_trace.previous = key;
    std::fprintf(stderr, "DWG_HUD_AREA level=%u valid=%u parts=%03X keys=%05X gizmet=%X character=%08X\n",
                 unsigned{level}, unsigned{ap.valid}, unsigned{ap.parts}, ap.keys, unsigned{ap.gizmet_parts},
                 character);
}

recomp_context call_context(const recomp_context* ctx) {
    recomp_context call = *ctx;
    call.f_odd = call.mips3_float_mode ? &call.f1.u32l : &call.f0.u32h;
    call.r29 = static_cast<int32_t>(static_cast<uint32_t>(ctx->r29) - 0x100u);
    return call;
}

void load_if_missing(uint8_t* rdram, const recomp_context* ctx, uint32_t item) {
    if (guest::read_u8(rdram, hud_words::item_loaded + item) != 0) return;
    recomp_context call = call_context(ctx);
    call.r4 = static_cast<int32_t>(item);
    game_routine(GameRoutine::load_front_end_item)(rdram, &call);
}

uint32_t lowest_part(uint16_t parts) { return parts == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(parts)); }

// One model row: the icon left of the number column, the number at its left edge.
void model_row(NativeHudDraw& drawer, uint32_t item, uint32_t variant, const native_data::IconBounds& bounds,
               const std::string& text, int32_t y) {
    const int32_t column = drawer.counter_column();
    drawer.model_icon(item, variant, bounds, model_width, 306 - column, y);
    drawer.text(text, 309, y, text_flags::counter, 128, 255, 192);
}

} // namespace

void reset_area_trace() { area_trace = AreaTrace{}; }

} // namespace dwg::hud

extern "C" void dwg_draw_room_counters(uint8_t* rdram, recomp_context* ctx) {
    using namespace dwg::hud;
    const Options o = options();
    if (!o.room_counters && !o.area_pickups) return;
    const auto player = static_cast<uint32_t>(ctx->r17);
    if (!guest::valid(player, 2)) return;
    recomp_context call = *ctx;
    call.f_odd = call.mips3_float_mode ? &call.f1.u32l : &call.f0.u32h;
    call.r4 = guest::read_s8(rdram, player);
    call.r5 = guest::read_s8(rdram, player + 1);
    game_routine(GameRoutine::main_get_game_character)(rdram, &call);
    const auto character = static_cast<uint32_t>(call.r2);

    RoomCounters rc;
    bool show_tokens = false, show_tribals = false, show_lost = false;
    if (o.room_counters) {
        rc = read_counters(rdram, character);
        show_tokens = rc.tokens != 0 || !rc.tokens_valid;
        show_tribals = rc.tribals_valid ? rc.missing != 0 : true;
        show_lost = rc.tribals_valid && rc.lost != 0;
    }
    AreaPickups ap;
    bool show_keys = false, show_parts = false, show_robot = false;
    if (o.area_pickups) {
        ap = read_area_pickups(rdram, character);
        show_keys = ap.valid ? ap.keys != 0 : true;
        show_parts = ap.valid ? ap.parts != 0 : true;
        show_robot = ap.valid && ap.gizmet_parts != 0;
        trace_area(ap, character, guest::read_u16(rdram, hud_words::current_level));
    }
    if (!(show_tokens || show_tribals || show_lost || show_keys || show_parts || show_robot)) return;

    if (show_tokens || show_robot) load_if_missing(rdram, ctx, counter_item);
    if (show_parts) load_if_missing(rdram, ctx, first_part_item + lowest_part(ap.parts));
    if (show_keys) load_if_missing(rdram, ctx, key_item);

    const dwg::native_data::Definitions& d = dwg::native_data::get();
    NativeHudDraw drawer(rdram, ctx, layouts::room_counters);
    int32_t y = first_row_y;
    const auto number = [](int32_t value) { return std::to_string(value); };
    if (show_tokens) {
        drawer.counter(rc.tokens_valid ? number(rc.tokens) : "--", y, true, 0);
        y -= row_step;
    }
    if (show_tribals) {
        drawer.counter(rc.tribals_valid ? number(rc.missing) : "--", y, false, 0);
        y -= row_step;
    }
    if (show_keys) {
        uint32_t keys = ap.keys;
        if (ap.valid) {
            for (const dwg::native_data::KeyModel& model : d.key_models) {
                if ((keys >> model.key & 1u) == 0) continue;
                model_row(drawer, key_item, model.variant, d.key_icons.at(model.variant), "1", y);
                keys &= ~(1u << model.key);
                y -= row_step;
            }
        }
        if (!ap.valid || keys != 0) {
            model_row(drawer, key_item, generic_key_variant, d.key_icons.at(generic_key_variant),
                      ap.valid ? number(std::popcount(keys)) : "--", y);
            y -= row_step;
        }
    }
    if (show_parts) {
        const uint32_t part = lowest_part(ap.parts);
        model_row(drawer, first_part_item + part, 0, d.item_icons.at(part),
                  ap.valid ? number(std::popcount(ap.parts)) : "--", y);
        y -= row_step;
    }
    if (show_robot) {
        const int32_t column = drawer.counter_column();
        for (uint32_t variant = 1; variant <= 4; ++variant) {
            drawer.model_icon(counter_item, variant, d.counter_icon_span, model_width, 306 - column, y);
        }
        drawer.text(number(std::popcount(ap.gizmet_parts)), 309, y, text_flags::counter, 128, 255, 192);
        y -= row_step;
    }
    if (show_lost) drawer.counter(number(rc.lost), y, false, 1);
}
