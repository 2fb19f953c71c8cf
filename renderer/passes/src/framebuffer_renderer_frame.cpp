// The frame around the raster scenes: uploads and descriptor sets at the end of the frame's
// framebuffers, the setup recording, and the recording of one framebuffer record.
#include "re64/passes/framebuffer_renderer.hpp"

#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/passes/vertex_processor.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

constexpr uint32_t RenderIndicesStride = sizeof(interop::RenderIndices);
constexpr uint32_t RSPLightStride = 48;
constexpr uint32_t RDPParamsStride = 128;
constexpr uint32_t RDPTileStride = 64;
constexpr uint32_t GPUTileStride = 56;
constexpr uint32_t RenderParamsStride = 24;

// A buffer the common set cannot do without: binding a missing one would leave the set unwritten.
const rhi::RenderBuffer* required(const rhi::RenderBuffer* buffer, const char* name) {
    if (buffer == nullptr) {
        throw std::logic_error(std::string("Framebuffer renderer has no ") + name + " buffer to bind");
    }
    return buffer;
}

void setStructured(rhi::RenderDescriptorSetBase& set, uint32_t index, const rhi::RenderBuffer* buffer,
                   uint32_t stride, uint64_t size = 0) {
    const rhi::RenderBufferStructuredView view{stride, 0};
    set.setBuffer(index, buffer, size, &view);
}

} // namespace

interop::FrameParams FramebufferRenderer::frameParams() const {
    interop::FrameParams params;
    params.frameCount = frameCount;
    // The ubershader view tints every dynamic-module draw; the ubershaders-only switch only chooses
    // those modules and draws the normal picture.
    params.viewUbershaders = viewUbershaders ? 1u : 0u;
    params.ditherNoiseStrength = ditherNoiseStrength;
    params.resolutionScale = frameResolutionScale;
    return params;
}

void FramebufferRenderer::endFramebuffers(RenderWorker* worker, DrawBuffers& drawBuffers, OutputBuffers& outputBuffers,
                                          bool) {
    if (uploader == nullptr) {
        throw std::logic_error("Framebuffer renderer ends a frame it never started");
    }
    // An empty frame still uploads one record, so that binding 5 always has a buffer.
    static const interop::RenderIndices noIndices{};
    uploadedFrameParams = frameParams();
    uploads.resize(2);
    uploads[0] = {renderIndices.empty() ? &noIndices : renderIndices.data(),
                  0,
                  std::max<uint64_t>(renderIndices.size(), 1),
                  RenderIndicesStride,
                  rhi::RenderBufferFlag::STORAGE,
                  {},
                  &renderIndicesBuffer};
    uploads[1] = {&uploadedFrameParams, 0, 1, sizeof(interop::FrameParams), rhi::RenderBufferFlag::CONSTANT, {},
                  &frameParamsBuffer};
    uploader->submit(worker, uploads);
    updateShaderDescriptorSet(worker, drawBuffers, outputBuffers, false, modernLightingUsed);
    updateRSPVertexTestZSet(worker, drawBuffers, outputBuffers);
}

void FramebufferRenderer::updateShaderViews(RenderWorker* worker, DrawBuffers& drawBuffers,
                                            OutputBuffers& outputBuffers, bool bindModernLightingBuffers,
                                            bool modernLightingUsed) {
    updateShaderDescriptorSet(worker, drawBuffers, outputBuffers, bindModernLightingBuffers, modernLightingUsed);
    updateRSPVertexTestZSet(worker, drawBuffers, outputBuffers);
}

