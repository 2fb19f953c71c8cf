#include "texture_load_replay.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace dwg::local_aot::texture_replay {

namespace {

constexpr uint32_t kReplayImageBase = 0x80000000;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFF;

uint32_t replay_word(std::span<const uint8_t> rdram, uint32_t address) {
    uint32_t value = 0;
    std::memcpy(&value, rdram.data() + (address - kReplayImageBase), 4);
    return value;
}

[[noreturn]] void unexpected_load_law() { throw std::runtime_error("Unexpected native texture load law"); }

void load_block(std::span<const uint8_t> rdram, uint32_t w1, Replay& replay) {
    const RE64::LoadTile& tile = replay.tiles[(w1 >> 24) & 7];
    const uint32_t size = replay.load.size;
    if ((w1 & 0xFFF) != 0 || (size != 2 && size != 3)) unexpected_load_law();
    const uint32_t count = ((((w1 >> 12) & 0xFFF) >> (4 - size)) * 8) + 8;
    // The source must lie in the image: the game's memory ends where the image does.
    for (uint32_t i = 0; i < count; i++) {
        if (((replay.load.address + i) & kPhysicalMask) >= rdram.size()) unexpected_load_law();
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t value = rdram[((replay.load.address + i) & kPhysicalMask) ^ 3];
        const uint32_t at = size == 2 ? (tile.tmem * 8u + i) & 0xFFF : rgba32_tmem_address(tile.tmem, i);
        replay.tmem.zero[at] = value;
        replay.tmem.filled[at] = value;
    }
}

// Width or height from one axis's mask, clamp and tile size fields.
uint32_t tile_extent(uint8_t mask, uint8_t clamp_mode, uint16_t low, uint16_t high) {
    const int32_t span = (int32_t{high} - int32_t{low} + 4) / 4;
    uint32_t extent = static_cast<uint32_t>(span);
    if (mask != 0) {
        const uint32_t masked = 1u << mask;
        extent = (clamp_mode & 2) != 0 ? std::min(masked, extent) : masked;
    }
    return std::min<uint32_t>(extent, 0xFFFF);
}

struct TmemRegion {
    uint32_t bound;
    uint32_t shift;
};
TmemRegion region_of(const RE64::LoadTile& tile) {
    return tile.isRGBA32() ? TmemRegion{0x800, 2} : TmemRegion{0x1000, tile.siz};
}

} // namespace

TmemImages::TmemImages() {
    zero.fill(0x00);
    filled.fill(0xA7);
}

uint32_t rgba32_tmem_address(uint32_t tmem, uint32_t index) {
    return ((tmem * 8 + (index & 1) + 2 * (index >> 2)) & 0x7FF) + ((index & 2) != 0 ? 0x800 : 0);
}

void replay_commands(std::span<const uint8_t> rdram, uint32_t first, uint32_t end, Replay& replay) {
    for (uint32_t at = first; at < end; at += 8) {
        const uint32_t w0 = replay_word(rdram, at);
        const uint32_t w1 = replay_word(rdram, at + 4);
        switch (w0 >> 24) {
        case 0xFD:
            replay.load = {(w0 >> 19) & 3, w1 & kPhysicalMask};
            break;
        case 0xF5: {
            RE64::LoadTile& tile = replay.tiles[(w1 >> 24) & 7];
            tile.fmt = static_cast<uint8_t>((w0 >> 21) & 7);
            tile.siz = static_cast<uint8_t>((w0 >> 19) & 3);
            tile.line = static_cast<uint16_t>((w0 >> 9) & 0x1FF);
            tile.tmem = static_cast<uint16_t>(w0 & 0x1FF);
            tile.cms = static_cast<uint8_t>((w1 >> 8) & 3);
            tile.cmt = static_cast<uint8_t>((w1 >> 18) & 3);
            tile.masks = static_cast<uint8_t>((w1 >> 4) & 0xF);
            tile.maskt = static_cast<uint8_t>((w1 >> 14) & 0xF);
            break;
        }
        case 0xF3:
            load_block(rdram, w1, replay);
            break;
        case 0xF2: {
            RE64::LoadTile& tile = replay.tiles[(w1 >> 24) & 7];
            tile.uls = static_cast<uint16_t>((w0 >> 12) & 0xFFF);
            tile.ult = static_cast<uint16_t>(w0 & 0xFFF);
            tile.lrs = static_cast<uint16_t>((w1 >> 12) & 0xFFF);
            tile.lrt = static_cast<uint16_t>(w1 & 0xFFF);
            break;
        }
        default:
            break;
        }
    }
}

uint32_t tile_width(const RE64::LoadTile& tile) { return tile_extent(tile.masks, tile.cms, tile.uls, tile.lrs); }
uint32_t tile_height(const RE64::LoadTile& tile) { return tile_extent(tile.maskt, tile.cmt, tile.ult, tile.lrt); }

bool fits_tmem(const RE64::LoadTile& tile, uint32_t width, uint32_t height) {
    const TmemRegion region = region_of(tile);
    const uint64_t rows = height == 0 ? 0 : uint64_t{tile.line} * 8 * (height - 1);
    return ((uint64_t{width} << region.shift) + 1) / 2 + rows <= region.bound;
}

bool native_opaque(const std::array<uint8_t, 4096>& tmem, const RE64::LoadTile& tile, uint32_t width, uint32_t height) {
    if (tile.line == 0 || width == 0 || height == 0 || width > 0x2000 || height > 0x2000 || width * height > 0x2000 ||
        !fits_tmem(tile, width, height)) {
        return false;
    }
    const TmemRegion region = region_of(tile);
    const uint32_t mask = region.bound - 1;
    for (uint32_t r = 0; r < height; r++) {
        for (uint32_t j = 0; j < width; j++) {
            const uint32_t a =
                (((j << region.shift) / 2 + tile.tmem * 8u + r * tile.line * 8u) ^ ((r & 1) != 0 ? 4u : 0u)) & mask;
            const uint8_t byte = tmem[a];
            const uint8_t next = tmem[(a + 1) & mask];
            const uint8_t nibble = (j & 1) != 0 ? byte & 0xF : byte >> 4;
            bool opaque = false;
            switch (tile.fmt << 4 | tile.siz) {
            case 0x02: opaque = (next & 1) != 0; break;                   // RGBA16
            case 0x03: opaque = tmem[((a + 1) & mask) | 0x800] == 0xFF; break; // RGBA32
            case 0x30: opaque = (nibble & 1) != 0; break;                 // IA4
            case 0x31: opaque = (byte & 0xF) == 0xF; break;               // IA8
            case 0x32: opaque = next == 0xFF; break;                      // IA16
            case 0x40: opaque = nibble == 0xF; break;                     // I4
            case 0x41: opaque = byte == 0xFF; break;                      // I8
            default: break;
            }
            if (!opaque) return false;
        }
    }
    return true;
}

} // namespace dwg::local_aot::texture_replay
