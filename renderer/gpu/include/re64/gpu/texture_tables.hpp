#pragma once

// The raster shaders' texture tables. Draws sample textures by index through two tables that share
// one index space: set 1 holds `gTextures` (2D colour textures) and set 2 `gTMEM` (1D R8_UINT
// copies of raw TMEM). A shader array holds one kind of image, so each index keeps its texture in
// the table of its kind and a dummy of the other kind in the other table.
//
// Capacity. Each table has C entries, C being what the raster layout's sets 0 and 3 leave of the
// device's per-stage descriptor limits, shared by the two tables, and at most 8192. With
// descriptor indexing a table set is one boundless range of C entries allocated as large as the
// frame needs; without it every table set has all C entries from the start, the unused ones
// holding dummies. The shaders take C as the specialisation constant TextureTableLengthConstantId
// (see renderer/shaders/include/texture_tables.glsl).
//
// Layout shape of the raster pipelines: set 0 the common set (framebuffer_renderer_descriptor_common_set.hpp),
// set 1 and set 2 the tables, set 3 the framebuffer set (a constant buffer at binding 0, textures
// at bindings 1 and 2).

#include "re64/gpu/sampler_library.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <cstdint>
#include <memory>

namespace RE64 {

inline constexpr uint32_t TextureTableMaxCapacity = 8192;
inline constexpr uint32_t TextureTableLengthConstantId = 6;

enum class TextureTableKind : uint32_t {
    Color, // set 1, gTextures: 2D textures read as float colour
    TMEM,  // set 2, gTMEM: 1D R8_UINT textures of raw TMEM bytes
};

// Set 3 of the raster layout.
void describeFramebufferSet(rhi::RenderDescriptorSetBuilder& builder);

// One table set's range: C texture entries at binding 0. With descriptor indexing the range is
// boundless and `allocatedSize` entries (1..C) are allocated; without it all C are.
void describeTextureTable(rhi::RenderDescriptorSetBuilder& builder, uint32_t capacity, bool descriptorIndexing,
                          uint32_t allocatedSize);

// C for a device: half of the smallest room that the common set (with the device's ray-tracing
// flag) and the framebuffer set leave in the sampled-image and resource limits, at most 8192.
// Throws std::runtime_error when not even one entry per table fits.
uint32_t textureTableCapacity(const rhi::RenderDeviceCapabilities& capabilities, const SamplerLibrary& samplers);

// A layout of the raster shape: the push-constant range (none when size is 0) and sets 0 to 3 with
// tables of `capacity` entries.
std::unique_ptr<rhi::RenderPipelineLayout> createRasterShapeLayout(rhi::RenderDevice& device,
                                                                   const SamplerLibrary& samplers, uint32_t capacity,
                                                                   const rhi::RenderPushConstantRange& pushConstants);

// Set 1 or set 2 of one frame slot.
class FramebufferRendererDescriptorTextureSet : public rhi::RenderDescriptorSetBase {
public:
    uint32_t capacity = 0;      // C
    uint32_t allocatedSize = 0; // entries that may be written: C without descriptor indexing

    FramebufferRendererDescriptorTextureSet(rhi::RenderDevice& device, uint32_t capacity, uint32_t allocatedSize);
};

// What fills an entry whose texture is of the other kind: a 1 x 1 R8G8B8A8_UNORM 2D texture and
// a 4096-texel R8_UINT 1D texture, both zero once initialised. The shaders read raw TMEM at any
// address 0..4095 without a size query (a size query on a run-time-indexed entry is not reliable
// on every driver), so every texture of the TMEM kind must hold the whole 4096 bytes.
class TextureTableDummies {
public:
    std::unique_ptr<rhi::RenderTexture> color;
    std::unique_ptr<rhi::RenderTexture> tmem;
    std::unique_ptr<rhi::RenderBuffer> zeros; // the source of their contents

    explicit TextureTableDummies(rhi::RenderDevice& device);
    // Fills both with zeros and leaves them in the shader-read layout; record once, before a set
    // that holds them is used.
    void recordInitialisation(rhi::RenderCommandList& commandList) const;
    const rhi::RenderTexture* dummyOf(TextureTableKind kind) const;
};

// The pair of table sets of one frame slot, kept in step: every index holds one real texture and
// one dummy.
class TextureTablePair {
public:
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> color; // set 1
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> tmem;  // set 2

    // Both sets with `allocatedSize` entries (C without descriptor indexing), every entry a dummy.
    TextureTablePair(rhi::RenderDevice& device, uint32_t capacity, uint32_t allocatedSize,
                     const TextureTableDummies& dummies);

    // Puts `texture` (in the shader-read layout, `view` or its own view) at `index` of its kind's
    // table and the other kind's dummy at `index` of the other table. Throws std::out_of_range past
    // the allocated entries.
    void setTexture(uint32_t index, TextureTableKind kind, const rhi::RenderTexture* texture,
                    const rhi::RenderTextureView* view, const TextureTableDummies& dummies);

private:
    void setDummies(uint32_t first, uint32_t end, const TextureTableDummies& dummies);
};

} // namespace RE64
