#include "re64/frame/reinterpret_tile_key.hpp"

namespace RE64 {

size_t ReinterpretTileKeyHash::operator()(const ReinterpretTileKey& key) const {
    // 64-bit FNV-1a over every member.
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            h ^= (value >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    };
    mix(key.hash);
    mix(key.tlutHash);
    mix(key.formats);
    mix(uint64_t(key.ulScale[0]) | uint64_t(key.ulScale[1]) << 1);
    mix(uint64_t(key.texelShift[0]) | uint64_t(key.texelShift[1]) << 32);
    mix(uint64_t(key.texelMask[0]) | uint64_t(key.texelMask[1]) << 32);
    mix(key.tlutMode);
    return size_t(h);
}

} // namespace RE64
