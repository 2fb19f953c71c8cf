// Tile copies, reinterpretations and CPU-change writes recorded into a render worker's list. The
// copies and the reinterpretations are gathered first and recorded as two batches, each between
// one barrier call before and one after.
#include "re64/frame/framebuffer_manager.hpp"

#include "re64/gpu/native_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/texture_lookup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <unordered_set>

namespace RE64 {

namespace {

using Layout = rhi::RenderTextureLayout;

// Per recording thread, emptied (not freed) at the start of every recording.
thread_local CommandListCopies threadCopies;
thread_local CommandListReinterpretations threadReinterpretations;
thread_local CommandListDiscards threadDiscards;
thread_local std::vector<rhi::RenderTextureBarrier> threadBarriers;

// The textures of threadBarriers, so each is listed once per barrier call.
thread_local std::unordered_set<const rhi::RenderTexture*> threadBarrierTextures;

void clearBarriers() {
    threadBarriers.clear();
    threadBarrierTextures.clear();
}

// The first state asked for a texture in one barrier call wins.
void addBarrier(rhi::RenderTexture* texture, Layout layout) {
    if (threadBarrierTextures.insert(texture).second) {
        threadBarriers.push_back({texture, layout});
    }
}

void recordBarriers(rhi::RenderCommandList& list, rhi::RenderBarrierStages stages) {
    if (!threadBarriers.empty()) {
        list.barriers(stages, nullptr, 0, threadBarriers.data(), uint32_t(threadBarriers.size()));
    }
}

void skipLine(const char* what, uint64_t id, uint32_t width, uint32_t height, const char* reason) {
    std::fprintf(stderr, "RE64: Framebuffer %s %llu of %ux%u skipped: %s\n", what,
                 static_cast<unsigned long long>(id), width, height, reason);
    std::fflush(stderr);
}

} // namespace

TextureCopyCB FramebufferManager::copyConstants(const TileCopy& copy, uint32_t targetWidth, uint32_t targetHeight) {
    const int64_t right = std::min<int64_t>(targetWidth, int64_t(copy.left) + copy.width);
    const int64_t bottom = std::min<int64_t>(targetHeight, int64_t(copy.top) + copy.height);
    TextureCopyCB constants{};
    constants.uvScroll[0] = float(uint32_t(copy.left));
    constants.uvScroll[1] = float(uint32_t(copy.top));
    // A copy that starts past the target's edge reads nothing of it.
    constants.uvScale[0] = float(std::max<int64_t>(right - copy.left, 0));
    constants.uvScale[1] = float(std::max<int64_t>(bottom - copy.top, 0));
    return constants;
}

FbReinterpretCB FramebufferManager::reinterpretConstants(const TileCopy& dst, const FramebufferOperation& operation,
                                                         uint64_t writeTimestamp, bool usesHDR) {
    const auto& op = operation.reinterpretTile;
    FbReinterpretCB constants{};
    constants.resolution[0] = dst.width;
    constants.resolution[1] = dst.height;
    constants.sampleScale = dst.sampleScale;
    constants.srcSiz = op.srcSiz;
    constants.srcFmt = op.srcFmt;
    constants.dstSiz = op.dstSiz;
    constants.dstFmt = op.dstFmt;
    constants.tlutFormat = op.tlutHash != 0 ? op.tlutFormat + 1 : 0;
    constants.ditherPattern = dst.ditherPattern;
    constants.ditherRandomSeed = uint32_t(dst.id + writeTimestamp);
    constants.ditherOffset[0] = dst.ditherOffset[0];
    constants.ditherOffset[1] = dst.ditherOffset[1];
    constants.usesHDR = usesHDR ? 1u : 0u;
    constants.palette = op.palette;
    return constants;
}

rhi::RenderTexture* FramebufferManager::placeholderPalette(RenderWorker* worker) {
    if (dummyTexture != nullptr) {
        return dummyTexture.get();
    }
    try {
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
        desc.width = 1;
        desc.height = 1;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = rhi::RenderFormat::R16_UINT;
        auto texture = worker->device->createTexture(desc);
        rhi::RenderBufferDesc bufferDesc;
        bufferDesc.size = 4;
        bufferDesc.heapType = rhi::RenderHeapType::UPLOAD;
        auto upload = worker->device->createBuffer(bufferDesc);
        if (texture == nullptr || upload == nullptr) {
            throw std::runtime_error("no texture was returned");
        }
        void* bytes = upload->map(0, nullptr);
        if (bytes == nullptr) {
            throw std::runtime_error("its upload cannot be mapped");
        }
        std::memset(bytes, 0, 4);
        upload->unmap(0, nullptr);
        texture->setName("Framebuffer Placeholder Palette");
        // One zero entry: whatever index reads it gets transparent black.
        rhi::RenderCommandList& list = *worker->commandList;
        const rhi::RenderTextureBarrier toCopy{texture.get(), Layout::COPY_DEST};
        list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        list.copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture.get()),
                               rhi::RenderTextureCopyLocation::PlacedFootprint(upload.get(), desc.format, 1, 1, 1, 1));
        dummyTexture = std::move(texture);
        dummyUpload = std::move(upload);
    } catch (const std::exception& e) {
        skipLine("placeholder palette", 0, 1, 1, e.what());
        return nullptr;
    }
    return dummyTexture.get();
}