void FramebufferRenderer::updateShaderDescriptorSet(RenderWorker* worker, DrawBuffers& drawBuffers,
                                                    OutputBuffers& outputBuffers, bool bindModernLightingBuffers,
                                                    bool modernLightingUsed) {
    rhi::RenderDevice& device = *worker->device;
    FrameSlot& slot = slots[currentSlot];
    if (slot.commonSet == nullptr) {
        throw std::logic_error("Framebuffer renderer writes the sets of a frame it never started");
    }
    if (tableDummies == nullptr) {
        tableDummies = std::make_unique<TextureTableDummies>(device);
        tableDummiesInitialised = false;
    }

    // 1. The texture tables: grown by half again when too small, else kept. New tables, or tables
    // filled under the other replacement switch, forget what their caches knew.
    const uint32_t used = nextDescriptorIndex;
    const uint32_t needed = std::max(used, 1u);
    bool forget = false;
    if (slot.textureTables == nullptr || slot.textureTables->color->allocatedSize < needed) {
        const uint32_t size = std::min(needed * 3 / 2, descriptorCapacity);
        slot.textureTables = std::make_unique<TextureTablePair>(device, descriptorCapacity, size, *tableDummies);
        forget = true;
    } else if (slot.replacementsEnabled != textureMap.replacementsEnabled) {
        forget = true;
    }
    if (forget) {
        slot.cachedSlots.clear();
        slot.cachedVersions.clear();
        slot.cachedKinds.clear();
        slot.replacementsEnabled = textureMap.replacementsEnabled;
    }

    // 2. The common set. Unused modern-lighting bindings point at the render indices so that they
    // stay valid.
    FramebufferRendererDescriptorCommonSet& common = *slot.commonSet;
    const rhi::RenderBuffer* indices = required(renderIndicesBuffer.gpuBuffer.get(), "render-indices");
    if (bindModernLightingBuffers || modernLightingUsed) {
        const ComputedBuffer& positions = outputBuffers[OutputBuffers::WorldPositions];
        const ComputedBuffer& normals = outputBuffers[OutputBuffers::WorldNormals];
        common.setBuffer(common.modernWorldPositions, required(positions.buffer.get(), "world-position"),
                         positions.allocatedSize);
        common.setBuffer(common.modernWorldNormals, required(normals.buffer.get(), "world-normal"),
                         normals.allocatedSize);
        setStructured(common, common.structuredBuffers[1],
                      required(drawBuffers.pairs[DrawBufferPair::RSPLights].gpuBuffer.get(), "light"), RSPLightStride);
    } else {
        common.setBuffer(common.modernWorldPositions, indices, renderIndicesBuffer.allocatedSize);
        common.setBuffer(common.modernWorldNormals, indices, renderIndicesBuffer.allocatedSize);
        setStructured(common, common.structuredBuffers[1], indices, RSPLightStride, renderIndicesBuffer.allocatedSize);
    }
    common.setBuffer(common.frParams, required(frameParamsBuffer.gpuBuffer.get(), "frame-parameter"),
                     sizeof(interop::FrameParams));
    setStructured(common, common.instanceRenderIndices, indices, RenderIndicesStride);
    const auto drawBuffer = [&](uint32_t pair, const char* name) {
        return required(drawBuffers.pairs[pair].gpuBuffer.get(), name);
    };
    setStructured(common, common.instanceRDPParams, drawBuffer(DrawBufferPair::RDPParams, "RDP-parameter"),
                  RDPParamsStride);
    setStructured(common, common.rdpTiles, drawBuffer(DrawBufferPair::RDPTiles, "RDP-tile"), RDPTileStride);
    setStructured(common, common.gpuTiles, drawBuffer(DrawBufferPair::GPUTiles, "GPU-tile"), GPUTileStride);
    setStructured(common, common.dynamicRenderParams, drawBuffer(DrawBufferPair::RenderParams, "render-parameter"),
                  RenderParamsStride);

    // 3. One cache entry per descriptor index of the frame.
    slot.cachedSlots.resize(used, NoIndex);
    slot.cachedVersions.resize(used, 0);
    slot.cachedKinds.resize(used, 0);

    // 4. Cached textures: written only when what the index holds changed.
    TextureTablePair& tables = *slot.textureTables;
    for (const CachedTextureBinding& binding : pendingBindings) {
        const uint32_t d = binding.descriptorIndex;
        const uint32_t s = binding.textureSlot;
        const uint32_t version = s < textureMap.versions.size() ? textureMap.versions[s] : 0;
        if (slot.cachedSlots[d] == s && slot.cachedKinds[d] == binding.kind && slot.cachedVersions[d] == version) {
            continue;
        }
        slot.cachedSlots[d] = s;
        slot.cachedKinds[d] = binding.kind;
        slot.cachedVersions[d] = version;
        const Texture* native = s < textureMap.slotCount() ? textureMap.textures[s] : nullptr;
        if (native == nullptr) {
            continue;
        }
        const Texture* replacement = textureMap.replacementsEnabled ? textureMap.replacements[s] : nullptr;
        const rhi::RenderTexture* texture = nullptr;
        TextureTableKind kind = TextureTableKind::Color;
        if (binding.kind == CachedTextureBinding::NativeTMEM) {
            texture = native->tmem.get();
            kind = TextureTableKind::TMEM;
        } else if (binding.kind == CachedTextureBinding::SlotTexture && replacement != nullptr) {
            texture = replacement->texture.get();
        } else if (native->texture != nullptr) {
            texture = native->texture.get();
        } else {
            texture = native->tmem.get();
            kind = TextureTableKind::TMEM;
        }
        if (texture != nullptr) {
            tables.setTexture(d, kind, texture, nullptr, *tableDummies);
        }
    }

    // 5. Render targets and tile copies, written every frame; their cache entries name no slot, so
    // a cached texture at the same index later is written again.
    for (const DynamicTextureView& view : dynamicViews) {
        tables.setTexture(view.descriptorIndex, TextureTableKind::Color, view.texture, view.view, *tableDummies);
        slot.cachedSlots[view.descriptorIndex] = NoIndex;
        slot.cachedVersions[view.descriptorIndex] = 0;
    }
}

