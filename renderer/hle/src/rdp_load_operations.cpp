// The replay of TMEM loads with the console's addressing, and the checks the same loads run when
// they are recorded.

#include "rdp_load_span.hpp"

#include "re64/rdp.hpp"
#include "re64/state.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace RE64 {

namespace LoadSpan {

namespace {

int64_t bytesPerRow(const LoadTexture& texture) { return (int64_t(texture.width) << (texture.siz & 3)) >> 1; }

// Words of a row (or of a block) from the s range in texels: 16, 8, 4 or 2 texels a word.
int64_t wordsFor(int64_t uls, int64_t lrs, const LoadTile& tile) { return ((lrs - uls) >> (4 - (tile.siz & 3))) + 1; }

int64_t startOf(const LoadTexture& texture, int64_t s, int64_t t) {
    return int64_t(texture.address) + t * bytesPerRow(texture) + ((s << (texture.siz & 3)) >> 1);
}

} // namespace

Span tile(const LoadTile& tile, const LoadTexture& texture) {
    Span span;
    const int64_t uls4 = tile.uls >> 2;
    const int64_t ult4 = tile.ult >> 2;
    span.bytesPerRow = bytesPerRow(texture);
    span.is32 = tile.isRGBA32();
    span.rows = (tile.lrt >> 2) - ult4 + 1;
    span.units = wordsFor(uls4, tile.lrs >> 2, tile);
    span.start = startOf(texture, uls4, ult4);
    span.end = span.start + span.bytesPerRow * (span.rows - 1) + span.units * 8;
    return span;
}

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

Span tlut(const LoadTile& tile, const LoadTexture& texture) {
    Span span;
    const int64_t uls4 = tile.uls >> 2;
    const int64_t ult4 = tile.ult >> 2;
    span.bytesPerRow = bytesPerRow(texture);
    span.is32 = tile.isRGBA32();
    span.rows = (tile.lrt >> 2) - ult4 + 1;
    span.units = (tile.lrs >> 2) - uls4 + 1;
    span.start = startOf(texture, uls4, ult4);
    span.end = span.start + span.bytesPerRow * (span.rows - 1) + span.units * 2;
    return span;
}

} // namespace LoadSpan

namespace {

using LoadSpan::Span;

// Writes TMEM words as the console's load unit does: 8 bytes at d, or for 32-bit RGBA the red and
// green bytes of both texels at d in the lower half and their blue and alpha bytes at the same
// offsets in the upper half. parity 4 swaps the two 32-bit halves of the word, as on odd rows.
struct TMEMWriter {
    uint8_t* tmem;
    bool is32;

    void write(uint32_t d, uint32_t parity, const uint8_t (&b)[8]) const {
        if (!is32) {
            for (uint32_t i = 0; i < 8; ++i) {
                tmem[(d + i) ^ parity] = b[i];
            }
            return;
        }
        static constexpr uint8_t Low[4] = {0, 1, 4, 5};
        static constexpr uint8_t High[4] = {2, 3, 6, 7};
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t at = (d + j) ^ parity;
            tmem[at] = b[Low[j]];
            tmem[at | 0x800u] = b[High[j]];
        }
    }
    uint32_t next(uint32_t d) const { return is32 ? (d + 4) & 0x7FFu : (d + 8) & 0xFFFu; }
};

// The host bytes of a load's whole source range, checked against the image; the console byte at
// address a is host byte a XOR 3, which stays inside the same checked word.
const uint8_t* sourceBase(const State& state, const Span& span) {
    const RDRAM rdram = state.checkedRDRAM();
    rdram.checked(uint64_t(span.start), uint64_t(span.end - span.start));
    return rdram.base();
}

void readWord(const uint8_t* base, int64_t src, uint8_t (&b)[8]) {
    for (int64_t i = 0; i < 8; ++i) {
        b[i] = base[(src + i) ^ 3];
    }
}

void readEntry(const uint8_t* base, int64_t src, uint8_t (&b)[8]) {
    const uint8_t b0 = base[src ^ 3];
    const uint8_t b1 = base[(src + 1) ^ 3];
    for (uint32_t i = 0; i < 8; i += 2) {
        b[i] = b0;
        b[i + 1] = b1;
    }
}

// Rows repeat their TMEM position and swap parity every C rows; a row is entirely overwritten by
// the row C later, so only the last C rows of a load need writing.
struct RowPlan {
    int64_t skipped = 0;
    int64_t rows = 0;
    uint32_t t = 0;
    uint32_t parity = 0;
};

RowPlan planRows(int64_t rows, int64_t lineBytes, uint32_t span, uint32_t t) {
    const int64_t period = lineBytes == 0 ? 1 : span / std::gcd(lineBytes, int64_t(span));
    const int64_t cycle = std::lcm(period, int64_t(2));
    RowPlan plan;
    plan.rows = rows;
    plan.t = t;
    if (rows > cycle) {
        plan.skipped = rows - cycle;
        plan.rows = cycle;
        plan.t = uint32_t((t + plan.skipped * lineBytes) & (span - 1));
        plan.parity = (plan.skipped & 1) != 0 ? 4u : 0u;
    }
    return plan;
}