ReinterpretDescriptorSet* FramebufferManager::nextReinterpretSet(RenderWorker* worker) {
    auto& pool = reinterpretPools[operationSlot];
    uint32_t& used = reinterpretPoolUsed[operationSlot];
    if (used == pool.size()) {
        pool.push_back(std::make_unique<ReinterpretDescriptorSet>(worker->device));
    }
    return pool[used++].get();
}

void FramebufferManager::createTileCopyRecord(RenderWorker* worker, const FramebufferOperation& operation,
                                              FramebufferChangePool* pool, const FramebufferStorage* storage,
                                              const ShaderLibrary& shaderLibrary,
                                              RenderTargetManager& renderTargetManager, uint32_t pairIndex,
                                              NativeTarget* nativeTarget, CommandListCopies& copies,
                                              CommandListDiscards& discards) {
    const auto found = tileCopies.find(operation.createTileCopy.id);
    if (found == tileCopies.end() || found->second.ignore || found->second.texture == nullptr) {
        return;
    }
    TileCopy& copy = found->second;
    Framebuffer* fb = find(operation.createTileCopy.address);
    if (fb == nullptr) {
        return; // discarded since the copy was set up
    }
    RenderTarget* color =
        renderTargetManager.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, Framebuffer::Type::Color));
    if (color->isEmpty()) {
        return;
    }
    NativeTarget& native = nativeTarget != nullptr ? *nativeTarget : fb->nativeTarget;
    // A target that just grew holds nothing: it takes the framebuffer as the workload stored it.
    auto refill = [&](RenderTarget& target, Framebuffer::Type type) {
        if (type == Framebuffer::Type::Depth) {
            target.clearDepthTarget(worker);
        } else {
            target.clearColorTarget(worker);
        }
        if (storage == nullptr || pool == nullptr) {
            return;
        }
        FramebufferChange* change = nullptr;
        try {
            change = fb->readChangeFromStorage(worker, native, *storage, *pool, type, fb->lastWriteFmt, pairIndex, 0,
                                               fb->height, shaderLibrary);
        } catch (const std::runtime_error& e) {
            // The workload stored no bytes for these rows (the framebuffer is newer than its last
            // check): the copy reads the cleared target rather than ending the render thread.
            std::fprintf(stderr, "RE64: Framebuffer tile copy %llu reads a cleared target: %s\n",
                         static_cast<unsigned long long>(copy.id), e.what());
            std::fflush(stderr);
        }
        if (change != nullptr) {
            target.copyFromChanges(worker, *change, fb->width, fb->height, 0, shaderLibrary);
        }
    };
    if (copy.readColorFromStorage) {
        refill(*color, Framebuffer::Type::Color);
        copy.readColorFromStorage = false;
    }
    if (fb->lastWriteType == Framebuffer::Type::Depth) {
        RenderTarget* depth =
            renderTargetManager.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, Framebuffer::Type::Depth));
        if (copy.readDepthFromStorage) {
            refill(*depth, Framebuffer::Type::Depth);
            copy.readDepthFromStorage = false;
        }
        if (!depth->isEmpty() && !fb->lastWriteRect.isNull()) {
            // The depth image was drawn last: its values become the colour the copy reads.
            const FixedRect area = fb->lastWriteRect.scaled(color->resolutionScale.x, color->resolutionScale.y);
            const int32_t left = std::clamp(area.left(false), 0, int32_t(color->width));
            const int32_t top = std::clamp(area.top(false), 0, int32_t(color->height));
            const int32_t right = std::clamp(area.right(true), left, int32_t(color->width));
            const int32_t bottom = std::clamp(area.bottom(true), top, int32_t(color->height));
            if (right > left && bottom > top) {
                color->copyFromTarget(worker, *depth, uint32_t(left), uint32_t(top), uint32_t(right - left),
                                      uint32_t(bottom - top), shaderLibrary);
            }
        }
        fb->discardLastWrite();
    }
    color->resolveTarget(worker, shaderLibrary);
    if (std::find(copies.sourceTargets.begin(), copies.sourceTargets.end(), color) == copies.sourceTargets.end()) {
        copies.sourceTargets.push_back(color);
    }
    if (copy.discardFirst) {
        discards.textures.push_back({copy.texture.get(), Layout::COLOR_WRITE});
        copy.discardFirst = false;
    }
    if (color->tileCopySet == nullptr) {
        // The target owns the set as its plain base (no virtual destructor), so it is made as one:
        // TextureCopyPS's input at binding 1.
        auto set = std::make_unique<rhi::RenderDescriptorSetBase>();
        set->builder.begin();
        const uint32_t input = set->builder.addTexture(1);
        set->builder.end();
        set->createDescriptorSet(*worker->device);
        set->setTexture(input, color->getResolvedTexture(), Layout::SHADER_READ, color->getResolvedTextureView());
        color->tileCopySet = std::move(set);
    }
    CommandListCopyRegion region;
    region.source = color->getResolvedTexture();
    region.destination = copy.texture.get();
    region.framebuffer = copy.framebuffer.get();
    region.descriptorSet = color->tileCopySet->descriptorSet.get();
    region.constants = copyConstants(copy, color->width, color->height);
    region.width = copy.width;
    region.height = copy.height;
    copies.regions.push_back(region);
}

