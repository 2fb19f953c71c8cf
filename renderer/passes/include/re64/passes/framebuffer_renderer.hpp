#pragma once

// Turns the draw calls of a workload's framebuffer pairs into GPU work. Per workload the caller
// runs resetFramebuffers, updateTextureCache, addFramebuffer once per pair (each prepares one
// framebuffer record and appends instance draw calls, render indices and at most one raster
// scene), createGPUTiles over all of the workload's tiles (and uploads them), endFramebuffers
// (uploads and descriptor sets), recordSetup (copies, the RSP and vertex passes, barriers) and
// recordFramebuffer per record, which records its scenes with submitRasterScene. Before the worker
// executes, waitForUploaders: the GPU copies read staging buffers the uploaders' threads fill.
// advanceFrame once per frame. The raster shaders sample textures through one frame-wide table whose
// descriptor indices are handed out here (getTextureIndex, getDestinationIndex), at most the shader
// library's table capacity per frame.
//
// Frame slots: descriptor sets and parameter buffers are kept per slot (0..11, the interpolation
// worker's number), so that frames recorded on different workers never rewrite each other's sets.
//
// One thread at a time uses a renderer object; nothing here locks. Failures are std::runtime_error
// with fixed texts and leave the frame's lists partly filled; calls out of order (a frame's sets or
// setup before its resetFramebuffers) are std::logic_error.

