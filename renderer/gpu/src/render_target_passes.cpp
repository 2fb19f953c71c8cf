#include "re64/gpu/render_target.hpp"

#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace RE64 {

namespace {

using Layout = rhi::RenderTextureLayout;

struct TextureCopyCB {
    float uvScroll[2];
    float uvScale[2];
};
static_assert(sizeof(TextureCopyCB) == 16);

struct RenderTargetCopyCB {
    uint32_t usesHDR;
};
static_assert(sizeof(RenderTargetCopyCB) == 4);

struct BoxFilterCB {
    int32_t resolution[2];
    int32_t resolutionScale[2];
    int32_t misalignment[2];
};
static_assert(sizeof(BoxFilterCB) == 24);

struct FbChangesDrawCommonCB {
    uint32_t resolution[2];
};
static_assert(sizeof(FbChangesDrawCommonCB) == 8);

// The barriers of one copy pass, collected per thread and emptied (not freed) between passes, so
// steady recording does not allocate.
thread_local std::vector<rhi::RenderTextureBarrier> framebufferBarriers;

void recordTextureBarriers(rhi::RenderCommandList& list, rhi::RenderBarrierStages stages,
                           std::initializer_list<rhi::RenderTextureBarrier> barriers) {
    list.barriers(stages, nullptr, 0, barriers.begin(), uint32_t(barriers.size()));
}

void recordDrawArea(rhi::RenderCommandList& list, const rhi::RenderViewport& viewport, const rhi::RenderRect& scissor) {
    list.setViewports(&viewport, 1);
    list.setScissors(&scissor, 1);
}

// Binds a full-screen pass and draws its one triangle.
void recordFullScreenDraw(rhi::RenderCommandList& list, const rhi::RenderPipeline* pipeline,
                          const rhi::RenderPipelineLayout* layout, rhi::RenderDescriptorSet* set, const void* constants) {
    list.setPipeline(pipeline);
    list.setGraphicsPipelineLayout(layout);
    list.setGraphicsDescriptorSet(set, 0);
    list.setGraphicsPushConstants(0, constants);
    list.setVertexBuffers(0, nullptr, 0, nullptr);
    list.drawInstanced(3, 1, 0, 0);
}

std::unique_ptr<TextureCopyDescriptorSet> createSourceSet(rhi::RenderDevice& device, const RenderTarget& source) {
    auto set = std::make_unique<TextureCopyDescriptorSet>(&device);
    set->setTexture(set->gInput, source.texture.get(), Layout::SHADER_READ, source.textureView.get());
    return set;
}

rhi::RenderViewport viewportOf(float x, float y, float width, float height) {
    rhi::RenderViewport viewport;
    viewport.x = x;
    viewport.y = y;
    viewport.width = width;
    viewport.height = height;
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    return viewport;
}

} // namespace

void RenderTarget::clearColorTarget(RenderWorker* worker) {
    noteRecordingWorker(worker);
    setupColorFramebuffer(worker);
    rhi::RenderCommandList& list = *worker->commandList;
    recordTextureBarriers(list, rhi::RenderBarrierStage::GRAPHICS, {{texture.get(), Layout::COLOR_WRITE}});
    list.setFramebuffer(textureFramebuffer.get());
    list.clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    resolvedTextureDirty = true;
}

void RenderTarget::clearDepthTarget(RenderWorker* worker) {
    noteRecordingWorker(worker);
    setupDepthFramebuffer(worker);
    rhi::RenderCommandList& list = *worker->commandList;
    recordTextureBarriers(list, rhi::RenderBarrierStage::GRAPHICS,
                          {{texture.get(), Layout::DEPTH_WRITE}, {dummyTexture.get(), Layout::COLOR_WRITE}});
    list.setFramebuffer(textureFramebuffer.get());
    list.clearDepthStencil(true, false, 1.0f, 0);
    resolvedTextureDirty = true;
}