void FramebufferManager::reinterpretTileRecord(RenderWorker* worker, const FramebufferOperation& operation,
                                               TextureLookup* textureCache, uint64_t submission, bool usesHDR,
                                               CommandListReinterpretations& reinterpretations,
                                               CommandListDiscards& discards) {
    const auto& op = operation.reinterpretTile;
    const auto srcFound = tileCopies.find(op.srcId);
    const auto dstFound = tileCopies.find(op.dstId);
    if (srcFound == tileCopies.end() || dstFound == tileCopies.end()) {
        return;
    }
    TileCopy& src = srcFound->second;
    TileCopy& dst = dstFound->second;
    if (src.ignore || src.texture == nullptr || dst.ignore || dst.texture == nullptr) {
        return;
    }
    rhi::RenderTexture* palette = nullptr;
    if (op.tlutHash != 0 && textureCache != nullptr) {
        palette = textureCache->useTextureResource(op.tlutHash, submission);
    }
    if (palette == nullptr) {
        palette = placeholderPalette(worker);
        if (palette == nullptr) {
            return; // already reported
        }
    }
    ReinterpretDescriptorSet* set = nullptr;
    try {
        set = nextReinterpretSet(worker);
    } catch (const std::exception& e) {
        skipLine("reinterpretation", dst.id, dst.width, dst.height, e.what());
        return;
    }
    if (dst.discardFirst) {
        discards.textures.push_back({dst.texture.get(), Layout::GENERAL});
        dst.discardFirst = false;
    }
    set->setTexture(set->gInputColor, src.texture.get(), Layout::SHADER_READ);
    set->setTexture(set->gInputTLUT, palette, Layout::SHADER_READ);
    set->setTexture(set->gOutput, dst.texture.get(), Layout::GENERAL);
    CommandListReinterpretDispatch dispatch;
    dispatch.source = src.texture.get();
    dispatch.destination = dst.texture.get();
    dispatch.palette = palette;
    dispatch.descriptorSet = set->descriptorSet.get();
    dispatch.constants = reinterpretConstants(dst, operation, writeTimestamp, usesHDR);
    reinterpretations.dispatches.push_back(dispatch);
}