void FramebufferRenderer::updateRSPVertexTestZSet(RenderWorker* worker, DrawBuffers& drawBuffers,
                                                  OutputBuffers& outputBuffers) {
    FrameSlot& slot = slots[currentSlot];
    if (slot.vertexTestSet == nullptr) {
        slot.vertexTestSet = std::make_unique<RSPVertexTestZDescriptorSet>(*worker->device);
    }
    // A frame without vertices or tests may lack these buffers; its scenes dispatch no test, so the
    // set is not bound.
    RSPVertexTestZDescriptorSet& set = *slot.vertexTestSet;
    const ComputedBuffer& screen = outputBuffers[OutputBuffers::ScreenPositions];
    if (screen.buffer != nullptr) {
        setStructured(set, set.screenPos, screen.buffer.get(), 16);
    }
    const BufferPair& faces = drawBuffers.pairs[DrawBufferPair::FaceIndices];
    if (faces.gpuBuffer != nullptr) {
        setStructured(set, set.srcFaceIndices, faces.gpuBuffer.get(), 4, faces.allocatedSize);
    }
    const ComputedBuffer& testIndices = outputBuffers[OutputBuffers::TestZIndices];
    if (testIndices.buffer != nullptr) {
        setStructured(set, set.dstFaceIndices, testIndices.buffer.get(), 4, testIndices.allocatedSize);
    }
}

