#pragma once

// The texture cache as the framebuffer operations use it: a palette uploaded by the full sync is
// found by its hash, marked used by a submission, and its GPU texture is bound as the palette of a
// reinterpretation. The cache proper implements this interface; until it exists, tests stand a
// double in for it.

#include "rhi/render_interface.hpp"

#include <cstdint>

namespace RE64 {

class TextureLookup {
public:
    virtual ~TextureLookup() = default;
    // Finds the cached texture of `hash`, marks it used by `submission` and gives its index; false
    // when the cache does not hold it.
    virtual bool useTexture(uint64_t hash, uint64_t submission, uint32_t& index) = 0;
    // The GPU texture at an index useTexture gave; null when there is none.
    virtual rhi::RenderTexture* getTexture(uint32_t index) = 0;
    // useTexture and getTexture in one step: the GPU texture of `hash`, marked used by `submission`;
    // null when the cache does not hold it. A cache that other threads change overrides it, so that
    // the slot cannot be evicted and given to another hash between the two.
    virtual rhi::RenderTexture* useTextureResource(uint64_t hash, uint64_t submission) {
        uint32_t index = 0;
        return useTexture(hash, submission, index) ? getTexture(index) : nullptr;
    }
};

} // namespace RE64
