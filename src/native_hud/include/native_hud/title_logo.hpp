#pragma once

// The port's logo on the title screen: when the game has loaded its title logo asset, the hook
// checks that the asset has exactly the expected shape and writes the logo's texture, the four
// vertices and the end of the asset's display list over it, unless the original title option is on.

#include <array>
#include <cstddef>
#include <cstdint>

namespace dwg::branding {

inline constexpr std::size_t logo_width = 32;
inline constexpr std::size_t logo_height = 13;
inline constexpr std::size_t logo_bytes = logo_width * logo_height * 4;

// The logo as red, green, blue and alpha bytes, rows one after the other; generated at build time
// from the drawing in the source tree. Its alpha channel carries the soft edges.
extern const std::array<uint8_t, logo_bytes> pixels;

// The replacement key of the logo as a texture (TMEM hash version 6 of a 32-bit RGBA load of the
// pixels at TMEM 0, rows 8 words apart, no palette): the name of the title texture in the
// high-resolution pack. Change it whenever the drawing changes.
inline constexpr uint64_t title_texture_hash = 0xC54A56FB2EA3593Au;

} // namespace dwg::branding

extern "C" {

// Called by the game's title screen set-up once the title logo asset is loaded. Does nothing while
// the original title option is on. An asset of any other shape throws std::runtime_error "Title
// logo native asset layout is invalid" before anything is written.
void dwg_install_title_logo(uint8_t* rdram);
}
