#include "re64/textures/texture_manager.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/frame/texture_lookup.hpp"
#include "re64/tmem_hasher.hpp"
#include "re64/textures/tmem_upload_queue.hpp"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// Keeps raw keys apart from the TMEM hash of the same bytes.
constexpr uint64_t RawKeySeed = 0x52415754'4D454D31ull;

uint16_t textureSide(uint32_t value, const char* what) {
    if (value > 0xFFFF) {
        throw std::invalid_argument(std::string("A texture ") + what + " of " + std::to_string(value) +
                                    " texels is larger than a tile can be");
    }
    return uint16_t(value);
}

template <typename Value>
void put(uint8_t*& out, Value value) {
    std::memcpy(out, &value, sizeof(value));
    out += sizeof(value);
}

} // namespace

uint64_t TextureManager::uploadTexture(DisplayListSink& state, const LoadTile& tile, TextureLookup* textureCache,
                                       uint64_t submission, uint32_t width, uint32_t height, uint32_t tlutMode) {
    const uint8_t* tmem = state.rdp->tmem.data();
    const uint64_t hash = TMEMHasher::hash(tmem, tile, textureSide(width, "width"), textureSide(height, "height"),
                                           tlutMode, TMEMHasher::CurrentVersion);
    if (uploadedHashes.count(hash) == 0) {
        queue(textureCache, hash, submission, tmem, width, height, tlutMode, tile, true);
    }
    return hash;
}

uint64_t TextureManager::uploadTMEM(DisplayListSink& state, const LoadTile& tile, TextureLookup* textureCache,
                                    uint64_t submission, uint32_t tmemStart, uint32_t tmemSize, uint32_t width,
                                    uint32_t height, uint32_t tlutMode) {
    if (tmemStart >= TMEMBytes || tmemSize == 0) {
        throw std::invalid_argument("A raw TMEM upload of [" + std::to_string(tmemStart) + ", " +
                                    std::to_string(uint64_t(tmemStart) + tmemSize) + ") reads no TMEM byte");
    }
    textureSide(width, "width");
    textureSide(height, "height");
    const uint8_t* tmem = state.rdp->tmem.data();
    const uint64_t hash = rawKey(tmem, tmemStart, tmemSize, tile, width, height, tlutMode);
    if (uploadedHashes.count(hash) == 0) {
        // Only the range's bytes, at their own addresses: the texture is what its key says.
        std::array<uint8_t, TMEMBytes> bytes{};
        const uint32_t end = std::min<uint64_t>(uint64_t(tmemStart) + tmemSize, TMEMBytes);
        std::memcpy(bytes.data() + tmemStart, tmem + tmemStart, end - tmemStart);
        queue(textureCache, hash, submission, bytes.data(), width, height, tlutMode, tile, false);
    }
    return hash;
}

void TextureManager::uploadEmpty(DisplayListSink&, TextureLookup* textureCache, uint64_t submission, uint32_t width,
                                 uint32_t height, uint64_t hash) {
    textureSide(width, "width");
    textureSide(height, "height");
    if (uploadedHashes.count(hash) == 0) {
        queue(textureCache, hash, submission, nullptr, width, height, 0, LoadTile{}, true);
    }
}

void TextureManager::removeHashes(const std::vector<uint64_t>& hashes) {
    for (uint64_t hash : hashes) {
        uploadedHashes.erase(hash);
    }
}

uint64_t TextureManager::rawKey(const uint8_t* tmem, uint32_t tmemStart, uint32_t tmemSize, const LoadTile& tile,
                                uint32_t width, uint32_t height, uint32_t tlutMode) {
    const uint32_t end = std::min<uint64_t>(uint64_t(tmemStart) + tmemSize, TMEMBytes);
    // The range's bytes, then the arguments field by field, so no padding byte takes part.
    std::array<uint8_t, TMEMBytes + 5 * 4 + 9 + 6 * 2> message;
    std::memcpy(message.data(), tmem + tmemStart, end - tmemStart);
    uint8_t* out = message.data() + (end - tmemStart);
    put(out, tmemStart);
    put(out, tmemSize);
    put(out, width);
    put(out, height);
    put(out, tlutMode);
    for (uint8_t field : {tile.fmt, tile.siz, tile.palette, tile.cms, tile.cmt, tile.masks, tile.maskt, tile.shifts,
                          tile.shiftt}) {
        put(out, field);
    }
    for (uint16_t field : {tile.line, tile.tmem, tile.uls, tile.ult, tile.lrs, tile.lrt}) {
        put(out, field);
    }
    return XXH3_64bits_withSeed(message.data(), size_t(out - message.data()), RawKeySeed);
}

void TextureManager::queue(TextureLookup* textureCache, uint64_t hash, uint64_t submission, const uint8_t* bytes,
                           uint32_t width, uint32_t height, uint32_t tlutMode, const LoadTile& tile, bool decode) {
    auto* uploads = dynamic_cast<TMEMUploadQueue*>(textureCache);
    if (uploads == nullptr) {
        throw std::logic_error("The texture manager uploads through a texture cache that takes TMEM uploads");
    }
    uploads->queueGPUUploadTMEM(hash, submission, bytes, bytes != nullptr ? int32_t(TMEMBytes) : 0, int32_t(width),
                                int32_t(height), tlutMode, tile, decode);
    uploadedHashes.insert(hash);
}

} // namespace RE64
