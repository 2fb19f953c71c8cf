#include "native_hud/title_logo.hpp"

#include <stdexcept>

#include "guest_memory/guest_memory.hpp"
#include "native_hud/options.hpp"

namespace {

namespace guest = dwg::guest;

[[noreturn]] void invalid_layout() { throw std::runtime_error("Title logo native asset layout is invalid"); }

void require(bool holds) {
    if (!holds) {
        invalid_layout();
    }
}

// A pointer the game keeps: a KSEG0 address with the given alignment whose physical part leaves room
// for what is read or written through it.
void require_pointer(uint32_t address, uint32_t alignment, uint32_t last_physical) {
    require(address >= 0x80000000u && address <= 0x9FFFFFFFu);
    require(address % alignment == 0);
    require(guest::offset_of(address) <= last_physical);
}

constexpr uint32_t logo_object_slot = 0x800FF648u;
constexpr uint32_t triangles_command = 0x05110020u;
constexpr uint32_t vertex_load_command = 0x04200230u;

struct Asset {
    uint32_t texture = 0;       // T: a 32-byte header, then the pixels
    uint32_t display_list = 0;  // D
    uint32_t vertices = 0;      // V, physical
    uint32_t triangles = 0;     // G, physical
};

// Every test of the asset's shape, in order; reads only. None of the bytes tested is among those the
// installation writes, so an installed asset passes again.
Asset checked_asset(const uint8_t* rdram) {
    Asset asset;
    const uint32_t object = guest::read_u32(rdram, logo_object_slot);
    require_pointer(object, 4, 0x7FFFE4);
    require(guest::read_u8(rdram, object) == 1);
    require(guest::read_u16(rdram, object + 2) == 17);
    require((guest::read_u16(rdram, object + 6) & 0x40u) == 0);

    const uint32_t texture_pointer = guest::read_u32(rdram, object + 16);
    require_pointer(texture_pointer, 4, 0x7FFFBC);
    asset.display_list = guest::read_u32(rdram, object + 24);
    require_pointer(asset.display_list, 8, 0x7FFFD8);

    asset.texture = guest::read_u32(rdram, texture_pointer);
    require_pointer(asset.texture, 4, 0x7FF960);
    require(guest::read_u8(rdram, asset.texture) == dwg::branding::logo_width);
    require(guest::read_u8(rdram, asset.texture + 1) == dwg::branding::logo_height);
    require((guest::read_u8(rdram, asset.texture + 2) & 0x0Fu) == 0);
    require(guest::read_u8(rdram, asset.texture + 18) == 1);

    const uint32_t list = asset.display_list;
    require(guest::read_u8(rdram, list) == 0x07);
    require(guest::read_u8(rdram, list + 8) == 0x04);
    require(guest::read_u32(rdram, list + 16) == triangles_command);

    asset.vertices = guest::read_u32(rdram, list + 12);
    require(asset.vertices <= 0x7FFFD8 && asset.vertices % 2 == 0);
    asset.triangles = guest::read_u32(rdram, list + 20);
    require(asset.triangles <= 0x7FFFE0 && asset.triangles % 8 == 0);
    const uint8_t first[] = {0x40, 3, 2, 1};
    const uint8_t second[] = {0x40, 4, 3, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        require(guest::read_u8(rdram, asset.triangles + i) == first[i]);
        require(guest::read_u8(rdram, asset.triangles + 16 + i) == second[i]);
    }
    return asset;
}

} // namespace

extern "C" void dwg_install_title_logo(uint8_t* rdram) {
    if (dwg::branding::original_title()) {
        return;
    }
    const Asset asset = checked_asset(rdram);

    const auto& pixels = dwg::branding::pixels;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const uint32_t word = (uint32_t{pixels[i]} << 24) | (uint32_t{pixels[i + 1]} << 16) |
                              (uint32_t{pixels[i + 2]} << 8) | uint32_t{pixels[i + 3]};
        guest::write_u32(rdram, asset.texture + 32 + static_cast<uint32_t>(i), word);
    }

    // The quad spans 252 x 84 units around the centre, with y up.
    const int16_t corners[4][2] = {{-126, 42}, {126, 42}, {126, -42}, {-126, -42}};
    for (uint32_t i = 0; i < 4; ++i) {
        guest::write_u16(rdram, asset.vertices + 10 * i, static_cast<uint16_t>(corners[i][0]));
        guest::write_u16(rdram, asset.vertices + 10 * i + 2, static_cast<uint16_t>(corners[i][1]));
    }
    guest::write_u32(rdram, asset.display_list + 8, vertex_load_command | ((asset.vertices & 6u) << 16));

    // Texture coordinates in 1/32 texel: 1024 is the logo's 32 texels across, 416 its 13 down.
    const int16_t first[6] = {1024, 416, 1024, 0, 0, 0};
    const int16_t second[6] = {0, 416, 1024, 416, 0, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        guest::write_u16(rdram, asset.triangles + 4 + 2 * i, static_cast<uint16_t>(first[i]));
        guest::write_u16(rdram, asset.triangles + 20 + 2 * i, static_cast<uint16_t>(second[i]));
    }

    // A pipe sync, then the end of the display list, after the triangles.
    guest::write_u32(rdram, asset.display_list + 24, 0xE7000000u);
    guest::write_u32(rdram, asset.display_list + 28, 0);
    guest::write_u32(rdram, asset.display_list + 32, 0xB8000000u);
    guest::write_u32(rdram, asset.display_list + 36, 0);
}
