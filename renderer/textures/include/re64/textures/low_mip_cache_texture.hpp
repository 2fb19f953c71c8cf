#pragma once

// The smallest mip levels of one pack image, made from the pack's low-mip cache, shown while the full
// image streams in.

#include "re64/passes/texture.hpp"

#include <memory>

namespace RE64 {

struct LowMipCacheTexture {
    std::unique_ptr<Texture> texture;
    // Set by the upload thread when it first moves the texture to the shader-read layout.
    bool transitioned = false;
};

} // namespace RE64
