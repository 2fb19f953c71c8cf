#include "re64/passes/framebuffer_renderer.hpp"

#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

FramebufferDescriptorSet::FramebufferDescriptorSet(rhi::RenderDevice& device) {
    describeFramebufferSet(builder);
    createDescriptorSet(device);
}

RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(rhi::RenderDevice& device) {
    // The vertex-test shader's bindings 1 to 3.
    builder.begin();
    screenPos = builder.addStructuredBuffer(1);
    srcFaceIndices = builder.addStructuredBuffer(2);
    dstFaceIndices = builder.addReadWriteStructuredBuffer(3);
    builder.end();
    createDescriptorSet(device);
}

FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* shaderLibrary)
    : worker(worker), shaderLibrary(shaderLibrary) {
    if (shaderLibrary == nullptr) {
        throw std::invalid_argument("Framebuffer renderer needs a shader library");
    }
    descriptorCapacity = std::min(shaderLibrary->textureTableCapacity, TextureTableMaxCapacity);
    if (worker != nullptr) {
        uploader = std::make_unique<BufferUploader>(worker->device);
    }
}

FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, bool, uint32_t, const ShaderLibrary* shaderLibrary)
    : FramebufferRenderer(worker, shaderLibrary) {}

FramebufferRenderer::~FramebufferRenderer() {
    // The copy thread first: its batch points into the buffer pairs.
    uploader.reset();
}

namespace {

void createDummy(rhi::RenderDevice& device, rhi::RenderFormat format, const rhi::RenderMultisampling& multisampling,
                 bool depth, const char* name, std::unique_ptr<rhi::RenderTexture>& texture,
                 std::unique_ptr<rhi::RenderTextureView>& view) {
    const rhi::RenderTextureFlags flags =
        depth ? rhi::RenderTextureFlag::DEPTH_TARGET : rhi::RenderTextureFlag::RENDER_TARGET;
    texture = RenderTarget::createTargetTexture(device, 4, 4, format, multisampling, flags, false);
    texture->setName(name);
    rhi::RenderTextureViewDesc viewDesc;
    viewDesc.format = format;
    viewDesc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipLevels = 1;
    viewDesc.arraySize = 1;
    view = texture->createTextureView(viewDesc);
}

} // namespace

void FramebufferRenderer::resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                                            const rhi::RenderMultisampling& multisampling, uint32_t frameSlot,
                                            RasterWorkStats* stats) {
    if (frameSlot >= FrameSlotCount) {
        throw std::invalid_argument("Framebuffer renderer frame slot out of range");
    }
    this->worker = worker;
    if (uploader == nullptr) {
        uploader = std::make_unique<BufferUploader>(worker->device);
    }
    // The copy thread may still be staging the last frame's render indices, which are emptied below.
    uploader->wait();
    currentSlot = frameSlot;
    FrameSlot& slot = slots[frameSlot];
    if (slot.commonSet == nullptr) {
        slot.commonSet = std::make_unique<FramebufferRendererDescriptorCommonSet>(
            *shaderLibrary, worker->device->getCapabilities().raytracing, worker->device);
    }

    instanceDrawCalls.clear();
    renderIndices.clear();
    framebufferCount = 0;
    modernLightingUsed = false;
    frameResolutionScale = float2(1.0f, 1.0f);
    this->viewUbershaders = viewUbershaders;
    this->ditherNoiseStrength = ditherNoiseStrength;
    rasterStats = stats;

    if (dummyColorTexture == nullptr) {
        createDummy(*worker->device, RenderTarget::colorBufferFormat(shaderLibrary->usesHDR), multisampling, false,
                    "Framebuffer Renderer Color Dummy", dummyColorTexture, dummyColorView);
        dummyColorMoved = false;
    }
    if (dummyDepthTexture == nullptr) {
        createDummy(*worker->device, RenderTarget::depthBufferFormat(), multisampling, true,
                    "Framebuffer Renderer Depth Dummy", dummyDepthTexture, dummyDepthView);
        dummyDepthMoved = false;
    }
}

void FramebufferRenderer::resetFrameLists() noexcept {
    instanceDrawCalls.clear();
    renderIndices.clear();
    framebuffers.clear();
    framebufferCount = 0;
    pendingBindings.clear();
    dynamicViews.clear();
    dynamicViewsByTexture.clear();
    tileCopyBarriers.clear();
}

void FramebufferRenderer::updateTextureCache(TextureCacheAccess& textureCache) {
    textureCache.copyTextureMap(textureMap);
    slotDescriptorIndices.assign(textureMap.slotCount(), NoIndex);
    nativeDescriptorIndices.assign(textureMap.slotCount(), {NoIndex, NoIndex});
    pendingBindings.clear();
    dynamicViews.clear();
    dynamicViewsByTexture.clear();
    tileCopyBarriers.clear();
    nextDescriptorIndex = 0;
}

void FramebufferRenderer::updateMultisampling() {
    dummyColorView.reset();
    dummyColorTexture.reset();
    dummyDepthView.reset();
    dummyDepthTexture.reset();
}

void FramebufferRenderer::advanceFrame(bool) {
    frameCount++;
    rasterStats = nullptr;
}

} // namespace RE64