void RenderTarget::recordRasterResolve(RenderWorker* worker, rhi::RenderDescriptorSetBase& sourceSet, uint32_t x,
                                       uint32_t y, uint32_t resolveWidth, uint32_t resolveHeight,
                                       const ShaderLibrary& shaderLibrary) {
    // The library has a resolve pipeline only for 2, 4 or 8 samples.
    if (shaderLibrary.textureResolve.pipeline == nullptr) {
        throw std::logic_error("Raster resolve needs the shader library's multisampled resolve pipeline");
    }
    if (resolvedTexture != nullptr) {
        setupResolveFramebuffer(worker);
    } else {
        setupColorFramebuffer(worker);
    }
    rhi::RenderCommandList& list = *worker->commandList;
    list.setFramebuffer(resolvedTexture != nullptr ? resolveFramebuffer.get() : textureFramebuffer.get());
    recordDrawArea(list, viewportOf(float(x), float(y), float(resolveWidth), float(resolveHeight)),
                   {int32_t(x), int32_t(y), int32_t(x + resolveWidth), int32_t(y + resolveHeight)});
    const TextureCopyCB constants{{float(x), float(y)}, {float(resolveWidth), float(resolveHeight)}};
    recordFullScreenDraw(list, shaderLibrary.textureResolve.pipeline.get(),
                         shaderLibrary.textureResolve.pipelineLayout.get(), sourceSet.descriptorSet.get(), &constants);
}

void RenderTarget::resolveTarget(RenderWorker* worker, const ShaderLibrary& shaderLibrary) {
    if (!resolvedTextureDirty || resolvedTexture == nullptr) {
        return;
    }
    noteRecordingWorker(worker);
    rhi::RenderCommandList& list = *worker->commandList;
    if (!shaderLibrary.usesHardwareResolve) {
        if (shaderLibrary.textureResolve.pipeline == nullptr) {
            throw std::logic_error("Raster resolve needs the shader library's multisampled resolve pipeline");
        }
        recordTextureBarriers(list, rhi::RenderBarrierStage::GRAPHICS,
                              {{texture.get(), Layout::SHADER_READ}, {resolvedTexture.get(), Layout::COLOR_WRITE}});
        if (resolveSourceSet == nullptr) {
            resolveSourceSet = createSourceSet(*worker->device, *this);
        }
        recordRasterResolve(worker, *resolveSourceSet, 0, 0, width, height, shaderLibrary);
    } else {
        recordTextureBarriers(list, rhi::RenderBarrierStage::COPY,
                              {{texture.get(), Layout::RESOLVE_SOURCE}, {resolvedTexture.get(), Layout::RESOLVE_DEST}});
        list.resolveTexture(resolvedTexture.get(), texture.get());
    }
    resolvedTextureDirty = false;
}

void RenderTarget::downsampleTarget(RenderWorker* worker, const ShaderLibrary& shaderLibrary) {
    resolveTarget(worker, shaderLibrary);
    noteRecordingWorker(worker);
    const uint32_t m = downsampleMultiplier;
    if (downsampledTextureMultiplier != m) {
        if (downsampledTexture != nullptr) {
            waitForRecordingWorkers(worker);
            downsampledTexture.reset();
        }
        downsampleSet.reset();
        downsampledTextureMultiplier = 0;
    }
    const uint32_t outputWidth = m <= width ? width / m : 1;
    const uint32_t outputHeight = m <= height ? height / m : 1;
    rhi::RenderDevice& device = *worker->device;
    if (downsampledTexture == nullptr) {
        downsampledTexture = createTargetTexture(device, outputWidth, outputHeight, colorBufferFormat(usesHDR), {},
                                                 rhi::RenderTextureFlag::STORAGE, false);
        downsampledTexture->setName("Render Target Downsampled");
        downsampledTextureMultiplier = m;
    }
    rhi::RenderTexture* source = getResolvedTexture();
    if (downsampleSet == nullptr) {
        downsampleSet = std::make_unique<BoxFilterDescriptorSet>(&device);
        downsampleSet->setTexture(downsampleSet->gInput, source, Layout::SHADER_READ, getResolvedTextureView());
        downsampleSet->setTexture(downsampleSet->gOutput, downsampledTexture.get(), Layout::GENERAL);
    }
    rhi::RenderCommandList& list = *worker->commandList;
    recordTextureBarriers(list, rhi::RenderBarrierStage::COMPUTE,
                          {{source, Layout::SHADER_READ}, {downsampledTexture.get(), Layout::GENERAL}});
    const BoxFilterCB constants{{int32_t(width), int32_t(height)}, {int32_t(m), int32_t(m)}, {int32_t(invMisalignX), 0}};
    list.setPipeline(shaderLibrary.boxFilter.pipeline.get());
    list.setComputePipelineLayout(shaderLibrary.boxFilter.pipelineLayout.get());
    list.setComputePushConstants(0, &constants);
    list.setComputeDescriptorSet(downsampleSet->descriptorSet.get(), 0);
    list.dispatch((outputWidth + 7) / 8, (outputHeight + 7) / 8, 1);
}

