#pragma once

// The GPU image of one console framebuffer at output resolution: its colour or depth texture, a
// single-sample "resolved" copy when the target is multisampled, a "dummy" colour texture that
// pairs with a depth texture in a framebuffer, and a downsampled copy for presentation. The passes
// here clear, resolve, downsample, convert between colour and depth targets of one address, and
// draw the pixels the CPU wrote (framebuffer changes) at the target's scale.
//
// Resource contract: every texture is 2D with one mip and one layer. `texture` and the dummy carry
// the target's `multisampling`; the resolved and downsampled textures have one sample. Views,
// framebuffers and descriptor sets are made on first use and kept until the textures are
// recreated; a recreation bumps `textureRevision`, and every framebuffer cached elsewhere over the
// target must then be dropped. Targets only grow.
//
// Every recording operation records into the given worker's command list, with its own barriers;
// nothing is submitted. A target has no lock: one thread uses it at a time.

#include "re64/gpu/framebuffer.hpp"

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace RE64 {

class RenderWorker;
class ShaderLibrary;
struct FramebufferChange;

// A target's texture read by the raster resolve: one sampled texture at binding 1.
struct TextureCopyDescriptorSet : rhi::RenderDescriptorSetBase {
    uint32_t gInput = 0;

    explicit TextureCopyDescriptorSet(rhi::RenderDevice* device = nullptr);
};

// The downsample pass's input (binding 1, sampled) and output (binding 2, read-write).
struct BoxFilterDescriptorSet : rhi::RenderDescriptorSetBase {
    uint32_t gInput = 0;
    uint32_t gOutput = 0;

    explicit BoxFilterDescriptorSet(rhi::RenderDevice* device = nullptr);
};

class RenderTarget {
public:
    // The largest width or height the sizing rules produce.
    static constexpr uint32_t MaxDimension = 16384;

    std::unique_ptr<rhi::RenderTexture> texture;
    std::unique_ptr<rhi::RenderTexture> resolvedTexture; // only with 2 or more samples
    std::unique_ptr<rhi::RenderTextureView> textureView;
    std::unique_ptr<rhi::RenderTextureView> resolvedTextureView;
    std::unique_ptr<rhi::RenderTexture> downsampledTexture;
    uint32_t downsampledTextureMultiplier = 0; // 0: no downsampled texture
    std::unique_ptr<rhi::RenderTexture> dummyTexture;
    std::unique_ptr<rhi::RenderFramebuffer> textureFramebuffer; // colour: texture; depth: dummy + texture
    std::unique_ptr<rhi::RenderFramebuffer> resolveFramebuffer;
    rhi::RenderMultisampling multisampling;
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    std::unique_ptr<TextureCopyDescriptorSet> copySourceSet;
    // Made and filled by the framebuffer manager; released with the textures here.
    std::unique_ptr<rhi::RenderDescriptorSetBase> tileCopySet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveSourceSet;
    std::unique_ptr<BoxFilterDescriptorSet> downsampleSet;
    // Made and filled by the native target; released with the textures here.
    std::unique_ptr<rhi::RenderDescriptorSetBase> nativeCopySet;
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t textureRevision = 0;
    Framebuffer::Type type = Framebuffer::Type::None;
    // Written by the frame renderer and the present thread before they draw or present.
    glm::vec2 resolutionScale{1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    uint32_t misalignX = 0;
    uint32_t invMisalignX = 0;
    bool resolvedTextureDirty = false;
    bool usesHDR = false;
    // Workers that recorded passes over this target's textures since they last waited for them:
    // the render thread's and the present thread's workers submit to different logical queues, so
    // freeing textures waits for every one of them, not only the caller's. Workers outlive the
    // targets they record into.
    std::vector<RenderWorker*> recordingWorkers;

    // Empty: no GPU object exists yet. A type of Depth makes a depth target, any other a colour one.
    RenderTarget(uint32_t address, Framebuffer::Type type, const rhi::RenderMultisampling& multisampling,
                 bool usesHDR);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    bool isEmpty() const { return texture == nullptr; }
    bool usesResolve() const { return resolvedTexture != nullptr; }
    bool isDepth() const { return type == Framebuffer::Type::Depth; }
    // The single-sample image a reader samples: the resolved texture when there is one.
    rhi::RenderTexture* getResolvedTexture() const;
    rhi::RenderTextureView* getResolvedTextureView() const;
    void markForResolve() { resolvedTextureDirty = true; }

    static rhi::RenderFormat colorBufferFormat(bool usesHDR);
    static rhi::RenderFormat depthBufferFormat();
    // The scaled size of a native image: each side lround(native x scale) clamped to 1..MaxDimension,
    // and how far half of the extra width of a wider horizontal scale falls short of a whole
    // multiple of the vertical scale.
    static void computeScaledSize(uint32_t nativeWidth, uint32_t nativeHeight, glm::vec2 resolutionScale,
                                  uint32_t& scaledWidth, uint32_t& scaledHeight, uint32_t& misalignX);
    // The horizontal scale that makes the scaled width even (2..MaxDimension); Y is kept.
    static glm::vec2 computeFixedResolutionScale(uint32_t nativeWidth, glm::vec2 resolutionScale);

    // (Re)create the texture at exactly this size, dropping every dependent object first.
    void setupColor(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker* worker, uint32_t width, uint32_t height);
    // Grows to at least this size; true when the textures were recreated. Waits for the logical
    // queues of the caller and of every worker that recorded over the target before the old
    // textures go.
    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDummy(RenderWorker* worker);
    void setupColorFramebuffer(RenderWorker* worker);
    void setupResolveFramebuffer(RenderWorker* worker);
    void setupDepthFramebuffer(RenderWorker* worker);
    void releaseTextures();

    void clearColorTarget(RenderWorker* worker);
    void clearDepthTarget(RenderWorker* worker);
    // Resolves a multisampled colour target written since its last resolve; nothing otherwise.
    void resolveTarget(RenderWorker* worker, const ShaderLibrary& shaderLibrary);
    void recordRasterResolve(RenderWorker* worker, rhi::RenderDescriptorSetBase& sourceSet, uint32_t x, uint32_t y,
                             uint32_t width, uint32_t height, const ShaderLibrary& shaderLibrary);
    // Resolves, then box-filters the single-sample image by `downsampleMultiplier` into
    // `downsampledTexture`.
    void downsampleTarget(RenderWorker* worker, const ShaderLibrary& shaderLibrary);
    // This single-sample colour target takes the resolve of a multisampled colour `source`.
    void resolveFromTarget(RenderWorker* worker, RenderTarget& source, const ShaderLibrary& shaderLibrary);
    // Fills a rectangle of this target from a target of the other kind (depth read as colour or
    // colour read as depth). Two targets of one kind throw std::invalid_argument; nothing is
    // recorded then.
    void copyFromTarget(RenderWorker* worker, RenderTarget& source, uint32_t x, uint32_t y, uint32_t width,
                        uint32_t height, const ShaderLibrary& shaderLibrary);
    // Draws the rows of `change` (native width x height, first row `rowStart`) at this target's
    // scale. Throws std::runtime_error for a target format or sample count no change pipeline
    // fits; nothing is recorded then.
    void copyFromChanges(RenderWorker* worker, FramebufferChange& change, uint32_t width, uint32_t height,
                         uint32_t rowStart, const ShaderLibrary& shaderLibrary);

    // Notes that `worker` records a pass over the textures.
    void noteRecordingWorker(RenderWorker* worker);
    // Waits for the pending submissions of the caller's queue and of every noted worker's queue.
    void waitForRecordingWorkers(RenderWorker* worker);

    // A 2D texture of one mip and layer, as every texture of a target is made.
    static std::unique_ptr<rhi::RenderTexture> createTargetTexture(rhi::RenderDevice& device, uint32_t width,
                                                                   uint32_t height, rhi::RenderFormat format,
                                                                   const rhi::RenderMultisampling& multisampling,
                                                                   rhi::RenderTextureFlags flags, bool dedicated);

private:
    void setupTexture(RenderWorker* worker, uint32_t width, uint32_t height, bool depth);
    // Makes the target's framebuffer if missing and queues the barriers that make it writable
    // (the depth texture and its dummy, or the colour texture) into `framebufferBarriers`.
    void prepareDestination(RenderWorker* worker, bool depth);
};

} // namespace RE64
