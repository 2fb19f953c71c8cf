#pragma once

// Records that command lists take: barriers, vertex and index buffer views, copy locations and
// boxes. Like the rest of the vocabulary they hold no Vulkan types.

#include "rhi/render_types.hpp"

#include <cstdint>

namespace rhi {

class RenderBuffer;
class RenderTexture;

namespace RenderBufferAccess {
inline constexpr uint32_t READ = 1;
inline constexpr uint32_t WRITE = 2;
} // namespace RenderBufferAccess

struct RenderBufferBarrier {
    RenderBuffer* buffer = nullptr;
    uint32_t access = 0; // RenderBufferAccess; Vulkan barriers cover reads and writes alike
};

struct RenderTextureBarrier {
    RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN; // the layout after the barrier
};

struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0; // bytes
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0; // bytes
    RenderFormat format = RenderFormat::UNKNOWN; // R32_UINT, R16_UINT or R8_UINT
};

enum class RenderTextureCopyType : uint32_t {
    UNKNOWN = 0,
    SUBRESOURCE,      // a mip and layer of the texture
    PLACED_FOOTPRINT, // an image laid out in the buffer
};

// Either a subresource of `texture` or an image laid out in `buffer`, as `type` says.
struct RenderTextureCopyLocation {
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    struct Subresource {
        uint32_t mipLevel = 0;
        uint32_t arrayIndex = 0;
    } subresource;
    struct PlacedFootprint {
        RenderFormat format = RenderFormat::UNKNOWN;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t depth = 0;
        uint32_t rowWidth = 0; // texels
        uint64_t offset = 0;   // bytes into the buffer
    } placedFootprint;

    static RenderTextureCopyLocation Subresource(const RenderTexture* texture, uint32_t mipLevel = 0,
                                                 uint32_t arrayIndex = 0) {
        RenderTextureCopyLocation location;
        location.texture = texture;
        location.type = RenderTextureCopyType::SUBRESOURCE;
        location.subresource = {mipLevel, arrayIndex};
        return location;
    }

    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                                     uint32_t height, uint32_t depth, uint32_t rowWidth,
                                                     uint64_t offset = 0) {
        RenderTextureCopyLocation location;
        location.buffer = buffer;
        location.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        location.placedFootprint = {format, width, height, depth, rowWidth, offset};
        return location;
    }
};

// From the first corner up to, not including, the second.
struct RenderBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t front = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t back = 0;
};

// Vulkan always resolves by averaging; the mode is carried for other backends.
enum class RenderResolveMode : uint32_t {
    UNKNOWN = 0,
    MIN,
    AVERAGE,
    MAX,
};

} // namespace rhi