void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget& source, const ShaderLibrary& shaderLibrary) {
    const bool hardware = shaderLibrary.usesHardwareResolve && worker->device->getCapabilities().resolveTextureRegion;
    const rhi::RenderRect region{0, 0, int32_t(std::min(width, source.width)), int32_t(std::min(height, source.height))};
    noteRecordingWorker(worker);
    source.noteRecordingWorker(worker);
    rhi::RenderCommandList& list = *worker->commandList;
    if (!hardware) {
        if (shaderLibrary.textureResolve.pipeline == nullptr) {
            throw std::logic_error("Raster resolve needs the shader library's multisampled resolve pipeline");
        }
        recordTextureBarriers(list, rhi::RenderBarrierStage::GRAPHICS,
                              {{source.texture.get(), Layout::SHADER_READ}, {texture.get(), Layout::COLOR_WRITE}});
        if (source.resolveSourceSet == nullptr) {
            source.resolveSourceSet = createSourceSet(*worker->device, source);
        }
        recordRasterResolve(worker, *source.resolveSourceSet, 0, 0, uint32_t(region.right), uint32_t(region.bottom),
                            shaderLibrary);
    } else {
        recordTextureBarriers(list, rhi::RenderBarrierStage::COPY,
                              {{source.texture.get(), Layout::RESOLVE_SOURCE}, {texture.get(), Layout::RESOLVE_DEST}});
        list.resolveTextureRegion(texture.get(), 0, 0, source.texture.get(), &region, rhi::RenderResolveMode::AVERAGE);
    }
    resolutionScale = source.resolutionScale;
    downsampleMultiplier = source.downsampleMultiplier;
    misalignX = source.misalignX;
    invMisalignX = source.invMisalignX;
}

void RenderTarget::prepareDestination(RenderWorker* worker, bool depth) {
    framebufferBarriers.clear();
    if (depth) {
        setupDepthFramebuffer(worker);
        framebufferBarriers.push_back({texture.get(), Layout::DEPTH_WRITE});
        framebufferBarriers.push_back({dummyTexture.get(), Layout::COLOR_WRITE});
    } else {
        setupColorFramebuffer(worker);
        framebufferBarriers.push_back({texture.get(), Layout::COLOR_WRITE});
    }
}

void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget& source, uint32_t x, uint32_t y,
                                  uint32_t copyWidth, uint32_t copyHeight, const ShaderLibrary& shaderLibrary) {
    // No pass converts between two targets of one kind.
    if (isDepth() == source.isDepth()) {
        throw std::invalid_argument("Render target copies go between a colour and a depth target");
    }
    const bool sourceMultisampled = source.multisampling.sampleCount > 1;
    const ShaderRecord& entry = isDepth() ? (sourceMultisampled ? shaderLibrary.rtCopyColorToDepthMS
                                                                : shaderLibrary.rtCopyColorToDepth)
                                          : (sourceMultisampled ? shaderLibrary.rtCopyDepthToColorMS
                                                                : shaderLibrary.rtCopyDepthToColor);
    if (entry.pipeline == nullptr) {
        throw std::logic_error("No render target copy pipeline for the source's sample count");
    }
    noteRecordingWorker(worker);
    source.noteRecordingWorker(worker);
    prepareDestination(worker, isDepth());
    if (source.copySourceSet == nullptr) {
        source.copySourceSet = createSourceSet(*worker->device, source);
    }
    framebufferBarriers.push_back({source.texture.get(), Layout::SHADER_READ});

    rhi::RenderCommandList& list = *worker->commandList;
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, framebufferBarriers.data(),
                  uint32_t(framebufferBarriers.size()));
    list.setFramebuffer(textureFramebuffer.get());
    recordDrawArea(list, viewportOf(float(x), float(y), float(copyWidth), float(copyHeight)),
                   {int32_t(x), int32_t(y), int32_t(x + copyWidth), int32_t(y + copyHeight)});
    const RenderTargetCopyCB constants{usesHDR ? 1u : 0u};
    recordFullScreenDraw(list, entry.pipeline.get(), entry.pipelineLayout.get(), source.copySourceSet->descriptorSet.get(),
                         &constants);
    resolvedTextureDirty = true;
}