// Tile and palette loads: rows of units, each unit one TMEM word.
template <typename ReadUnit>
void writeRows(RDP& rdp, const Span& span, const LoadTile& tile, int64_t lineBytes, int64_t unitBytes,
               ReadUnit readUnit) {
    const uint8_t* base = sourceBase(*rdp.state, span);
    const TMEMWriter writer{rdp.tmem.data(), span.is32};
    const uint32_t tmemSpan = LoadSpan::tmemSpan(span.is32);
    const RowPlan plan = planRows(span.rows, lineBytes, tmemSpan, (uint32_t(tile.tmem) * 8) & (tmemSpan - 1));
    int64_t rowStart = span.start + plan.skipped * span.bytesPerRow;
    uint32_t t = plan.t;
    uint32_t parity = plan.parity;
    uint8_t bytes[8];
    for (int64_t row = 0; row < plan.rows; ++row) {
        uint32_t d = t;
        int64_t src = rowStart;
        for (int64_t unit = 0; unit < span.units; ++unit) {
            readUnit(base, src, bytes);
            writer.write(d, parity, bytes);
            d = writer.next(d);
            src += unitBytes;
        }
        parity ^= 4u;
        t = uint32_t((t + lineBytes) & (tmemSpan - 1));
        rowStart += span.bytesPerRow;
    }
}

uint32_t clampWords(int64_t words) {
    return uint32_t(std::clamp<int64_t>(words, 0, std::numeric_limits<uint32_t>::max()));
}

// TMEM words a load fills, from the unit count and the rows' advance.
uint32_t tmemWords(const Span& span, int64_t unitTMEMBytes, int64_t lineBytes) {
    return clampWords((span.units * unitTMEMBytes + lineBytes * (span.rows - 1)) >> 3);
}

void runChecks(RDP& rdp, const LoadTile& tile, const Span& span, uint32_t words, uint32_t lineWidth,
               uint32_t rowCount, bool isTileLoad) {
    const uint32_t start = uint32_t(span.start);
    const uint32_t end = uint32_t(span.end);
    const uint32_t mask = span.is32 ? 255u : 511u;
    rdp.checkImageOverlap(start, end);
    rdp.state->framebufferManager.discardRegionsTMEM(tile.tmem, words, mask);
    rdp.checkFramebufferOverlap(tile.tmem, words, mask, start, end, lineWidth, rowCount, span.is32, isTileLoad);
}

} // namespace

void RDP::loadTileOperation(const LoadTile& tile, const LoadTexture& texture_, bool check) {
    const Span span = LoadSpan::tile(tile, texture_);
    if (span.isEmpty()) {
        return;
    }
    const int64_t lineBytes = LoadSpan::tileLineBytes(tile);
    if (check) {
        runChecks(*this, tile, span, tmemWords(span, span.is32 ? 4 : 8, lineBytes),
                  LoadSpan::texelsPerLine(tile, span.is32), uint32_t(span.rows), true);
        return;
    }
    writeRows(*this, span, tile, lineBytes, 8, readWord);
}

void RDP::loadTLUTOperation(const LoadTile& tile, const LoadTexture& texture_, bool check) {
    const Span span = LoadSpan::tlut(tile, texture_);
    if (span.isEmpty()) {
        return;
    }
    const int64_t lineBytes = LoadSpan::tlutLineBytes(tile);
    if (check) {
        runChecks(*this, tile, span, tmemWords(span, span.is32 ? 4 : 8, lineBytes), 0, 0, false);
        return;
    }
    writeRows(*this, span, tile, lineBytes, 2, readEntry);
}

void RDP::loadBlockOperation(const LoadTile& tile, const LoadTexture& texture_, bool check) {
    const Span span = LoadSpan::block(tile, texture_);
    if (span.isEmpty()) {
        return;
    }
    if (check) {
        runChecks(*this, tile, span, tmemWords(span, span.is32 ? 4 : 8, 0), 0, 0, true);
        return;
    }
    const uint8_t* base = sourceBase(*state, span);
    const TMEMWriter writer{tmem.data(), span.is32};
    const uint32_t tmemSpan = LoadSpan::tmemSpan(span.is32);
    const uint32_t lineBytes = uint32_t(tile.line) * 8;
    const uint32_t dxt = tile.lrt;
    uint32_t d = (uint32_t(tile.tmem) * 8) & (tmemSpan - 1);
    uint32_t parity = 0;
    uint32_t counter = 0;
    int64_t src = span.start;
    uint8_t bytes[8];
    for (int64_t word = 0; word < span.units; ++word) {
        // dxt is the fraction of a row each word takes; a whole row moves on to the next TMEM line.
        counter += dxt;
        readWord(base, src, bytes);
        writer.write(d, parity, bytes);
        while (counter > 0x7FFu) {
            d = (d + lineBytes) & (tmemSpan - 1);
            parity ^= 4u;
            counter -= 0x800u;
        }
        d = writer.next(d);
        src += 8;
    }
}

} // namespace RE64
