#pragma once

// The game's own textures read out of its ROM exactly as the console's texture memory (TMEM) holds
// them: every tile of the two texture banks (each animation frame and mip level), the front end's two
// number sheets and the glyph cells of the four native fonts, each with the renderer's replacement
// hash of its load (version 6, no palette) and its RGBA8 decoding.
//
// Each walker first checks that the ROM is the game profile's supported one (its exact size and
// XXH3-64); then it calls the visitor on the caller's thread, in walk order. Every failure throws
// std::runtime_error with a fixed message and ends the walk; the tiles visited before it have been
// handed over. A visitor's exception passes through. Walks keep no shared state.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "texture_packs/image.hpp"

namespace dwg::profile {
struct GameProfile;
}

namespace dwg::textures {

struct BankTile {
    uint32_t bank = 0;    // 0 or 1
    uint32_t texture = 0; // the texture's position in its bank's index
    uint32_t frame = 0;
    uint32_t level = 0;   // mip level
    uint64_t hash = 0;    // over the load into a zero-filled TMEM
    // The hash is the same over a TMEM filled with 0xA7 first: the tile reads only what its own load
    // wrote. Always true at level 0.
    bool self_contained = false;
    Image image;                     // the level decoded, of its width and height
    std::array<uint8_t, 32> header{}; // the texture's header (the inflated one for a compressed entry)
    std::span<const uint8_t> source; // the whole frame; valid only during the visitor call
};

struct FontTile {
    uint32_t font = 0;  // 0 to 3
    uint32_t glyph = 0; // 0 to 255
    uint64_t hash = 0;
    Image image; // the cell, cell width by cell height
    std::array<uint8_t, 16> definition{};
    std::span<const uint8_t> source; // the cell's loaded bytes in the ROM; valid only during the call
};

using BankTileVisitor = std::function<void(BankTile&&)>;
using NumberTileVisitor = std::function<void(BankTile&&, uint32_t cell_width)>;
using FontTileVisitor = std::function<void(FontTile&&)>;

// Every frame and mip level of every non-empty texture of bank 0, then of bank 1.
void visit_bank_tiles(const profile::GameProfile& game, std::span<const uint8_t> rom, const BankTileVisitor& visitor);

// The front end's two number sheets (level 0, frame 0), each with its cell width (a tenth of its
// width).
void visit_number_tiles(const profile::GameProfile& game, std::span<const uint8_t> rom,
                        const NumberTileVisitor& visitor);

// Glyphs 0 to 255 of font 0, then of fonts 1, 2 and 3.
void visit_font_tiles(const profile::GameProfile& game, std::span<const uint8_t> rom, const FontTileVisitor& visitor);

} // namespace dwg::textures
