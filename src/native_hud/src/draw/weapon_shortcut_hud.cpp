#include "native_hud/weapon_shortcut_hud.hpp"

#include "modernization/game_bindings.hpp"
#include "guest_memory/guest_memory.hpp"
#include "native_hud/game_routines.hpp"
#include "native_hud/hud_draw.hpp"
#include "native_hud/options.hpp"

#include <array>
#include <atomic>
#include <string>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

std::atomic<PromptDeviceSource> device_source{nullptr};

constexpr uint32_t current_character_var = 0x800A3240u;
constexpr uint32_t current_game_word = 0x800FD7D4u;
constexpr uint32_t owned_weapons_offset = 0x166u;
constexpr uint32_t shortcut_character_stride = 0x76u;
constexpr uint32_t shortcut_first_item = 10;
constexpr int controller_device = 1;
constexpr uint16_t fill_colour = 0x74E5;
constexpr uint32_t slot_count = 4;

// Usable with the byte at `address + n` for every offset up to `max_offset`.
bool usable(uint32_t address, uint32_t max_offset, uint32_t alignment = 1) {
    return guest::valid(address, guest::rdram_size - max_offset, alignment);
}

struct Point {
    int32_t x, y;
};
constexpr std::array<Point, slot_count> controller_centres = {{{274, 17}, {298, 40}, {274, 63}, {250, 40}}};
constexpr int32_t box_left = 204, box_step = 27;

Point keyboard_centre(int32_t slot) { return {216 + box_step * slot, 32}; }

bool in_mask(uint8_t entry, uint16_t mask) { return entry >= 1 && entry <= 16 && (mask >> (entry - 1) & 1u) != 0; }

void load_item(uint8_t* rdram, const recomp_context* ctx, uint32_t item) {
    recomp_context call = *ctx;
    call.f_odd = call.mips3_float_mode ? &call.f1.u32l : &call.f0.u32h;
    call.r29 = static_cast<int32_t>(static_cast<uint32_t>(ctx->r29) - 0x100u);
    call.r4 = static_cast<int32_t>(item);
    game_routine(GameRoutine::load_front_end_item)(rdram, &call);
}

void draw_box(NativeHudDraw& drawer, int32_t slot) {
    const int32_t l = box_left + box_step * slot, r = l + 23;
    drawer.fill_rect(fill_colour, l, 6, r, 6);
    drawer.fill_rect(fill_colour, l, 44, r, 44);
    drawer.fill_rect(fill_colour, l, 7, l, 43);
    drawer.fill_rect(fill_colour, r, 7, r, 43);
    const Point centre = keyboard_centre(slot);
    drawer.text(std::string(1, static_cast<char>('1' + slot)), centre.x, 15, text_flags::shortcut, 128, 255, 192);
}

} // namespace

void set_prompt_device_source(PromptDeviceSource source) { device_source.store(source); }

int prompt_device() {
    const PromptDeviceSource source = device_source.load();
    return source == nullptr ? 0 : source();
}

} // namespace dwg::hud

extern "C" uint16_t dwg_hud_weapon_mask(uint8_t* rdram) {
    using namespace dwg::hud;
    const uint32_t character = guest::read_u16(rdram, current_character_var) & 3u;
    if (character == 3) return 0;
    const uint32_t game = guest::read_u32(rdram, current_game_word);
    if (!usable(game, 0x7FFD42u, 2)) return 0;
    const auto shortcuts = dwg::modernization::weapon_shortcuts(rdram, character);
    uint32_t mask = 1u << (shortcuts.quick_throwable % 32u);
    if (options().weapon_shortcuts) {
        for (uint8_t entry : shortcuts.entries) {
            if (entry >= 1 && entry <= 16) mask |= 1u << (entry - 1);
        }
    }
    const uint16_t owned =
        guest::read_u16(rdram, game + owned_weapons_offset + shortcut_character_stride * character);
    return static_cast<uint16_t>(mask & owned);
}

extern "C" void dwg_draw_weapon_shortcuts(uint8_t* rdram, recomp_context* ctx) {
    using namespace dwg::hud;
    if (!options().weapon_shortcuts) return;
    const auto player = static_cast<uint32_t>(ctx->r17);
    if (!usable(player, 0x7FFFFEu) || guest::read_u8(rdram, player) != 0) return;
    const auto shortcuts = dwg::modernization::weapon_shortcuts(rdram, guest::read_u8(rdram, player + 1) & 3u);
    const uint16_t mask = dwg_hud_weapon_mask(rdram);
    for (uint8_t entry : shortcuts.entries) {
        if (!in_mask(entry, mask)) continue;
        const uint32_t item = entry + shortcut_first_item - 1;
        if (guest::read_u8(rdram, hud_words::item_loaded + item) == 0) load_item(rdram, ctx, item);
    }
    NativeHudDraw drawer(rdram, ctx, layouts::weapon_shortcuts);
    const bool controller = prompt_device() == controller_device;
    if (controller) {
        drawer.fill_rect(fill_colour, 272, 32, 275, 48);
        drawer.fill_rect(fill_colour, 265, 38, 282, 41);
    }
    for (int32_t slot = 0; slot < static_cast<int32_t>(slot_count); ++slot) {
        Point centre = controller_centres[static_cast<size_t>(slot)];
        if (!controller) {
            draw_box(drawer, slot);
            centre = keyboard_centre(slot);
        }
        const uint8_t entry = shortcuts.entries[static_cast<size_t>(slot)];
        if (in_mask(entry, mask)) {
            draw_weapon_icon(drawer, rdram, entry - 1u, centre.x, centre.y);
        } else {
            drawer.fill_rect(fill_colour, centre.x - 4, centre.y, centre.x + 3, centre.y);
        }
    }
}
