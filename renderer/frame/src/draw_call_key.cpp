#include "re64/frame/draw_call_key.hpp"

#include "re64/hle/draw_data.hpp"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace RE64 {

namespace {

template <typename T> uint8_t* putLittleEndian(uint8_t* out, T value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof value);
    } else {
        for (size_t i = 0; i < sizeof(T); ++i) {
            out[i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    return out + sizeof(T);
}

} // namespace

DrawCallKey DrawCallKey::fromDrawCall(const DrawCall& call, const DrawData& drawData) {
    DrawCallKey key;
    // The call holds the command's first word in H.
    key.combineL = call.colorCombiner.H;
    key.combineH = call.colorCombiner.L;
    key.otherModeL = call.otherMode.L;
    key.otherModeH = call.otherMode.H;
    key.geometryMode = call.geometryMode;
    const size_t listed = drawData.callTiles.size();
    const size_t first = std::min<size_t>(call.tileIndex, listed);
    const size_t count = std::min<size_t>({call.tileCount, listed - first, HashSlots});
    for (size_t i = 0; i < count; ++i) {
        const DrawCallTile& tile = drawData.callTiles[first + i];
        // A tile copy's field holds the copy's id, which is never a texture hash.
        if (!tile.fromFramebuffer) {
            key.tmemHashes[i] = tile.textureHash;
        }
    }
    return key;
}

DrawCallKey::Image DrawCallKey::image() const {
    Image bytes{};
    uint8_t* out = bytes.data();
    for (uint64_t hash : tmemHashes) {
        out = putLittleEndian(out, hash);
    }
    for (uint32_t word : {combineL, combineH, otherModeL, otherModeH, geometryMode}) {
        out = putLittleEndian(out, word);
    }
    return bytes; // the last four bytes stay 0
}

uint64_t DrawCallKey::hash() const {
    const Image bytes = image();
    return XXH3_64bits(bytes.data(), bytes.size());
}

} // namespace RE64
