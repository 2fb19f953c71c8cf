#pragma once

// Textures by the hash of the TMEM bytes they come from, as the GPU texture manager would name them,
// for walks whose full sync prepares textured tiles with no device behind it: nothing is uploaded,
// the texture requests are only counted.

#include "re64/load_tile.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/texture_uploads.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace re64_test {

class HashingTextureUploads final : public RE64::TextureUploads {
public:
    uint64_t uploadTexture(RE64::DisplayListSink& state, const RE64::LoadTile& tile, RE64::TextureLookup*, uint64_t,
                           uint32_t, uint32_t, uint32_t) override {
        ++textureRequests;
        return XXH3_64bits_withSeed(state.rdp->tmem.data(), state.rdp->tmem.size(), tile.tmem);
    }
    uint64_t uploadTMEM(RE64::DisplayListSink& state, const RE64::LoadTile&, RE64::TextureLookup*, uint64_t,
                        uint32_t start, uint32_t size, uint32_t, uint32_t, uint32_t) override {
        const size_t first = std::min<size_t>(start, state.rdp->tmem.size());
        const size_t bytes = std::min<size_t>(size, state.rdp->tmem.size() - first);
        return XXH3_64bits(state.rdp->tmem.data() + first, bytes);
    }
    void uploadEmpty(RE64::DisplayListSink&, RE64::TextureLookup*, uint64_t, uint32_t, uint32_t, uint64_t) override {}
    void removeHashes(const std::vector<uint64_t>&) override {}

    // Textures of TMEM contents asked for since this was made.
    uint64_t textureRequests = 0;
};

} // namespace re64_test
