#pragma once

// The picture the cartridge's first display list draws (first_picture_list.h), worked out from the
// list's own constants by the console's rules, 320 x 240 pixels at 8 bits a channel:
// - a fill-mode rectangle covers the pixels ulx/4 .. (lrx | 3)/4 and uly/4 .. (lry | 3)/4
//   (coordinates in quarter pixels, both ends included) with the 5-5-5-1 fill colour, each channel
//   widened as (v << 3) | (v >> 2) and the coverage bit as alpha 0 or 255;
// - a one-cycle rectangle on whole pixels covers [ulx/4, lrx/4) x [uly/4, lry/4) with the
//   primitive colour;
// - the texture rectangle, one texel per pixel from s, t = 0 with point filtering, puts texel
//   (i, j) at pixel (x0 + i, y0 + j), widened as the fills are;
// - the scissor clips both (its right and bottom edges exclusive), and later commands win.
// Header only, so that any test program can compare a picture with it.

#include "first_picture_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace cart_test {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};
static_assert(sizeof(Rgba8) == 4, "pixels compare as RGBA8 bytes");

inline constexpr uint32_t kPictureWidth = CART_PICTURE_WIDTH;
inline constexpr uint32_t kPictureHeight = CART_PICTURE_HEIGHT;

// A 5-5-5-1 pixel (red in the top bits, coverage in bit 0) widened to 8 bits a channel.
constexpr Rgba8 widen_5551(uint16_t pixel) {
    const auto widen = [](uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
    return {widen((pixel >> 11) & 31u), widen((pixel >> 6) & 31u), widen((pixel >> 1) & 31u),
            static_cast<uint8_t>((pixel & 1u) != 0 ? 255 : 0)};
}

// A colour register's RGBA word (red in the top byte).
constexpr Rgba8 rgba_of(uint32_t word) {
    return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word)};
}

// The address a list's first command with `opcode` sets (its second word, as the host copied the
// list, each word in host order). std::runtime_error naming `what` when no command sets it.
inline uint32_t address_set_by(std::span<const uint8_t> display_list, uint32_t opcode, const char* what) {
    for (size_t at = 0; at + 8 <= display_list.size(); at += 8) {
        uint32_t words[2];
        std::memcpy(words, &display_list[at], sizeof(words));
        if (words[0] >> 24 == opcode) {
            return words[1] & 0xFFFFFF;
        }
    }
    throw std::runtime_error(std::string("The list sets no ") + what);
}

// The colour image a list draws into: the address of its first set-colour-image command.
inline uint32_t color_image_of(std::span<const uint8_t> display_list) {
    return address_set_by(display_list, 0xFF, "colour image");
}

// The texture a list loads: the address of its first set-texture-image command.
inline uint32_t texture_image_of(std::span<const uint8_t> display_list) {
    return address_set_by(display_list, 0xFD, "texture image");
}

// The reference picture, row-major: the pixel at (x, y) is element y * kPictureWidth + x.
inline std::vector<Rgba8> first_picture_reference() {
    std::vector<Rgba8> picture(size_t{kPictureWidth} * kPictureHeight);
    // Pixel spans [x0, x1) x [y0, y1), clipped by the scissor.
    const auto paint = [&picture](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Rgba8 colour) {
        x0 = std::max(x0, CART_PICTURE_SCISSOR_ULX / 4);
        y0 = std::max(y0, CART_PICTURE_SCISSOR_ULY / 4);
        x1 = std::min({x1, CART_PICTURE_SCISSOR_LRX / 4, kPictureWidth});
        y1 = std::min({y1, CART_PICTURE_SCISSOR_LRY / 4, kPictureHeight});
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                picture[size_t{y} * kPictureWidth + x] = colour;
            }
        }
    };
    const auto fill = [&paint](uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint16_t colour) {
        paint(ulx / 4, uly / 4, (lrx | 3) / 4 + 1, (lry | 3) / 4 + 1, widen_5551(colour));
    };
    fill(CART_PICTURE_BACKGROUND_ULX, CART_PICTURE_BACKGROUND_ULY, CART_PICTURE_BACKGROUND_LRX,
         CART_PICTURE_BACKGROUND_LRY, CART_PICTURE_BACKGROUND);
    fill(CART_PICTURE_PANEL_ULX, CART_PICTURE_PANEL_ULY, CART_PICTURE_PANEL_LRX, CART_PICTURE_PANEL_LRY,
         CART_PICTURE_PANEL);
    paint(CART_PICTURE_RECT_ULX / 4, CART_PICTURE_RECT_ULY / 4, CART_PICTURE_RECT_LRX / 4, CART_PICTURE_RECT_LRY / 4,
          rgba_of(CART_PICTURE_PRIMITIVE));
    for (uint32_t j = 0; j < CART_TEXTURE_SIDE; ++j) {
        for (uint32_t i = 0; i < CART_TEXTURE_SIDE; ++i) {
            const uint32_t x = CART_PICTURE_TEXRECT_ULX / 4 + i, y = CART_PICTURE_TEXRECT_ULY / 4 + j;
            paint(x, y, x + 1, y + 1, widen_5551(cart_picture_texel(i, j)));
        }
    }
    return picture;
}

} // namespace cart_test