void RenderTarget::copyFromChanges(RenderWorker* worker, FramebufferChange& change, uint32_t changeWidth,
                                   uint32_t changeHeight, uint32_t rowStart, const ShaderLibrary& shaderLibrary) {
    bool depth = false;
    if (format == colorBufferFormat(usesHDR)) {
        depth = false;
    } else if (format == depthBufferFormat()) {
        depth = true;
    } else {
        throw std::runtime_error("Unsupported framebuffer change destination format");
    }
    const ShaderRecord& entry = depth ? shaderLibrary.fbChangesDrawDepth : shaderLibrary.fbChangesDrawColor;
    const rhi::RenderPipeline* singleSample = depth ? shaderLibrary.fbChangesDrawDepthSingleSample.get()
                                                    : shaderLibrary.fbChangesDrawColorSingleSample.get();
    const rhi::RenderPipeline* pipeline = nullptr;
    if (singleSample != nullptr && multisampling.sampleCount == 1) {
        pipeline = singleSample;
    } else if (multisampling.sampleCount == shaderLibrary.sampleCount) {
        pipeline = entry.pipeline.get();
    } else {
        throw std::runtime_error("Framebuffer change pipeline does not match destination sample count");
    }
    if (pipeline == nullptr) {
        throw std::logic_error("Framebuffer change pipelines are not set up");
    }

    noteRecordingWorker(worker);
    prepareDestination(worker, depth);
    if (change.pixelTexture != nullptr) {
        framebufferBarriers.push_back({change.pixelTexture.get(), Layout::SHADER_READ});
    }
    if (change.maskTexture != nullptr) {
        framebufferBarriers.push_back({change.maskTexture.get(), Layout::SHADER_READ});
    }
    rhi::RenderCommandList& list = *worker->commandList;
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, framebufferBarriers.data(),
                  uint32_t(framebufferBarriers.size()));
    list.setFramebuffer(textureFramebuffer.get());

    // The smaller scale on both axes, centred on the other; rows always advance by the vertical scale.
    const float sx = resolutionScale.x;
    const float sy = resolutionScale.y;
    const float w = float(changeWidth);
    const float h = float(changeHeight);
    rhi::RenderViewport viewport;
    if (sx <= sy) {
        viewport = viewportOf(0.0f, float(rowStart) * sy + (sy * h - sx * h) / 2.0f, sx * w, sx * h);
    } else {
        viewport = viewportOf((sx * w - sy * w) / 2.0f, float(rowStart) * sy, sy * w, sy * h);
    }
    const rhi::RenderRect scissor{int32_t(std::floor(viewport.x)), int32_t(std::floor(viewport.y)),
                                  int32_t(std::ceil(viewport.x + viewport.width)),
                                  int32_t(std::ceil(viewport.y + viewport.height))};
    recordDrawArea(list, viewport, scissor);
    const FbChangesDrawCommonCB constants{{changeWidth, changeHeight}};
    recordFullScreenDraw(list, pipeline, entry.pipelineLayout.get(), change.drawSet->descriptorSet.get(), &constants);
    resolvedTextureDirty = true;
}

} // namespace RE64
