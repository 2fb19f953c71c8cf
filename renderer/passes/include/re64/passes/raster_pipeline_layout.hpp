#pragma once

// What every raster pipeline shares, ubershader and specialised alike: the push constants the raster
// shaders read as `gConstants`, the per-draw render indices they read as `instanceRenderIndices`,
// the vertex input layout, and the pipeline layout (push constants, then the common set, the two
// texture tables and the framebuffer set; see texture_tables.hpp). The raster shaders
// (renderer/shaders/src/Raster*.{vert,frag}) are compiled against exactly this.

#include "re64/gpu/sampler_library.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>

namespace RE64 {

namespace interop {

// Pushed for each raster draw.
struct RasterParams {
    uint32_t renderIndex = 0; // position in instanceRenderIndices
    uint32_t modernLightIndex = 0;
    uint32_t modernLightCount = 0;
    uint32_t modernFlags = 0;
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {0.0f, 0.0f};
    uint32_t homogeneousPosition = 0; // 1: clip-space positions of the RSP pass; 0: raw positions
    float rectU[2] = {0.0f, 0.0f};    // a rectangle's U at its left and right edge; zero otherwise
    uint32_t rectFlip = 0;            // 1: a flipped rectangle, whose rectU is at its top and bottom edge
};
static_assert(sizeof(RasterParams) == 48);

// One per raster draw, read at `renderIndex`.
struct RenderIndices {
    uint32_t instanceIndex = 0; // index into the per-draw arrays (RDP and render parameters)
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0; // first tile; RDP and GPU tiles share the index
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0; // RGBA32, red in the top byte; 0 for none
};
static_assert(sizeof(RenderIndices) == 20);

} // namespace interop

inline constexpr uint32_t RasterParamsSize = sizeof(interop::RasterParams);

// Slots 0 (positions, 16 bytes), 1 (texture coordinates, 8) and 2 (colours, 16), per vertex.
extern const rhi::RenderInputSlot RasterInputSlots[3];
// POSITION, TEXCOORD and COLOR at locations 0, 1 and 2, each at offset 0 of its slot.
extern const rhi::RenderInputElement RasterInputElements[3];

// The raster pipeline layout with texture tables of `textureTableCapacity` entries (the shader
// library's `textureTableCapacity`); pipelines built on it pass that count as the specialisation
// constant TextureTableLengthConstantId.
std::unique_ptr<rhi::RenderPipelineLayout> createRasterPipelineLayout(rhi::RenderDevice& device,
                                                                      const SamplerLibrary& samplers,
                                                                      uint32_t textureTableCapacity);

} // namespace RE64
