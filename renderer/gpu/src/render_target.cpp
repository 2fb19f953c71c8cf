#include "re64/gpu/render_target.hpp"

#include "re64/gpu/render_worker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace RE64 {

namespace {

std::unique_ptr<rhi::RenderFramebuffer> createFramebufferOver(rhi::RenderDevice& device, const rhi::RenderTexture* color,
                                                             const rhi::RenderTexture* depth) {
    const rhi::RenderTexture* colors[] = {color};
    rhi::RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    desc.depthAttachment = depth;
    desc.depthAttachmentReadOnly = false;
    return device.createFramebuffer(desc);
}

std::unique_ptr<rhi::RenderTextureView> createView(const rhi::RenderTexture& texture, rhi::RenderFormat format) {
    rhi::RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
    desc.mipLevels = ~0u;
    desc.arraySize = ~0u;
    return texture.createTextureView(desc);
}

// lround of a single-precision product, clamped to the sizes a target may have.
uint32_t scaledDimension(uint32_t native, float scale) {
    const long rounded = std::lround(float(native) * scale);
    return uint32_t(std::clamp<long>(rounded, 1, RenderTarget::MaxDimension));
}

} // namespace

TextureCopyDescriptorSet::TextureCopyDescriptorSet(rhi::RenderDevice* device) {
    builder.begin();
    gInput = builder.addTexture(1);
    builder.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

BoxFilterDescriptorSet::BoxFilterDescriptorSet(rhi::RenderDevice* device) {
    builder.begin();
    gInput = builder.addTexture(1);
    gOutput = builder.addReadWriteTexture(2);
    builder.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

std::unique_ptr<rhi::RenderTexture> RenderTarget::createTargetTexture(rhi::RenderDevice& device, uint32_t width,
                                                                     uint32_t height, rhi::RenderFormat format,
                                                                     const rhi::RenderMultisampling& multisampling,
                                                                     rhi::RenderTextureFlags flags, bool dedicated) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.multisampling = multisampling;
    desc.format = format;
    desc.tiling = rhi::RenderTextureTiling::OPTIMAL;
    desc.flags = flags;
    desc.committed = dedicated;
    return device.createTexture(desc);
}

RenderTarget::RenderTarget(uint32_t address, Framebuffer::Type type, const rhi::RenderMultisampling& multisampling,
                           bool usesHDR)
    : multisampling(multisampling), address(address), type(type), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() {
    releaseTextures();
}

rhi::RenderTexture* RenderTarget::getResolvedTexture() const {
    return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
}

rhi::RenderTextureView* RenderTarget::getResolvedTextureView() const {
    return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
}

rhi::RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) {
    return usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
}

rhi::RenderFormat RenderTarget::depthBufferFormat() {
    return rhi::RenderFormat::D32_FLOAT;
}

void RenderTarget::computeScaledSize(uint32_t nativeWidth, uint32_t nativeHeight, glm::vec2 resolutionScale,
                                     uint32_t& scaledWidth, uint32_t& scaledHeight, uint32_t& misalignX) {
    scaledWidth = scaledDimension(nativeWidth, resolutionScale.x);
    scaledHeight = scaledDimension(nativeHeight, resolutionScale.y);
    const uint32_t widthAtVerticalScale = scaledDimension(nativeWidth, resolutionScale.y);
    long verticalScale = std::lround(resolutionScale.y);
    if (verticalScale <= 0) {
        verticalScale = 1;
    }
    const uint32_t s = uint32_t(verticalScale);
    const uint32_t halfExtra =
        (scaledWidth > widthAtVerticalScale ? scaledWidth - widthAtVerticalScale : widthAtVerticalScale - scaledWidth) / 2;
    misalignX = (s - (halfExtra % s)) % s;
}

