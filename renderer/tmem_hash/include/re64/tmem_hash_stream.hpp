#pragma once

// The bytes a TMEM replacement hash digests, in digest order, handed to a sink piece by piece. The
// hash feeds them to an XXH3-64 state (tmem_hasher.cpp); tests point the same function at a sink that
// records them. A sink has `void append(const uint8_t* bytes, size_t count)`; streaming equals hashing
// the concatenation, so only the order of the bytes counts, not where the pieces are cut.
//
// Every read stays inside the 4096-byte image whatever the arguments: texel spans wrap inside their
// region, are cut to the region's size and start at 8-byte aligned addresses; `siz` and `palette`
// are read through the widths of their fields in the tile descriptor (2 and 4 bits). Nothing is
// allocated.

#include "re64/load_tile.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RE64::TMEMHashStream {

constexpr uint32_t TMEMBytes = 4096;
constexpr uint32_t HalfBytes = 2048;

// The 256 palette indices the texels use (versions 5 and 6 with a TLUT). 8-bit indices are marked as
// one byte store each and gathered into bits once (`gather`); 4-bit ones as one table look-up each,
// and marking stops once all 16 are marked.
struct UsedIndices {
    uint64_t words[4] = {};
    uint8_t seen[256]; // cleared by `startBytes`, only when 8-bit indices are marked

    void startBytes() { std::memset(seen, 0, sizeof(seen)); }

    void markBytes(const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            seen[bytes[i]] = 1;
        }
    }

    void gather() {
        for (uint32_t v = 0; v < 256; v++) {
            words[v >> 6] |= uint64_t(seen[v]) << (v & 63);
        }
    }

    void markNibbles(const uint8_t* bytes, uint32_t count) {
        static constexpr auto nibbleMasks = [] {
            std::array<uint16_t, 256> masks{};
            for (uint32_t b = 0; b < 256; b++) {
                masks[b] = uint16_t((1u << (b & 15)) | (1u << (b >> 4)));
            }
            return masks;
        }();
        uint32_t mask = uint32_t(words[0]);
        uint32_t i = 0;
        while (i < count && mask != 0xFFFF) {
            // Four masks over each block, so its look-ups do not wait on one another.
            uint32_t m[4] = {mask, 0, 0, 0};
            const uint32_t end = i + 64 < count ? i + 64 : count;
            for (; i + 4 <= end; i += 4) {
                m[0] |= nibbleMasks[bytes[i]];
                m[1] |= nibbleMasks[bytes[i + 1]];
                m[2] |= nibbleMasks[bytes[i + 2]];
                m[3] |= nibbleMasks[bytes[i + 3]];
            }
            for (; i < end; i++) {
                m[0] |= nibbleMasks[bytes[i]];
            }
            mask = m[0] | m[1] | m[2] | m[3];
        }
        words[0] = mask;
    }
};

template <typename Sink>
class Streamer {
public:
    Streamer(Sink& sink, const uint8_t* tmem, uint32_t region, uint32_t version, bool marking, bool nibbles)
        : sink(sink), tmem(tmem), region(region), version(version), marking(marking), nibbles(nibbles) {
        if (marking && !nibbles) {
            indices.startBytes();
        }
    }

    // Appends `size` bytes of the region from `address` (below the region's size, a multiple of 8)
    // of the half at `base`: wrapped at the region's end, each region byte at most once, odd rows of
    // version 4 on with the exchanged word halves of their last partial word.
    void span(uint32_t address, uint32_t base, uint32_t size, bool oddRow) {
        const uint32_t start = address;
        if (uint64_t(address) + size > region) {
            append(base + address, region - address);
            const uint64_t rest = uint64_t(address) + size - region;
            size = uint32_t(rest < start ? rest : start);
            address = 0;
        }
        if (!oddRow || version <= 3) {
            append(base + address, size);
            return;
        }
        const uint32_t whole = size & ~7u;
        append(base + address, whole);
        const uint32_t rest = size - whole;
        const uint32_t word = base + address + whole;
        if (rest == 0) {
            return;
        }
        if (rest <= 4) {
            append(word + 4, rest);
        } else {
            append(word, rest - 4);
            append(word + 4, 4);
        }
    }

