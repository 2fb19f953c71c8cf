#include "rdp_load_span.hpp"

namespace RE64 {

namespace LoadSpan {

namespace {

int64_t bytesPerRow(const LoadTexture& texture) { return (int64_t(texture.width) << (texture.siz & 3)) >> 1; }

// Words of a row (or of a block) from the s range in texels: 16, 8, 4 or 2 texels a word.
int64_t wordsFor(int64_t uls, int64_t lrs, const LoadTile& tile) { return ((lrs - uls) >> (4 - (tile.siz & 3))) + 1; }

int64_t startOf(const LoadTexture& texture, int64_t s, int64_t t) {
    return int64_t(texture.address) + t * bytesPerRow(texture) + ((s << (texture.siz & 3)) >> 1);
}

// Rows of words (tile loads) or of 2-byte palette entries (TLUT loads).
Span rowsOf(const LoadTile& tile, const LoadTexture& texture, bool palette) {
    Span span;
    const int64_t uls4 = tile.uls >> 2;
    const int64_t ult4 = tile.ult >> 2;
    const int64_t lrs4 = tile.lrs >> 2;
    span.bytesPerRow = bytesPerRow(texture);
    span.is32 = tile.isRGBA32();
    span.rows = (tile.lrt >> 2) - ult4 + 1;
    span.units = palette ? lrs4 - uls4 + 1 : wordsFor(uls4, lrs4, tile);
    span.start = startOf(texture, uls4, ult4);
    span.end = span.start + span.bytesPerRow * (span.rows - 1) + span.units * (palette ? 2 : 8);
    return span;
}

} // namespace

Span tile(const LoadTile& tile, const LoadTexture& texture) { return rowsOf(tile, texture, false); }

Span tlut(const LoadTile& tile, const LoadTexture& texture) { return rowsOf(tile, texture, true); }

Span block(const LoadTile& tile, const LoadTexture& texture) {
    Span span;
    span.bytesPerRow = bytesPerRow(texture);
    span.is32 = tile.isRGBA32();
    span.rows = 1;
    span.units = wordsFor(tile.uls, tile.lrs, tile);
    span.start = startOf(texture, tile.uls, tile.ult);
    span.end = span.start + span.units * 8;
    return span;
}

} // namespace LoadSpan

} // namespace RE64
