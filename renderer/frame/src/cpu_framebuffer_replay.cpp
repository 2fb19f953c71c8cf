#include "re64/frame/cpu_framebuffer_replay.hpp"

#include "re64/cpu_framebuffer_effects.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

using Effects = CpuFramebufferEffects;
using Replay = CpuFramebufferReplay;

[[noreturn]] void refuse(const char* message) { throw std::invalid_argument(message); }

struct Row {
    uint32_t mode;
    uint32_t offset;
};

Row rowAt(const uint32_t* words, uint64_t conversionOffset, uint64_t row) {
    return {words[conversionOffset + 2 * row], words[conversionOffset + 2 * row + 1]};
}

// A packed row lies wholly after the history and inside the packet.
bool packedRowInside(const Row& row, uint64_t historyEnd, uint32_t width, uint64_t count) {
    return row.offset >= historyEnd && uint64_t(row.offset) + width <= count;
}

} // namespace

uint64_t CpuFramebufferReplay::operandsEnd(const uint32_t* words) {
    return Effects::PixelWords * uint64_t(words[Effects::PixelCountWord]) +
           Effects::RainWords * uint64_t(words[Effects::RainCountWord]) + Effects::HeaderWords;
}

void CpuFramebufferReplay::validateReplay(const uint32_t* words, uint64_t count) {
    if (words == nullptr || count <= 5) {
        refuse("Missing CPU replay header");
    }
    if (count > 0xFFFFFFFFu) {
        refuse("Missing CPU framebuffer header");
    }
    const uint64_t operands = operandsEnd(words);
    if (count < operands) {
        refuse("Truncated CPU framebuffer operands");
    }
    uint64_t conversion = operands;
    if (words[Effects::KindWord] != Effects::KindPixels) {
        if (words[Effects::KindWord] != Effects::KindCursor || count - operands <= 23 ||
            words[operands] != Effects::SpanMagic || words[operands + 1] <= 23 || count - operands < words[operands + 1]) {
            refuse("Invalid CPU cursor span header");
        }
        conversion = operands + words[operands + 1];
    }
    const uint32_t width = words[Effects::WidthWord];
    const uint32_t height = words[Effects::HeightWord];
    const uint64_t historyEnd = conversion + 2 * uint64_t(height);
    if (count < historyEnd) {
        refuse("Truncated CPU replay conversion history");
    }
    Effects::validate(words, conversion);

    // The base validation holds from here: W x H = P within its bounds, every source index below P.
    if (words[Effects::KindWord] == Effects::KindCursor) {
        for (uint64_t r = 0; r < height; ++r) {
            const Row row = rowAt(words, conversion, r);
            if (row.mode >= ConversionModes) {
                refuse("Invalid CPU cursor source provenance");
            }
            if (row.mode != PackedMode) {
                continue;
            }
            if (!packedRowInside(row, historyEnd, width, count)) {
                refuse("Invalid CPU cursor source provenance");
            }
            for (uint64_t i = row.offset; i < uint64_t(row.offset) + width; ++i) {
                if (words[i] > MaxPackedPixel) {
                    refuse("Invalid packed CPU cursor source");
                }
            }
        }
    }
    const uint64_t pixels = uint64_t(width) * height;
    for (uint64_t i = 0; i < pixels; ++i) {
        const uint32_t* record = words + Effects::HeaderWords + Effects::PixelWords * i;
        const uint32_t source = record[1];
        if (!Effects::pixelActive(record) || (source & Effects::LiteralSource) != 0) {
            continue;
        }
        const Row row = rowAt(words, conversion, source / width);
        if (row.mode >= ConversionModes ||
            (row.mode == PackedMode && !packedRowInside(row, historyEnd, width, count))) {
            refuse("Invalid CPU replay source provenance");
        }
        if (row.mode == PackedMode && words[row.offset + source % width] > MaxPackedPixel) {
            refuse("Invalid packed CPU replay source");
        }
    }
}

void CpuFramebufferEffects::validateReplay(const uint32_t* words, uint64_t count) {
    CpuFramebufferReplay::validateReplay(words, count);
}

} // namespace RE64