#include "re64/frame/buffer_pair.hpp"
#include "re64/frame/buffer_uploader.hpp"
#include "re64/hle/draw_call_tile.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"
#include "re64/hle/interop_draw.hpp"
#include "re64/common/math.hpp"
#include "re64/performance_draw_queries.hpp"
#include "re64/frame/preset_scene.hpp"
#include "re64/passes/raster_pipeline_layout.hpp"
#include "re64/frame/shader_description.hpp"
#include "re64/passes/state_gpu_objects.hpp"
#include "re64/passes/texture_cache_access.hpp"
#include "re64/gpu/texture_tables.hpp"

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace RE64 {

class RasterShaderCache;
class RenderTarget;
class RenderWorker;
class RSPProcessor;
class ShaderLibrary;
class VertexProcessor;
struct DrawBuffers;
struct OutputBuffers;
struct RenderFramebufferStorage;
struct Workload;

// Counters of one sampled frame's raster work, in the order the profiler names them.
struct RasterWorkStats {
    uint64_t rasterScenes = 0;
    uint64_t rasterDrawCalls = 0;
    uint64_t rasterVertices = 0;
    uint64_t specializedDrawCalls = 0;
    uint64_t specializedVertices = 0;
    uint64_t ubershaderDrawCalls = 0;
    uint64_t ubershaderVertices = 0;
    uint64_t indexedDrawCalls = 0;
    uint64_t rawTriangleDrawCalls = 0;
    uint64_t rectangleDrawCalls = 0;
    uint64_t rasterPipelineBinds = 0;
    uint64_t scissorBinds = 0;
    uint64_t depthTransitions = 0;
    uint64_t ditherExtraDrawCalls = 0;
    uint64_t ditherExtraVertices = 0;
    uint64_t fillRectClears = 0;
    uint64_t vertexTestDispatches = 0;

    bool operator==(const RasterWorkStats&) const = default;
};

// What createGPUTiles found, counted per tile.
struct TextureTileUsage {
    uint64_t nativeTextures = 0;
    uint64_t replacementTextures = 0;
    uint64_t tileCopies = 0;
    uint64_t missingReferences = 0;
};

// A texture of the cache waiting to be written into the frame's table.
struct CachedTextureBinding {
    enum Kind : uint8_t {
        SlotTexture = 0,   // the slot's texture, or its replacement when replacements are on
        NativeDecoded = 1, // the native texture's decoded texture
        NativeTMEM = 2,    // the native texture's raw-TMEM texture
    };

    uint32_t descriptorIndex = 0;
    uint32_t textureSlot = 0;
    uint8_t kind = SlotTexture;
};

// A render-target or tile-copy texture (and view, may be absent) at a descriptor index of the table.
struct DynamicTextureView {
    const rhi::RenderTexture* texture = nullptr;
    uint32_t descriptorIndex = 0;
    const rhi::RenderTextureView* view = nullptr;
};

// Push constants of the vertex-test compute pass. The tested vertex's native screen position maps
// to target pixels as position x resolutionScale + pixelOffset, the mapping its draws are drawn
// with (widening and origin included, the half-pixel offset not).
struct RSPVertexTestZConstants {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
    float pixelOffset[2] = {0.0f, 0.0f};
};
static_assert(sizeof(RSPVertexTestZConstants) == 32);

struct InstanceDrawCall {
    enum class Type : uint32_t {
        None = 0,
        IndexedTriangles = 2,
        RawTriangles = 3,
        Rectangle = 4,
        Clear = 5,
        VertexTestZ = 6,
    };

    static constexpr uint8_t FlagInsideVertexTest = 1u << 0;
    static constexpr uint8_t FlagPostBlendNoise = 1u << 1;
    static constexpr uint8_t FlagPostBlendNoiseNegative = 1u << 2;
    static constexpr uint8_t FlagUbershader = 1u << 3;

    struct Draw {
        ShaderDescription description;
        const rhi::RenderPipeline* pipeline = nullptr;
    };
    struct Clear {
        rhi::RenderRect rect;
        bool depth = false; // a depth clear to depthValue, else a colour clear to color
        rhi::RenderColor color;
        float depthValue = 0.0f;
    };

    Type type = Type::None;
    Draw draw;                         // IndexedTriangles, RawTriangles, Rectangle
    Clear clear;                       // Clear
    RSPVertexTestZConstants vertexTest; // VertexTestZ
    float2 transformScale{1.0f, 1.0f};
    float2 transformOffset{0.0f, 0.0f};
    float rectU[2] = {0.0f, 0.0f};
    bool rectFlip = false; // rectU runs down the rectangle, not across
    rhi::RenderRect scissor;
    uint32_t firstIndex = 0; // first index (indexed) or first vertex
    uint32_t triangleCount = 0;
    uint32_t modernLightIndex = 0;
    uint32_t modernLightCount = 0;
    PerformanceDrawProfile profile; // only with GPU instrumentation
    uint8_t flags = 0;

    bool isDrawing() const {
        return type == Type::IndexedTriangles || type == Type::RawTriangles || type == Type::Rectangle;
    }
};

// The draws of one pair, by position in the frame's instance draw calls, in draw order.
struct RasterScene {
    std::vector<uint32_t> instanceIndices;
};

// The framebuffer parameters the raster shaders read as `FbParams` (96 bytes written and bound).
struct FramebufferParams {
    float resolution[2] = {};
    float resolutionScale[2] = {};
    float horizontalMisalignment = 0.0f;
    uint32_t padding[3] = {};
    float sampleOffsets[8][2] = {};
};
static_assert(sizeof(FramebufferParams) == 96);

// Set 3 of the raster layout: the framebuffer parameters, the colour target and a depth texture.
class FramebufferDescriptorSet : public rhi::RenderDescriptorSetBase {
public:
    static constexpr uint32_t ParamsIndex = 0;
    static constexpr uint32_t ColorIndex = 1;
    static constexpr uint32_t DepthIndex = 2;

    explicit FramebufferDescriptorSet(rhi::RenderDevice& device);
};

// Set 0 of the vertex-test compute pass: screen positions, source face indices, output indices.
class RSPVertexTestZDescriptorSet : public rhi::RenderDescriptorSetBase {
public:
    uint32_t screenPos = 0;
    uint32_t srcFaceIndices = 0;
    uint32_t dstFaceIndices = 0;

    explicit RSPVertexTestZDescriptorSet(rhi::RenderDevice& device);
};

class FramebufferRenderer final : public StateFramebufferRenderer {
public:
    static constexpr uint32_t FrameSlotCount = 12;
    static constexpr uint32_t NoIndex = 0xFFFFFFFFu;
    static constexpr uint32_t FramebufferParamsBufferSize = 256;

    struct DrawParams {
        RenderWorker* worker = nullptr;
        RenderFramebufferStorage* fbStorage = nullptr;
        const Workload* workload = nullptr;
        uint32_t fbPairIndex = 0;
        uint32_t fbWidth = 0;
        uint32_t fbHeight = 0;
        uint32_t targetWidth = 0;
        uint32_t targetHeight = 0;
        RasterShaderCache* rasterShaderCache = nullptr;
        float2 resolutionScale{1.0f, 1.0f};
        float aspectRatioSource = 4.0f / 3.0f;
        float aspectRatioTarget = 4.0f / 3.0f;
        float extOriginPercentage = 1.0f; // the origin blend
        float horizontalMisalignment = 0.0f;
        PresetScene presetScene; // the renderer's own scene values; not read here
        uint8_t modernLightingVeto = 0;
        uint8_t modernLit = 0;
        uint64_t workloadSequence = 0; // not read here
        float displayFrameDuration = 0.0f; // not read here
        uint8_t ubershadersOnly = 0;
        uint8_t postBlendNoise = 0;
        uint8_t postBlendNoiseNegative = 0;
        uint32_t maxGameCall = 0xFFFFFFFFu; // the draw limit
    };

    // One per addFramebuffer call of a frame; the n-th call of a frame reuses the n-th record.
    struct Framebuffer {
        struct Slot {
            std::unique_ptr<rhi::RenderBuffer> paramsBuffer;
            std::unique_ptr<FramebufferDescriptorSet> setA; // depth target sampled (read-only depth)
            std::unique_ptr<FramebufferDescriptorSet> setB; // dummy depth (depth written)
        };

        std::array<Slot, FrameSlotCount> slots;
        rhi::RenderBuffer* paramsBuffer = nullptr;
        FramebufferDescriptorSet* setA = nullptr;
        FramebufferDescriptorSet* setB = nullptr;
        RenderFramebufferStorage* fbStorage = nullptr;
        std::vector<RasterScene> scenes;
        std::vector<std::pair<uint32_t, bool>> sceneIndices; // (scene, false: a raster scene)
        rhi::RenderViewport viewport;
        uint32_t targetWidth = 0;
        uint32_t targetHeight = 0;
    };

    // Descriptor sets of one frame slot; the texture tables and the vertex-test set are written by
    // the frame's recording. The caches say, per descriptor index, what the tables hold there, so
    // a steady scene rewrites no texture descriptor.
    struct FrameSlot {
        std::unique_ptr<FramebufferRendererDescriptorCommonSet> commonSet;
        std::unique_ptr<TextureTablePair> textureTables;
        std::unique_ptr<RSPVertexTestZDescriptorSet> vertexTestSet;
        bool replacementsEnabled = false; // what the tables were filled with
        std::vector<uint32_t> cachedSlots;    // texture slot, NoIndex for none
        std::vector<uint32_t> cachedVersions; // the slot's version when written
        std::vector<uint8_t> cachedKinds;     // CachedTextureBinding::Kind
    };

    // `shaderLibrary` (not owned) outlives the renderer; its table capacity bounds the descriptors
    // of one frame. The renderer's own uploader is made on the worker's device (without a worker,
    // at the first resetFramebuffers).
    FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    // As the frame state makes it: the flag and the graphics API are not kept.
    FramebufferRenderer(RenderWorker* worker, bool unused, uint32_t graphicsAPI, const ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer() override;
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    // Starts a frame on `frameSlot` (0..11, else std::invalid_argument): makes the slot's common set
    // on first use, empties the frame's lists, keeps the switches and the statistics (optional),
    // and makes the 4 x 4 dummy targets when missing. `viewUbershaders` (the "Ubershaders Visible"
    // switch) tints what the frame's ubershader draws; choosing the ubershader is each draw's own
    // (DrawParams::ubershadersOnly).
    void resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                           const rhi::RenderMultisampling& multisampling, uint32_t frameSlot, RasterWorkStats* stats);
    // Takes the texture cache's map for the frame and forgets every descriptor index handed out.
    void updateTextureCache(TextureCacheAccess& textureCache);
    // Drops the dummy targets; the next frame makes them with the new sample count.
    void updateMultisampling() override;
    // One frame more: the frame counter grows and the statistics are detached.
    void advanceFrame(bool unused) override;
    uint32_t frameCounter() const override { return frameCount; }
    void setFrameCounter(uint32_t value) noexcept override { frameCount = value; }
    // After a restore: the frame's lists and the framebuffer records with their target sets and
    // views go, so that nothing refers to a replaced render target.
    void resetFrameLists() noexcept override;

    void addFramebuffer(const DrawParams& params);

    // Submits the render indices and the frame parameters to the own uploader, then writes the
    // slot's descriptor sets (updateShaderViews, modern-lighting buffers bound only when used).
    void endFramebuffers(RenderWorker* worker, DrawBuffers& drawBuffers, OutputBuffers& outputBuffers, bool unused);
    // Sizes the slot's texture tables for the frame's descriptor indices (keeping them while large
    // enough), writes the texture descriptors whose cache entry changed and the dynamic views, and
    // writes the common set.
    void updateShaderDescriptorSet(RenderWorker* worker, DrawBuffers& drawBuffers, OutputBuffers& outputBuffers,
                                   bool bindModernLightingBuffers, bool modernLightingUsed);
    // updateShaderDescriptorSet, then updateRSPVertexTestZSet.
    void updateShaderViews(RenderWorker* worker, DrawBuffers& drawBuffers, OutputBuffers& outputBuffers,
                           bool bindModernLightingBuffers, bool modernLightingUsed);
    // Makes the slot's vertex-test set on first use and points it at the frame's buffers.
    void updateRSPVertexTestZSet(RenderWorker* worker, DrawBuffers& drawBuffers, OutputBuffers& outputBuffers);
    // Records what precedes the raster work: the dummies' first moves to their sampling layouts,
    // the copies of `uploaders` and of the own uploader, the RSP and vertex passes (each optional)
    // and the tile copies' move to the shader-read layout. The list is kept for waitForUploaders.
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, RSPProcessor* rspProcessor,
                     VertexProcessor* vertexProcessor, const OutputBuffers* outputBuffers, bool unused);
    // Records framebuffer record `framebufferIndex` (below the frame's count, else
    // std::out_of_range): its targets to their write layouts, then its scenes. `depthLayout`
    // (optional) receives the depth target's layout at the end.
    void recordFramebuffer(RenderWorker* worker, uint32_t framebufferIndex, PerformanceDrawQueryContext* queryContext,
                           rhi::RenderTextureLayout* depthLayout);
    // Waits until the own uploader and those of the last recordSetup have staged their batches;
    // before the worker executes the list that copies them.
    void waitForUploaders();

    // One GPU tile per draw-call tile (a count of 0 does nothing). Throws on a missing texture or
    // tile copy, counting it in `usage` (optional) first.
    void createGPUTiles(const DrawCallTile* callTiles, uint32_t callTileCount, interop::GPUTile* gpuTiles,
                        const FramebufferManager& fbManager, TextureCacheAccess& textureCache, uint64_t submissionId,
                        TextureTileUsage* usage);
    // The descriptor index of a texture view (view may be null), allocated on first use.
    uint32_t getTextureIndex(const rhi::RenderTexture* texture, const rhi::RenderTextureView* view);
    // The index of the target's resolved texture and view.
    uint32_t getTextureIndex(const RenderTarget* target);
    // The index of the copy's texture; a new index appends a shader-read barrier for it.
    uint32_t getTextureIndex(const FramebufferManager::TileCopy& tileCopy);
    // The next free descriptor index; throws past the table capacity.
    uint32_t getDestinationIndex();

    // Records a scene's draws into the worker's command list. `depthRead` is the caller's depth
    // state, carried from scene to scene.
    void submitRasterScene(RenderWorker* worker, const Framebuffer& fb, RenderFramebufferStorage* fbStorage,
                           const RasterScene& scene, bool& depthRead, PerformanceDrawQueryContext* queryContext);
    // Switches the depth target between written (false) and read-only (true) use; true when it
    // switched.
    bool submitDepthAccess(RenderWorker* worker, RenderFramebufferStorage* fbStorage, bool wantDepthRead,
                           bool& depthRead);
    // The operations of a framebuffer record that per-draw profiling brackets with queries.
    uint32_t countPerformanceDrawQueries(uint32_t framebufferIndex) const;

    // Table capacity: the library's, at most TextureTableMaxCapacity.
    uint32_t textureDescriptorCapacity() const { return descriptorCapacity; }
    uint32_t frameSlot() const { return currentSlot; }
    FrameSlot& frameSlotSets(uint32_t slot) { return slots.at(slot); }

    // The frame's lists.
    std::vector<InstanceDrawCall> instanceDrawCalls;
    std::vector<interop::RenderIndices> renderIndices;
    std::vector<std::unique_ptr<Framebuffer>> framebuffers; // the first framebufferCount are this frame's
    uint32_t framebufferCount = 0;
    bool modernLightingUsed = false;
    bool viewUbershaders = false;
    float ditherNoiseStrength = 1.0f;
    RasterWorkStats* rasterStats = nullptr;
    uint32_t frameCount = 0;

    // The frame's texture table.
    TextureMapSnapshot textureMap;
    std::vector<uint32_t> slotDescriptorIndices;                  // per texture slot
    std::vector<std::array<uint32_t, 2>> nativeDescriptorIndices; // per slot: decoded, raw TMEM
    std::vector<CachedTextureBinding> pendingBindings;
    std::vector<DynamicTextureView> dynamicViews;
    std::unordered_map<const rhi::RenderTexture*, std::vector<uint32_t>> dynamicViewsByTexture;
    std::vector<rhi::RenderTextureBarrier> tileCopyBarriers;
    uint32_t nextDescriptorIndex = 0;

    // The 4 x 4 targets that stand in for a missing colour target and for the depth while it is
    // written, and whether recordSetup already moved each to its sampling layout.
    std::unique_ptr<rhi::RenderTexture> dummyColorTexture;
    std::unique_ptr<rhi::RenderTextureView> dummyColorView;
    std::unique_ptr<rhi::RenderTexture> dummyDepthTexture;
    std::unique_ptr<rhi::RenderTextureView> dummyDepthView;
    bool dummyColorMoved = false;
    bool dummyDepthMoved = false;

    // What the frame-parameter buffer receives at endFramebuffers (the shaders' `FrParams`); the
    // resolution scale is the last addFramebuffer's.
    interop::FrameParams frameParams() const;
    float2 frameResolutionScale{1.0f, 1.0f};
    // GPU buffers of the render indices (20-byte elements) and the frame parameters (one element).
    BufferPair renderIndicesBuffer;
    BufferPair frameParamsBuffer;

private:
    struct VertexStreams {
        rhi::RenderVertexBufferView primary[3];
        rhi::RenderVertexBufferView secondary[3];
        rhi::RenderIndexBufferView primaryIndices;
        rhi::RenderIndexBufferView testIndices;
        rhi::RenderBuffer* testIndexBuffer = nullptr;
    };

    Framebuffer& prepareFramebuffer(const DrawParams& params, const FramebufferParams& fbParams);
    // Points the vertex streams at the workload's output and raster buffers.
    void bindVertexStreams(const Workload& workload);
    uint32_t slotDescriptorIndex(uint32_t slot);
    uint32_t nativeDescriptorIndex(uint32_t slot, bool tmem);
    void bindSceneState(RenderWorker* worker, const Framebuffer& fb, bool depthRead);
    // What submitRasterScene carries from draw to draw: where it records, the bindings made and the
    // last state set.
    struct SceneSubmission {
        RenderWorker* worker;
        const Framebuffer& fb;
        RenderFramebufferStorage* fbStorage;
        bool& depthRead;
        PerformanceDrawQueryContext* queryContext;
        rhi::RenderCommandList& list;
        bool hasColor;
        const RenderTarget& sampleSource;
        bool bound = false;
        std::optional<InstanceDrawCall::Type> lastType;
        std::optional<bool> lastTestIndices;
        bool scissorSet = false;
        rhi::RenderRect lastScissor;
        const rhi::RenderPipeline* lastPipeline = nullptr;
    };
    void bindSceneOnce(SceneSubmission& s);
    void switchSceneDepth(SceneSubmission& s, bool wanted);
    void submitClear(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance);
    // The vertex test's dispatch; the draws after it bind everything anew.
    void submitVertexTest(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance);
    // The vertex (and index) streams of a draw's type when they change; false for an instance that
    // draws nothing.
    bool bindDrawStreams(SceneSubmission& s, const InstanceDrawCall& instance);
    // The draw's depth access, scissor and pipeline, each set when it changes.
    void setDrawState(SceneSubmission& s, const InstanceDrawCall& instance);
    void submitDraw(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance);
    // The post-blend dither noise drawn over a rectangle.
    void submitNoisePasses(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance);

    RenderWorker* worker = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    uint32_t descriptorCapacity = 0;
    std::array<FrameSlot, FrameSlotCount> slots;
    uint32_t currentSlot = 0;
    // From the last addFramebuffer, for submitRasterScene.
    const rhi::RenderPipelineLayout* rasterLayout = nullptr;
    const rhi::RenderPipeline* noiseAddPipeline = nullptr;
    const rhi::RenderPipeline* noiseSubPipeline = nullptr;
    const rhi::RenderPipeline* noiseSubNegativePipeline = nullptr;
    bool gpuInstrumentation = false;
    VertexStreams streams;
    // The entries of the texture tables that no texture of the frame holds; initialised by the
    // first recordSetup after they are made.
    std::unique_ptr<TextureTableDummies> tableDummies;
    bool tableDummiesInitialised = false;
    // The own uploader (declared after the pairs it uploads into, so that it goes first) and the
    // uploaders of the last recordSetup (not owned).
    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUploader*> setupUploaders;
    std::vector<BufferUploader::Upload> uploads;
    interop::FrameParams uploadedFrameParams; // the source of the last frame-parameter upload
};

} // namespace RE64