void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders,
                                      RSPProcessor* rspProcessor, VertexProcessor* vertexProcessor,
                                      const OutputBuffers* outputBuffers, bool) {
    if (uploader == nullptr) {
        throw std::logic_error("Framebuffer renderer records the setup of a frame it never started");
    }
    rhi::RenderCommandList& list = *worker->commandList;
    if (tableDummies != nullptr && !tableDummiesInitialised) {
        tableDummies->recordInitialisation(list);
        tableDummiesInitialised = true;
    }

    // 1. Dummy barrier: the first frame after the dummies were made moves them to the layouts their
    // descriptors name.
    rhi::RenderTextureBarrier dummyBarriers[2];
    uint32_t dummyBarrierCount = 0;
    if (dummyColorTexture != nullptr && !dummyColorMoved) {
        dummyBarriers[dummyBarrierCount++] = {dummyColorTexture.get(), rhi::RenderTextureLayout::SHADER_READ};
        dummyColorMoved = true;
    }
    if (dummyDepthTexture != nullptr && !dummyDepthMoved) {
        dummyBarriers[dummyBarrierCount++] = {dummyDepthTexture.get(), rhi::RenderTextureLayout::DEPTH_READ};
        dummyDepthMoved = true;
    }
    if (dummyBarrierCount > 0) {
        list.barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0, dummyBarriers,
                      dummyBarrierCount);
    }

    // 2. Uploads: every uploader's before-barriers, then every copy, then the caller's uploaders'
    // after-barriers. The own uploader's after-barriers wait for the compute passes below.
    for (BufferUploader* other : uploaders) {
        other->commandListBeforeBarriers(worker);
    }
    uploader->commandListBeforeBarriers(worker);
    for (BufferUploader* other : uploaders) {
        other->commandListCopyResources(worker);
    }
    uploader->commandListCopyResources(worker);
    for (BufferUploader* other : uploaders) {
        other->commandListAfterBarriers(worker);
    }

    // 3. The compute passes that turn the uploaded vertices into screen and world positions.
    if (rspProcessor != nullptr) {
        rspProcessor->recordCommandList(worker, shaderLibrary, outputBuffers);
    }
    if (vertexProcessor != nullptr) {
        vertexProcessor->recordCommandList(worker, shaderLibrary, outputBuffers);
    }

    // 4 and 5.
    uploader->commandListAfterBarriers(worker);
    setupUploaders = uploaders;

    // 6. Tile-copy barrier: the copies' textures become readable by the raster and compute passes.
    if (!tileCopyBarriers.empty()) {
        list.barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0,
                      tileCopyBarriers.data(), uint32_t(tileCopyBarriers.size()));
    }
}

void FramebufferRenderer::recordFramebuffer(RenderWorker* worker, uint32_t framebufferIndex,
                                            PerformanceDrawQueryContext* queryContext,
                                            rhi::RenderTextureLayout* depthLayout) {
    if (framebufferIndex >= framebufferCount) {
        throw std::out_of_range("Framebuffer record " + std::to_string(framebufferIndex) + " is not in this frame");
    }
    const Framebuffer& fb = *framebuffers[framebufferIndex];
    RenderFramebufferStorage* storage = fb.fbStorage;
    rhi::RenderCommandList& list = *worker->commandList;

    // Start barrier: the targets to their write layouts. The list is reused per thread.
    thread_local std::vector<rhi::RenderTextureBarrier> startBarriers;
    startBarriers.clear();
    if (storage->colorTarget != nullptr) {
        startBarriers.push_back({storage->colorTarget->texture.get(), rhi::RenderTextureLayout::COLOR_WRITE});
    }
    startBarriers.push_back({storage->depthTarget->texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE});
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, startBarriers.data(), uint32_t(startBarriers.size()));
    list.setFramebuffer(storage->framebuffer.get());

    bool depthRead = false;
    for (const auto& [sceneIndex, unused] : fb.sceneIndices) {
        // A scene starts with the depth writable.
        submitDepthAccess(worker, storage, false, depthRead);
        submitRasterScene(worker, fb, storage, fb.scenes[sceneIndex], depthRead, queryContext);
    }
    if (depthLayout != nullptr) {
        *depthLayout = depthRead ? rhi::RenderTextureLayout::DEPTH_READ : rhi::RenderTextureLayout::DEPTH_WRITE;
    }
}

void FramebufferRenderer::waitForUploaders() {
    if (uploader != nullptr) {
        uploader->wait();
    }
    for (BufferUploader* other : setupUploaders) {
        other->wait();
    }
}

} // namespace RE64