glm::vec2 RenderTarget::computeFixedResolutionScale(uint32_t nativeWidth, glm::vec2 resolutionScale) {
    const uint32_t even = std::min<uint32_t>((scaledDimension(nativeWidth, resolutionScale.x) + 1) & ~1u, MaxDimension);
    return {float(even) / float(nativeWidth), resolutionScale.y};
}

void RenderTarget::setupTexture(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight, bool depth) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    downsampledTextureMultiplier = 0;
    format = depth ? depthBufferFormat() : colorBufferFormat(usesHDR);
    rhi::RenderDevice& device = *worker->device;
    const std::string number = std::to_string(address);
    texture = createTargetTexture(device, width, height, format, multisampling,
                                  depth ? rhi::RenderTextureFlag::DEPTH_TARGET : rhi::RenderTextureFlag::RENDER_TARGET,
                                  true);
    texture->setName((depth ? "Render Target Depth #" : "Render Target Color #") + number);
    textureView = createView(*texture, format);
    textureRevision++;
    if (!depth && multisampling.sampleCount >= 2) {
        resolvedTexture = createTargetTexture(device, width, height, format, {}, rhi::RenderTextureFlag::RENDER_TARGET, true);
        resolvedTexture->setName("Render Target Color Resolved #" + number);
        resolvedTextureView = createView(*resolvedTexture, format);
    }
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setupTexture(worker, newWidth, newHeight, false);
}

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setupTexture(worker, newWidth, newHeight, true);
}

bool RenderTarget::resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    if (width >= newWidth && height >= newHeight) {
        return false;
    }
    // No submitted list may still use the textures about to go.
    if (texture != nullptr) {
        waitForRecordingWorkers(worker);
    }
    setupTexture(worker, std::max(width, newWidth), std::max(height, newHeight), isDepth());
    return true;
}

void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyTexture != nullptr) {
        return;
    }
    dummyTexture = createTargetTexture(*worker->device, width, height, colorBufferFormat(usesHDR), multisampling,
                                       rhi::RenderTextureFlag::RENDER_TARGET, true);
    dummyTexture->setName("Render Target Dummy");
}

void RenderTarget::setupColorFramebuffer(RenderWorker* worker) {
    if (textureFramebuffer == nullptr) {
        textureFramebuffer = createFramebufferOver(*worker->device, texture.get(), nullptr);
    }
}

void RenderTarget::setupResolveFramebuffer(RenderWorker* worker) {
    if (resolveFramebuffer == nullptr) {
        resolveFramebuffer = createFramebufferOver(*worker->device, resolvedTexture.get(), nullptr);
    }
}

void RenderTarget::setupDepthFramebuffer(RenderWorker* worker) {
    setupDummy(worker);
    if (textureFramebuffer == nullptr) {
        textureFramebuffer = createFramebufferOver(*worker->device, dummyTexture.get(), texture.get());
    }
}

void RenderTarget::noteRecordingWorker(RenderWorker* worker) {
    if (std::find(recordingWorkers.begin(), recordingWorkers.end(), worker) == recordingWorkers.end()) {
        recordingWorkers.push_back(worker);
    }
}

void RenderTarget::waitForRecordingWorkers(RenderWorker* worker) {
    noteRecordingWorker(worker);
    std::vector<uint64_t> waitedQueues;
    for (RenderWorker* user : recordingWorkers) {
        if (std::find(waitedQueues.begin(), waitedQueues.end(), user->logicalQueueId) == waitedQueues.end()) {
            user->waitForSharedQueueSubmissions();
            waitedQueues.push_back(user->logicalQueueId);
        }
    }
    recordingWorkers.clear();
}

void RenderTarget::releaseTextures() {
    // Sets and framebuffers refer to the textures and views, so they go first.
    copySourceSet.reset();
    tileCopySet.reset();
    resolveSourceSet.reset();
    downsampleSet.reset();
    nativeCopySet.reset();
    textureFramebuffer.reset();
    resolveFramebuffer.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    downsampledTextureMultiplier = 0;
    dummyTexture.reset();
}

} // namespace RE64
