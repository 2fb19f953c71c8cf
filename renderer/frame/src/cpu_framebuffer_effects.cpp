#include "re64/cpu_framebuffer_effects.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

using Effects = CpuFramebufferEffects;

[[noreturn]] void refuse(const char* message) { throw std::invalid_argument(message); }

// A channel map: signed offset in bits 0..5, minimum in bits 6..10, maximum in bits 11..15.
bool mapOrdered(uint32_t map) { return ((map >> 11) & 0x1F) >= ((map >> 6) & 0x1F); }

// The red and green maps of an addition, and its blue map with the flags.
bool additionValid(uint32_t redGreen, uint32_t blueFlags) {
    return mapOrdered(redGreen & 0xFFFF) && mapOrdered(redGreen >> 16) && blueFlags <= 0x3FFFF &&
           mapOrdered(blueFlags & 0xFFFF);
}

bool pixelValid(const uint32_t* record, uint64_t pixels, uint64_t rains) {
    const uint32_t chain = record[0];
    const uint32_t source = record[1];
    if (chain != Effects::NoChain && chain >= rains) {
        return false;
    }
    if ((source & Effects::LiteralSource) != 0) {
        if ((source & 0x7FFF0000u) != 0) {
            return false;
        }
    } else if (source >= pixels) {
        return false;
    }
    return record[2] <= 0x1FFFF && additionValid(record[3], record[4]);
}

// Links only go forward, so every chain ends within R steps.
bool rainValid(const uint32_t* record, uint64_t index, uint64_t rains) {
    const uint32_t next = record[1];
    return record[0] <= 0x1FFFFFF && (next == Effects::NoChain || (next > index && next < rains));
}

struct Layer {
    uint32_t originX;
    uint32_t originY;
    uint32_t width;
    uint32_t height;
    uint32_t offset;
};

Layer layerAt(const uint32_t* words, uint64_t span, uint32_t k) {
    const uint32_t* w = words + span + 4 + 5 * uint64_t(k);
    return {w[0], w[1], w[2], w[3], w[4]};
}

void validateCursor(const uint32_t* words, uint64_t count, uint64_t span, uint32_t width, uint32_t height) {
    const int32_t dx = int32_t(words[span + 2]);
    const int32_t dy = int32_t(words[span + 3]);
    if (dx < -Effects::MaxDisplacement || dx > Effects::MaxDisplacement || dy < -Effects::MaxDisplacement ||
        dy > Effects::MaxDisplacement) {
        refuse("Invalid CPU cursor displacement");
    }
    for (uint32_t k = 0; k < Effects::LayerCount; ++k) {
        const Layer layer = layerAt(words, span, k);
        const bool emptyWellFormed =
            layer.originX == 0 && layer.originY == 0 && layer.height == 0 && layer.offset == 0;
        if (layer.width == 0 ? !emptyWellFormed : layer.height == 0) {
            refuse("Invalid empty CPU cursor span");
        }
    }
    uint64_t running = span + Effects::SpanHeaderWords;
    for (uint32_t k = 0; k < Effects::LayerCount; ++k) {
        const Layer layer = layerAt(words, span, k);
        if (layer.width == 0) {
            continue;
        }
        // Origin and extent are checked before the product is formed, so it stays below the
        // packet's own pixel count; the end is compared in 64 bits and cannot wrap.
        const bool inside = layer.originX < width && width - layer.originX >= layer.width && layer.originY < height &&
                            height - layer.originY >= layer.height;
        if (!inside || layer.offset != running ||
            count < uint64_t(layer.offset) + 2 * uint64_t(layer.width) * layer.height) {
            refuse("Invalid CPU cursor span bounds");
        }
        running += 2 * uint64_t(layer.width) * layer.height;
    }
    running = span + Effects::SpanHeaderWords;
    for (uint32_t k = 0; k < Effects::LayerCount; ++k) {
        const Layer layer = layerAt(words, span, k);
        const uint64_t end = running + 2 * uint64_t(layer.width) * layer.height;
        for (uint64_t i = running; i < end; i += 2) {
            if (!additionValid(words[i], words[i + 1])) {
                refuse("Invalid CPU cursor addition");
            }
        }
        running = end;
    }
    if (running != count) {
        refuse("Unexpected CPU cursor span tail");
    }
}

} // namespace

void CpuFramebufferEffects::validate(const uint32_t* words, uint64_t count) {
    if (count == 0) {
        return;
    }
    if (count < HeaderWords || count > 0xFFFFFFFFu || words == nullptr || words[0] != Magic ||
        (words[KindWord] != KindPixels && words[KindWord] != KindCursor)) {
        refuse("Invalid CPU framebuffer effect header");
    }
    const uint32_t kind = words[KindWord];
    const uint32_t width = words[WidthWord];
    const uint32_t height = words[HeightWord];
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels < 1 || pixels > MaxPixels || words[PixelCountWord] != pixels) {
        refuse("Invalid CPU framebuffer effect dimensions/length");
    }
    const uint64_t rains = words[RainCountWord];
    const uint64_t rainStart = HeaderWords + PixelWords * pixels;
    const uint64_t span = rainStart + RainWords * rains;
    if (count < span) {
        refuse("Truncated CPU framebuffer operands");
    }
    uint64_t expected = span;
    if (kind == KindCursor) {
        if (count - span < SpanHeaderWords || words[span] != SpanMagic || words[span + 1] < SpanHeaderWords ||
            count - span < words[span + 1]) {
            refuse("Invalid CPU cursor span header");
        }
        expected = span + words[span + 1];
    }
    if (count != expected) {
        refuse("Invalid CPU framebuffer effect dimensions/length");
    }
    for (uint64_t i = 0; i < pixels; ++i) {
        if (!pixelValid(words + HeaderWords + PixelWords * i, pixels, rains)) {
            refuse("Invalid CPU framebuffer pixel operation");
        }
    }
    for (uint64_t i = 0; i < rains; ++i) {
        if (!rainValid(words + rainStart + RainWords * i, i, rains)) {
            refuse("Invalid CPU framebuffer rain operation chain");
        }
    }
    if (kind == KindCursor) {
        validateCursor(words, count, span, width, height);
    }
}

} // namespace RE64