    // The indices marked so far; call once, after the texels.
    const UsedIndices& used() {
        if (marking && !nibbles) {
            indices.gather();
        }
        return indices;
    }

private:
    void append(uint32_t offset, uint32_t count) {
        if (count == 0) {
            return;
        }
        const uint8_t* bytes = tmem + offset;
        sink.append(bytes, count);
        if (!marking) {
            return;
        }
        if (nibbles) {
            indices.markNibbles(bytes, count);
        } else {
            indices.markBytes(bytes, count);
        }
    }

    Sink& sink;
    const uint8_t* tmem;
    const uint32_t region;
    const uint32_t version;
    const bool marking;
    const bool nibbles;
    UsedIndices indices;
};

// The palette entries the texels use, ascending, 8 bytes each from `entries`; runs of consecutive
// entries go to the sink as one piece.
template <typename Sink>
void appendUsedEntries(Sink& sink, const uint8_t* entries, const UsedIndices& used) {
    for (uint32_t w = 0; w < 4; w++) {
        uint64_t bits = used.words[w];
        while (bits != 0) {
            const uint32_t first = uint32_t(std::countr_zero(bits));
            const uint32_t run = uint32_t(std::countr_one(bits >> first));
            sink.append(entries + (w * 64 + first) * 8, size_t(run) * 8);
            bits = run + first >= 64 ? 0 : bits & ~(((uint64_t(1) << run) - 1) << first);
        }
    }
}

template <typename Sink>
void streamTexels(Streamer<Sink>& streamer, uint32_t base, uint32_t start, uint32_t stride, uint32_t rowBytes,
                  uint32_t height, uint32_t region, uint32_t version) {
    if (version <= 1 || rowBytes >= stride) {
        if (height == 0 && rowBytes < stride) {
            // An empty texture of versions 0 and 1 takes no texel bytes, as versions 2 on do.
            return;
        }
        streamer.span(start, base, stride * (height - 1) + rowBytes, false);
        return;
    }
    for (uint32_t row = 0; row < height; row++) {
        streamer.span((start + row * stride) & (region - 1), base, rowBytes, (row & 1) != 0);
    }
}

// The whole byte sequence of one hash: texels (both halves of RGBA 32-bit textures), the palette
// bytes of a TLUT load, then the 12-byte trailer of the load's parameters.
template <typename Sink>
void stream(Sink& sink, const uint8_t* tmem, const LoadTile& tile, uint16_t width, uint16_t height, uint32_t tlut,
            uint32_t version) {
    const uint32_t siz = tile.siz & 3u;
    const bool rgba32 = tile.fmt == 0 && siz == 3;
    const uint32_t region = (rgba32 || (tlut != 0 && version >= 3)) ? HalfBytes : TMEMBytes;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & (region - 1);
    const uint32_t stride = uint32_t(tile.line) * 8;
    uint32_t rowBytes = 0;
    if (rgba32) {
        rowBytes = uint32_t(width) * 2;
        if (version <= 5 && rowBytes == 0) {
            rowBytes = 1;
        }
    } else if (version <= 5) {
        rowBytes = (uint32_t(width) << siz) >> 1;
        if (rowBytes == 0) {
            rowBytes = 1;
        }
    } else {
        rowBytes = ((uint32_t(width) << siz) + 1) >> 1;
    }

    const bool marking = version >= 5 && tlut != 0;
    Streamer<Sink> streamer(sink, tmem, region, version, marking, siz == 0);
    streamTexels(streamer, 0, start, stride, rowBytes, height, region, version);
    if (rgba32) {
        streamTexels(streamer, HalfBytes, start, stride, rowBytes, height, region, version);
    }

    if (tlut != 0) {
        if (siz == 0) {
            const uint8_t* palette = tmem + HalfBytes + (tile.palette & 15u) * 128;
            if (version <= 4) {
                sink.append(palette, 128);
            } else {
                appendUsedEntries(sink, palette, streamer.used());
            }
        } else if (version <= 4) {
            sink.append(tmem + HalfBytes, HalfBytes);
        } else {
            appendUsedEntries(sink, tmem + HalfBytes, streamer.used());
        }
    }

    const uint8_t trailer[12] = {
        uint8_t(width),        uint8_t(width >> 8),  uint8_t(height),     uint8_t(height >> 8),
        uint8_t(tlut),         uint8_t(tlut >> 8),   uint8_t(tlut >> 16), uint8_t(tlut >> 24),
        uint8_t(tile.line),    uint8_t(tile.line >> 8), tile.siz,         tile.fmt,
    };
    sink.append(trailer, sizeof(trailer));
}

} // namespace RE64::TMEMHashStream
