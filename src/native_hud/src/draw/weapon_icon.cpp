#include "native_hud/hud_draw.hpp"

#include "guest_memory/guest_memory.hpp"

#include <algorithm>
#include <stdexcept>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr uint32_t first_weapon_item = 10;
constexpr uint32_t last_weapon = 15;
constexpr uint32_t icon_side = 18;

} // namespace

uint32_t read_weapon_icon(const uint8_t* rdram, uint32_t weapon) {
    if (weapon > last_weapon) return 0;
    const uint32_t item = first_weapon_item + weapon;
    if (guest::read_u8(rdram, hud_words::item_loaded + item) == 0) return 0;
    const uint32_t types = guest::read_u32(rdram, hud_words::item_types_pointer);
    if (!guest::valid(types, 2 * weapon + 22, 2)) return 0;
    const uint16_t type = guest::read_u16(rdram, types + 2 * item);
    const uint32_t object = guest::read_u32(rdram, hud_words::item_objects + 4 * item);
    switch (type >> 14) {
    case 3: // the object is the texture
        return guest::valid(object, 0x20, 4) ? object : 0;
    case 2: { // the object holds a texture list
        if (!guest::valid(object, 0x14, 4) || guest::read_s16(rdram, object + 2) < 1) return 0;
        const auto list = guest::read_pointer(rdram, object + 16, 4, 4);
        if (!list) return 0;
        const uint32_t entry = guest::read_u32(rdram, *list);
        return guest::valid(entry, 0x20, 4) ? entry : 0;
    }
    default:
        return 0;
    }
}

void draw_weapon_icon(NativeHudDraw& drawer, uint8_t* rdram, uint32_t weapon, int32_t x, int32_t y) {
    const uint32_t texture = read_weapon_icon(rdram, weapon);
    const uint32_t width = texture == 0 ? 0 : guest::read_u8(rdram, texture);
    const uint32_t height = texture == 0 ? 0 : guest::read_u8(rdram, texture + 1);
    if (width == 0 || height == 0) throw std::runtime_error("Invalid native weapon HUD icon");
    drawer.load_texture(texture);
    const uint32_t longer = std::max(width, height);
    const auto dw = static_cast<int32_t>(std::max(width * icon_side / longer, 1u));
    const auto dh = static_cast<int32_t>(std::max(height * icon_side / longer, 1u));
    const int32_t xl = x - dw / 2;
    const int32_t yl = y - dh / 2;
    drawer.texture_rect(width, height, xl, xl + dw, yl, yl + dh);
}

} // namespace dwg::hud
