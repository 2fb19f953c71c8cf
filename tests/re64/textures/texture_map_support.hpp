#pragma once

// Shared by the texture map tests: texture records without GPU objects, and the replacement map's
// byte counters recomputed from its entries.

#include "re64/textures/replacement_map.hpp"
#include "re64/passes/texture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace texture_map_test {

inline RE64::Texture* newTexture(uint32_t width, uint32_t height, uint32_t mipmaps = 1, uint64_t memorySize = 0) {
    auto* texture = new RE64::Texture;
    texture->width = width;
    texture->height = height;
    texture->mipmaps = mipmaps;
    texture->memorySize = memorySize;
    return texture;
}

// cachedBytes = pooled + resident, usedBytes = referenced pooled + resident, each texture once, and
// the unused list holds exactly the pooled textures without references.
inline void expectCountersMatchEntries(const RE64::ReplacementMap& map) {
    uint64_t cached = 0;
    uint64_t used = 0;
    std::set<const RE64::Texture*> seen;
    std::set<const RE64::Texture*> unused;
    for (const auto& [key, entry] : map.loadedTextures) {
        EXPECT_TRUE(seen.insert(entry.texture).second) << "a texture held by two entries";
        cached += entry.texture->memorySize;
        const bool pooled = map.entryByTexture.count(entry.texture) != 0;
        if (!pooled || entry.references > 0) {
            used += entry.texture->memorySize;
        }
        if (pooled && entry.references == 0) {
            unused.insert(entry.texture);
        }
    }
    EXPECT_EQ(map.cachedBytes, cached);
    EXPECT_EQ(map.usedBytes, used);
    EXPECT_EQ(map.unusedTextures.size(), unused.size());
    EXPECT_EQ(std::set<const RE64::Texture*>(map.unusedTextures.begin(), map.unusedTextures.end()), unused);
}

} // namespace texture_map_test
