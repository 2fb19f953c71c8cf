#include "re64/gpu/framebuffer.hpp"

namespace RE64 {

size_t FramebufferTileHash::operator()(const FramebufferTile& tile) const {
    // Any mix of every field agrees with the field-by-field equality.
    uint64_t h = 0xCBF29CE484222325ull;
    const auto mix = [&h](uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0x100000001B3ull;
    };
    mix(tile.address);
    mix((uint64_t(tile.siz) << 8) | tile.fmt);
    mix((uint64_t(tile.left) << 32) | tile.top);
    mix((uint64_t(tile.right) << 32) | tile.bottom);
    mix((uint64_t(tile.lineWidth) << 32) | tile.ditherPattern);
    return static_cast<size_t>(h);
}

void Framebuffer::discardLastWrite() {
    lastWriteType = Type::None;
    lastWriteRect.reset();
}

void Framebuffer::clearChanged() {
    widthChanged = false;
    sizChanged = false;
    otherChange = false;
}

void Framebuffer::addDitherPatterns(const std::array<uint32_t, 4>& counts) {
    for (size_t i = 0; i < counts.size(); ++i) {
        ditherPatterns[i] += counts[i];
    }
}

uint32_t Framebuffer::bestDitherPattern() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < ditherPatterns.size(); ++i) {
        if (ditherPatterns[i] > ditherPatterns[best]) {
            best = i;
        }
    }
    return best;
}

} // namespace RE64
