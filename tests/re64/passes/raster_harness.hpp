#pragma once

// A draw harness for the raster shaders: hand-built per-draw records (render indices, RDP and
// render parameters, two tiles over one texture of every row's texels) drawn one draw per pixel of a row
// target on the raster pipeline layout, with the ubershader's modules or with modules specialised
// for each draw's description, and read back as 8-bit RGBA.

#include "gpu_context.hpp"

#include "re64/hle/interop_draw.hpp"
#include "re64/passes/raster_pipeline_layout.hpp"
#include "test_support/images.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace raster_test {

struct Row {
    RE64::interop::RenderParams params;
    RE64::interop::RDPParams rdp;
    std::array<float, 4> shade{};
    // The colour of vertices 1 and 2 when it differs from vertex 0's. The pixel sits where the
    // smooth colour is 0.5 x vertex 0 + 0.25 x vertex 1 + 0.25 x vertex 2.
    std::optional<std::array<float, 4>> otherVerticesShade;
    std::array<uint8_t, 4> texel0{};
    std::array<uint8_t, 4> texel1{};
    uint32_t tileCount = 2;
    uint32_t highlight = 0;
    float z = 0.5f; // raw depth of the three vertices
    float w = 1.0f;
    // Texels after texel0 on the first tile's row (at u = 1, 2, ...).
    std::vector<std::array<uint8_t, 4>> texel0Run;
    // Vertices and transform of their own instead of one raw triangle over the row's viewport.
    struct Geometry {
        std::array<std::array<float, 4>, 3> positions{};
        std::array<std::array<float, 2>, 3> uvs{};
        RE64::interop::RasterParams push; // all but renderIndex
    };
    std::optional<Geometry> geometry;
    // Texture index of the first tile; by default 0, the texture of every row's texels.
    uint32_t texture0Index = UINT32_MAX;
    // The texture coordinate of every vertex, when there is no geometry of its own.
    std::array<float, 2> uv{};
    // Tile records of their own instead of the two over the row's texels.
    struct Tile {
        RE64::interop::RDPTile rdp;
        RE64::interop::GPUTile gpu;
    };
    std::optional<std::array<Tile, 2>> tiles;
};

// A texture of the frame's table beside the row texels, RGBA8, row by row; with mip levels, each
// further level (half the size of the one before, at least 1) follows the one before.
struct TableTexture {
    uint32_t width = 1;
    uint32_t height = 1;
    std::vector<std::array<uint8_t, 4>> texels;
    uint32_t mipLevels = 1;
};

// SpecialisedWritingDepth: specialised, always through the form that writes the fragment depth
// (which only the primitive depth source needs), for measuring what early depth tests save.
enum class Modules { Dynamic, Specialised, SpecialisedWritingDepth };

struct Frame {
    std::array<float, 4> memory{};  // the colour target before the draws
    float backgroundDepth = 0.5f;   // the depth target before the draws
    bool depthReadOnly = false;     // decal draws: depth attached read-only and sampled
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    uint32_t rowWidth = 1;  // pixels of each row's viewport
    uint32_t rowHeight = 1; // rows below the first are drawn but not read back
    float ditherNoiseStrength = 1.0f;
    // Draws every row with this pixel stage instead (a post-blend noise pass: blended one x source
    // plus one x target, or subtracted from the target; alpha kept).
    const uint8_t* postBlendPixel = nullptr;
    uint64_t postBlendPixelSize = 0;
    bool postBlendSubtracts = false;
    // Textures at table indices 1, 2, ...
    std::vector<TableTexture> textures;
    // Raw TMEM (R8_UINT, one texel a byte) at the table indices after `textures`.
    std::vector<std::vector<uint8_t>> tmemTextures;
    // The frame parameters' target pixels per console pixel.
    std::array<float, 2> resolutionScale{1.0f, 1.0f};
    // Modern lighting: world positions and normals by vertex index (rows have three vertices
    // each, row r's from 3r), and the light records (posDir, col, colc, kc, kl, kq).
    std::vector<std::array<float, 4>> worldPositions;
    std::vector<std::array<float, 4>> worldNormals;
    std::vector<std::array<float, 12>> lights;
};

class RasterHarness {
public:
    // `samples` 1 or 4 (the 4-sample record without custom locations); `flat` takes the flat
    // specialised modules.
    RasterHarness(re64_test::GpuContext& gpu, uint32_t samples, bool flat = false);
    ~RasterHarness();

    dwg::test::Image draw(const std::vector<Row>& rows, Modules modules, const Frame& frame);
    // Draws row r with pipelines[r], made elsewhere on a layout of the same shape.
    dwg::test::Image drawWith(const std::vector<Row>& rows, const std::vector<const rhi::RenderPipeline*>& pipelines,
                              const Frame& frame);
    // Records the rows' draws `repeats` times in one list and returns the seconds from submission
    // to completion of that list (its texel upload and clears included); creating pipelines and
    // resources is not timed.
    double timeDraws(const std::vector<Row>& rows, Modules modules, const Frame& frame, uint32_t repeats);

    uint32_t capacity() const { return tableCapacity; }
    // Pipelines created so far (one per distinct state for the dynamic modules, one per row for
    // the specialised ones).
    size_t pipelinesCreated = 0;

private:
    struct State;
    dwg::test::Image render(const std::vector<Row>& rows, Modules modules, const Frame& frame, uint32_t repeats,
                            double* seconds);
    rhi::RenderPipeline* dynamicPipeline(bool zCmp, bool zUpd, bool cvgAdd);
    std::unique_ptr<rhi::RenderPipeline> postBlendPipeline(const Frame& frame);
    std::unique_ptr<rhi::RenderPipeline> specialisedPipeline(const RE64::interop::RenderParams& params,
                                                             bool writingDepth);
    std::unique_ptr<rhi::RenderPipeline> createPipeline(const rhi::RenderShader& vertex, const rhi::RenderShader& pixel,
                                                        bool alphaBlend, bool zCmp, bool zUpd, bool cvgAdd);

    re64_test::GpuContext& gpu;
    uint32_t samples;
    bool flat;
    uint32_t tableCapacity;
    std::unique_ptr<State> state;
    const std::vector<const rhi::RenderPipeline*>* givenPipelines = nullptr; // during drawWith only
    std::map<std::tuple<bool, bool, bool>, std::unique_ptr<rhi::RenderPipeline>> dynamicPipelines;
};

} // namespace raster_test
