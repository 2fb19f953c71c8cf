#pragma once

// The texture-load commands the game's command builder writes (set image, set tile, load block and
// set tile size), replayed into two emulated TMEM images, and the opacity of a loaded tile as read
// back from TMEM. Guest memory is an image of the console's memory from 0x80000000 on, 32-bit words
// in host order (bytes at the offset XOR 3).

#include "re64/load_tile.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace dwg::local_aot::texture_replay {

// Every load writes the same bytes into both images; a tile that hashes alike over the two reads
// only what its loads wrote.
struct TmemImages {
    std::array<uint8_t, 4096> zero;
    std::array<uint8_t, 4096> filled;
    TmemImages();
};

// The most recent set-image command: its texel size and physical address (0 and 0 before one).
struct LoadState {
    uint32_t size = 0;
    uint32_t address = 0;
};

struct Replay {
    TmemImages tmem;
    std::array<RE64::LoadTile, 8> tiles{};
    LoadState load;
};

// Replays the 8-byte commands in guest memory from `first` up to `end` (guest addresses). A load
// block with a non-zero dxt field, after a set image of texel size 0 or 1, or whose source bytes lie
// past the end of the image throws std::runtime_error "Unexpected native texture load law".
void replay_commands(std::span<const uint8_t> rdram, uint32_t first, uint32_t end, Replay& replay);

// A 32-bit load block's byte `index` as it lands in TMEM from TMEM word `tmem` on: even texel
// halves in the low 2 KiB, odd ones in the high 2 KiB.
uint32_t rgba32_tmem_address(uint32_t tmem, uint32_t index);

// The tile's width and height from its masks, clamp bits and tile size, each capped at 0xFFFF.
uint32_t tile_width(const RE64::LoadTile& tile);
uint32_t tile_height(const RE64::LoadTile& tile);

// Whether the tile's texels in TMEM are all fully opaque; false for any format without a
// classification, for an empty or oversized tile, and for one that does not fit its TMEM region.
bool native_opaque(const std::array<uint8_t, 4096>& tmem, const RE64::LoadTile& tile, uint32_t width, uint32_t height);

// Whether the tile's rows fit its TMEM region.
bool fits_tmem(const RE64::LoadTile& tile, uint32_t width, uint32_t height);

} // namespace dwg::local_aot::texture_replay
