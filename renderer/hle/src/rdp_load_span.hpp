#pragma once

// The RDRAM bytes and TMEM shape of one texture load, from the tile descriptor (its size fields as
// the command set them) and the texture image. Everything is computed in 64 bits, so no coordinate
// can wrap a range round into memory it does not read.

#include "re64/load_tile.hpp"
#include "re64/hle/rdp_records.hpp"

#include <cstdint>

namespace RE64::LoadSpan {

struct Span {
    int64_t start = 0; // RDRAM byte range [start, end)
    int64_t end = 0;
    int64_t bytesPerRow = 0;
    int64_t rows = 0;  // 1 for a block load
    int64_t units = 0; // 64-bit words a row (tile, block) or palette entries a row (TLUT)
    bool is32 = false; // a 32-bit RGBA tile: TMEM keeps its texels split into two halves

    // At least one row of at least one unit.
    bool isEmpty() const { return rows < 1 || units < 1; }
};

// Bytes one row advances the TMEM position by in a tile or block load; a TLUT entry takes 8 bytes
// of TMEM, so its rows advance four times as far.
inline int64_t tileLineBytes(const LoadTile& tile) { return int64_t(tile.line) * 8; }
inline int64_t tlutLineBytes(const LoadTile& tile) { return int64_t(tile.line) * 32; }
// The TMEM span rows advance in: the lower half for 32-bit RGBA, all of TMEM otherwise.
inline uint32_t tmemSpan(bool is32) { return is32 ? 2048u : 4096u; }
// Texels per TMEM row, as the framebuffer checks count them.
inline uint32_t texelsPerLine(const LoadTile& tile, bool is32) {
    return uint32_t(tile.line) << (4 + (is32 ? 1 : 0) - (tile.siz & 3));
}

Span tile(const LoadTile& tile, const LoadTexture& texture);
Span block(const LoadTile& tile, const LoadTexture& texture);
Span tlut(const LoadTile& tile, const LoadTexture& texture);

} // namespace RE64::LoadSpan
