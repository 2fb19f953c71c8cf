// The replay of TMEM loads with the console's addressing, and the checks the same loads run when
// they are recorded.

#include "rdp_load_span.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/rdp.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace RE64 {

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
            // d is a whole word here, so each 32-bit half lands whole at its place.
            std::memcpy(tmem + (d ^ parity), b, 4);
            std::memcpy(tmem + ((d + 4) ^ parity), b + 4, 4);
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
const uint8_t* sourceBase(const DisplayListSink& state, const Span& span) {
    const RDRAM rdram = state.checkedRDRAM();
    rdram.checked(uint64_t(span.start), uint64_t(span.end - span.start));
    return rdram.base();
}

void readWord(const uint8_t* base, int64_t src, uint8_t (&b)[8]) {
    if ((src & 3) == 0) {
        // Two whole host words, each the console's four bytes in reverse.
        uint32_t words[2];
        std::memcpy(words, base + src, sizeof(words));
        words[0] = __builtin_bswap32(words[0]);
        words[1] = __builtin_bswap32(words[1]);
        std::memcpy(b, words, sizeof(words));
        return;
    }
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
    rdp.state->discardRegionsTMEM(tile.tmem, words, mask);
    rdp.checkFramebufferOverlap(tile.tmem, words, mask, start, end, lineWidth, rowCount, span.is32, isTileLoad);
}

// Tile and palette loads: the checks, or the rows written into TMEM.
template <typename ReadUnit>
void rowLoadOperation(RDP& rdp, const LoadTile& tile, const Span& span, int64_t lineBytes, int64_t unitBytes,
                      bool tileLoad, bool check, ReadUnit readUnit) {
    if (span.isEmpty()) {
        return;
    }
    if (check) {
        const uint32_t lineWidth = tileLoad ? LoadSpan::texelsPerLine(tile, span.is32) : 0;
        const uint32_t rowCount = tileLoad ? uint32_t(span.rows) : 0;
        runChecks(rdp, tile, span, tmemWords(span, span.is32 ? 4 : 8, lineBytes), lineWidth, rowCount, tileLoad);
        return;
    }
    writeRows(rdp, span, tile, lineBytes, unitBytes, readUnit);
}

} // namespace

void RDP::loadTileOperation(const LoadTile& tile, const LoadTexture& texture_, bool check) {
    rowLoadOperation(*this, tile, LoadSpan::tile(tile, texture_), LoadSpan::tileLineBytes(tile), 8, true, check,
                     readWord);
}

void RDP::loadTLUTOperation(const LoadTile& tile, const LoadTexture& texture_, bool check) {
    rowLoadOperation(*this, tile, LoadSpan::tlut(tile, texture_), LoadSpan::tlutLineBytes(tile), 2, false, check,
                     readEntry);
}

void RDP::replayLoadOperation(const LoadOperation& operation) {
    tmemLoadOperations[operation.tile.tmem % tmemLoadOperations.size()] = operation;
    switch (operation.type) {
    case LoadOperation::Type::Tile:
        loadTileOperation(operation.tile, operation.texture, false);
        break;
    case LoadOperation::Type::Block:
        loadBlockOperation(operation.tile, operation.texture, false);
        break;
    case LoadOperation::Type::TLUT:
        loadTLUTOperation(operation.tile, operation.texture, false);
        break;
    default:
        break; // a kind no command records
    }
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