void FramebufferManager::recordOperations(RenderWorker* worker, FramebufferChangePool* pool,
                                          const FramebufferStorage* storage, const ShaderLibrary& shaderLibrary,
                                          TextureLookup* textureCache, std::span<const FramebufferOperation> operations,
                                          RenderTargetManager& renderTargetManager, glm::vec2 resolutionScale,
                                          uint32_t pairIndex, uint64_t submission, NativeTarget* nativeTarget) {
    (void)resolutionScale; // the setup used it
    CommandListCopies& copies = threadCopies;
    CommandListReinterpretations& reinterpretations = threadReinterpretations;
    CommandListDiscards& discards = threadDiscards;
    copies.regions.clear();
    copies.sourceTargets.clear();
    reinterpretations.dispatches.clear();
    discards.textures.clear();

    for (const FramebufferOperation& operation : operations) {
        switch (operation.type) {
        case FramebufferOperation::Type::CreateTileCopy:
            createTileCopyRecord(worker, operation, pool, storage, shaderLibrary, renderTargetManager, pairIndex,
                                 nativeTarget, copies, discards);
            break;
        case FramebufferOperation::Type::ReinterpretTile:
            reinterpretTileRecord(worker, operation, textureCache, submission, renderTargetManager.usesHDR,
                                  reinterpretations, discards);
            break;
        case FramebufferOperation::Type::WriteChanges:
            if (pool != nullptr) {
                writeChanges(worker, *pool, operation, renderTargetManager, shaderLibrary);
            }
            break;
        default:
            break;
        }
    }

    rhi::RenderCommandList& list = *worker->commandList;
    if (!discards.textures.empty()) {
        clearBarriers();
        for (const CommandListDiscard& discard : discards.textures) {
            addBarrier(discard.texture, discard.layout);
        }
        recordBarriers(list, rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE);
        for (const CommandListDiscard& discard : discards.textures) {
            list.discardTexture(discard.texture);
        }
    }

    if (!copies.regions.empty()) {
        // Every destination drawable and every source readable, in one barrier call.
        clearBarriers();
        for (const CommandListCopyRegion& region : copies.regions) {
            addBarrier(region.destination, Layout::COLOR_WRITE);
        }
        for (RenderTarget* target : copies.sourceTargets) {
            addBarrier(target->getResolvedTexture(), Layout::SHADER_READ);
        }
        recordBarriers(list, rhi::RenderBarrierStage::GRAPHICS);
        const ShaderRecord& entry = shaderLibrary.textureCopy;
        list.setPipeline(entry.pipeline.get());
        list.setGraphicsPipelineLayout(entry.pipelineLayout.get());
        list.setVertexBuffers(0, nullptr, 0, nullptr);
        const rhi::RenderDescriptorSet* boundSet = nullptr;
        for (const CommandListCopyRegion& region : copies.regions) {
            list.setFramebuffer(region.framebuffer);
            const rhi::RenderViewport viewport{0.0f, 0.0f, float(region.width), float(region.height), 0.0f, 1.0f};
            const rhi::RenderRect scissor{0, 0, int32_t(region.width), int32_t(region.height)};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            if (region.descriptorSet != boundSet) {
                list.setGraphicsDescriptorSet(region.descriptorSet, 0);
                boundSet = region.descriptorSet;
            }
            list.setGraphicsPushConstants(0, &region.constants);
            list.drawInstanced(3, 1, 0, 0);
        }
        // On to the state in which draws sample them.
        clearBarriers();
        for (const CommandListCopyRegion& region : copies.regions) {
            addBarrier(region.destination, Layout::SHADER_READ);
        }
        recordBarriers(list, rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE);
    }

    if (!reinterpretations.dispatches.empty()) {
        // Destinations writable by the compute shader; what it reads in the state it reads it.
        clearBarriers();
        for (const CommandListReinterpretDispatch& dispatch : reinterpretations.dispatches) {
            addBarrier(dispatch.destination, Layout::GENERAL);
        }
        for (const CommandListReinterpretDispatch& dispatch : reinterpretations.dispatches) {
            addBarrier(dispatch.source, Layout::SHADER_READ);
            addBarrier(dispatch.palette, Layout::SHADER_READ);
        }
        recordBarriers(list, rhi::RenderBarrierStage::COMPUTE);
        const ShaderRecord& entry = shaderLibrary.fbReinterpret;
        list.setPipeline(entry.pipeline.get());
        list.setComputePipelineLayout(entry.pipelineLayout.get());
        for (const CommandListReinterpretDispatch& dispatch : reinterpretations.dispatches) {
            list.setComputeDescriptorSet(dispatch.descriptorSet, 0);
            list.setComputePushConstants(0, &dispatch.constants);
            list.dispatch((dispatch.constants.resolution[0] + 7) / 8, (dispatch.constants.resolution[1] + 7) / 8, 1);
        }
        clearBarriers();
        for (const CommandListReinterpretDispatch& dispatch : reinterpretations.dispatches) {
            addBarrier(dispatch.destination, Layout::SHADER_READ);
        }
        recordBarriers(list, rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE);
    }
}

void FramebufferManager::performOperations(RenderWorker* worker, FramebufferChangePool* pool,
                                           const FramebufferStorage* storage, const ShaderLibrary& shaderLibrary,
                                           TextureLookup* textureCache, std::span<const FramebufferOperation> operations,
                                           RenderTargetManager& renderTargetManager, glm::vec2 resolutionScale,
                                           uint32_t pairIndex, uint64_t submission,
                                           std::unordered_set<RenderTarget*>& resized) {
    resetOperations(0);
    setupOperations(worker, operations, resolutionScale, renderTargetManager, resized);
    recordOperations(worker, pool, storage, shaderLibrary, textureCache, operations, renderTargetManager,
                     resolutionScale, pairIndex, submission, nullptr);
}

} // namespace RE64
