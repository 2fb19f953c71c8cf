#pragma once

// The texture cache's stand-in for the framebuffer operations: palettes the test places by hash,
// and a log of every lookup (hash, submission) in call order.

#include "re64/frame/texture_lookup.hpp"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace re64_test {

class TextureCacheDouble final : public RE64::TextureLookup {
public:
    bool useTexture(uint64_t hash, uint64_t submission, uint32_t& index) override {
        lookups.emplace_back(hash, submission);
        const auto found = indices.find(hash);
        if (found == indices.end()) {
            return false;
        }
        index = found->second;
        return true;
    }

    rhi::RenderTexture* getTexture(uint32_t index) override {
        return index < textures.size() ? textures[index] : nullptr;
    }

    void place(uint64_t hash, rhi::RenderTexture* texture) {
        indices[hash] = uint32_t(textures.size());
        textures.push_back(texture);
    }

    std::map<uint64_t, uint32_t> indices;
    std::vector<rhi::RenderTexture*> textures; // not owned
    std::vector<std::pair<uint64_t, uint64_t>> lookups;
};

} // namespace re64_test
