// The opacity test of a decoded TMEM load: the framebuffer renderer keeps the native alpha of a
// replacement only where it needs to, so it asks whether every texel of the load has full alpha.
// Texels are read where the decode pass reads them (odd rows swap their 32-bit words).

#include "re64/textures/texture_cache.hpp"

namespace RE64 {

namespace {

constexpr uint8_t FormatRGBA = 0, FormatIA = 3, FormatI = 4;
constexpr uint8_t Siz4 = 0, Siz8 = 1, Siz16 = 2, Siz32 = 3;
constexpr int64_t MaxTexels = 8192;

// The rule of a texel's format at `address` (already wrapped into the area); `x` picks the nibble.
bool texelOpaque(const std::vector<uint8_t>& tmem, uint8_t fmt, uint8_t siz, uint32_t address, uint32_t mask,
                 int64_t x) {
    const uint8_t byte = tmem[address];
    const uint8_t nibble = (x % 2 == 0) ? uint8_t(byte >> 4) : uint8_t(byte & 0xF);
    if (fmt == FormatRGBA && siz == Siz16) {
        return (tmem[(address + 1) & mask] & 1) != 0;
    }
    if (fmt == FormatRGBA && siz == Siz32) {
        return tmem[((address + 1) & mask) + 2048] == 255;
    }
    if (fmt == FormatIA && siz == Siz16) {
        return tmem[(address + 1) & mask] == 255;
    }
    if (fmt == FormatIA && siz == Siz8) {
        return (byte & 0xF) == 0xF;
    }
    if (fmt == FormatIA && siz == Siz4) {
        return (nibble & 1) != 0;
    }
    if (fmt == FormatI && siz == Siz8) {
        return byte == 255;
    }
    if (fmt == FormatI && siz == Siz4) {
        return nibble == 15;
    }
    return false;
}

} // namespace

bool TextureCache::isOpaqueLoad(const std::vector<uint8_t>& bytesTMEM, int32_t width, int32_t height, uint32_t tlut,
                                const LoadTile& tile) {
    if (bytesTMEM.size() != TMEMBytes || width <= 0 || height <= 0 || tile.line == 0 || tile.siz > Siz32 ||
        tlut != 0 || width > MaxTexels || height > MaxTexels || int64_t(width) * height > MaxTexels) {
        return false;
    }
    // 32-bit RGBA keeps its red-green half in the lower 2 KiB, read as 16-bit texels.
    const bool rgba32 = tile.isRGBA32();
    const int64_t area = rgba32 ? 2048 : 4096;
    const uint32_t mask = rgba32 ? 0x7FF : 0xFFF;
    const uint32_t shift = rgba32 ? Siz16 : tile.siz;
    const int64_t base = int64_t(tile.tmem) * 8;
    const int64_t stride = int64_t(tile.line) * 8;
    if (stride * (height - 1) + ((int64_t(width) << shift) + 1) / 2 > area) {
        return false;
    }
    for (int64_t y = 0; y < height; y++) {
        const int64_t swap = (y % 2 != 0) ? 4 : 0;
        for (int64_t x = 0; x < width; x++) {
            const uint32_t address = uint32_t(((base + y * stride + ((x << shift) >> 1)) ^ swap) & mask);
            if (!texelOpaque(bytesTMEM, tile.fmt, tile.siz, address, mask, x)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace RE64
