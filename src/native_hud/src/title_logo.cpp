#include "native_hud/title_logo.hpp"

#include <cstring>
#include <stdexcept>

#include "native_hud/options.hpp"

namespace {

// Guest memory: RDRAM offsets are the addresses' physical parts, each 32-bit word kept in host byte
// order, so halfwords lie at the offset XOR 2 and bytes at the offset XOR 3.
constexpr uint32_t physical_mask = 0x1FFFFFFFu;

uint32_t read_word(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + (address & physical_mask), sizeof value);
    return value;
}

uint16_t read_half(const uint8_t* rdram, uint32_t address) {
    uint16_t value;
    std::memcpy(&value, rdram + ((address & physical_mask) ^ 2u), sizeof value);
    return value;
}

uint8_t read_byte(const uint8_t* rdram, uint32_t address) { return rdram[(address & physical_mask) ^ 3u]; }

void write_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram + (address & physical_mask), &value, sizeof value);
}

void write_half(uint8_t* rdram, uint32_t address, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    std::memcpy(rdram + ((address & physical_mask) ^ 2u), &bits, sizeof bits);
}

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
    require((address & physical_mask) <= last_physical);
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
    const uint32_t object = read_word(rdram, logo_object_slot);
    require_pointer(object, 4, 0x7FFFE4);
    require(read_byte(rdram, object) == 1);
    require(read_half(rdram, object + 2) == 17);
    require((read_half(rdram, object + 6) & 0x40u) == 0);

    const uint32_t texture_pointer = read_word(rdram, object + 16);
    require_pointer(texture_pointer, 4, 0x7FFFBC);
    asset.display_list = read_word(rdram, object + 24);
    require_pointer(asset.display_list, 8, 0x7FFFD8);

    asset.texture = read_word(rdram, texture_pointer);
    require_pointer(asset.texture, 4, 0x7FF960);
    require(read_byte(rdram, asset.texture) == dwg::branding::logo_width);
    require(read_byte(rdram, asset.texture + 1) == dwg::branding::logo_height);
    require((read_byte(rdram, asset.texture + 2) & 0x0Fu) == 0);
    require(read_byte(rdram, asset.texture + 18) == 1);

    const uint32_t list = asset.display_list;
    require(read_byte(rdram, list) == 0x07);
    require(read_byte(rdram, list + 8) == 0x04);
    require(read_word(rdram, list + 16) == triangles_command);

    asset.vertices = read_word(rdram, list + 12);
    require(asset.vertices <= 0x7FFFD8 && asset.vertices % 2 == 0);
    asset.triangles = read_word(rdram, list + 20);
    require(asset.triangles <= 0x7FFFE0 && asset.triangles % 8 == 0);
    const uint8_t first[] = {0x40, 3, 2, 1};
    const uint8_t second[] = {0x40, 4, 3, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        require(read_byte(rdram, asset.triangles + i) == first[i]);
        require(read_byte(rdram, asset.triangles + 16 + i) == second[i]);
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
        write_word(rdram, asset.texture + 32 + static_cast<uint32_t>(i), word);
    }

    // The quad spans 252 x 84 units around the centre, with y up.
    const int16_t corners[4][2] = {{-126, 42}, {126, 42}, {126, -42}, {-126, -42}};
    for (uint32_t i = 0; i < 4; ++i) {
        write_half(rdram, asset.vertices + 10 * i, corners[i][0]);
        write_half(rdram, asset.vertices + 10 * i + 2, corners[i][1]);
    }
    write_word(rdram, asset.display_list + 8, vertex_load_command | ((asset.vertices & 6u) << 16));

    // Texture coordinates in 1/32 texel: 1024 is the logo's 32 texels across, 416 its 13 down.
    const int16_t first[6] = {1024, 416, 1024, 0, 0, 0};
    const int16_t second[6] = {0, 416, 1024, 416, 0, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        write_half(rdram, asset.triangles + 4 + 2 * i, first[i]);
        write_half(rdram, asset.triangles + 20 + 2 * i, second[i]);
    }

    // A pipe sync, then the end of the display list, after the triangles.
    write_word(rdram, asset.display_list + 24, 0xE7000000u);
    write_word(rdram, asset.display_list + 28, 0);
    write_word(rdram, asset.display_list + 32, 0xB8000000u);
    write_word(rdram, asset.display_list + 36, 0);
}
