// Rendering to RAM at the full sync: the workload's framebuffer pairs are rendered here, on the
// graphics thread, and every rendered colour and depth image is copied back into RDRAM at native
// resolution, so that the game can read back what it drew before the render thread gets to it.
// Pairs go in batches: one command list up to the next pair that reads a framebuffer (every pair
// alone when the GPU does not copy), each recorded, executed and waited for before its pixels reach
// RDRAM.

#include "re64/state/state.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/frame/draw_call_rules.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/frame/rdram_write_trace.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/passes/texture_cache_access.hpp"
#include "re64/frame/texture_cache_sync.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace RE64 {

namespace {

constexpr uint8_t DepthPixelSize = 2; // 16-bit
constexpr uint32_t GPUTileBytes = 56;
constexpr uint32_t ConsoleRDRAM = 0x800000;
constexpr uint32_t NoGameCallLimit = 0xFFFFFFFFu;

// Rows [first, end) of an image, clipped to what lies inside RDRAM; whole rows only.
uint32_t rowsInsideRDRAM(uint32_t address, uint32_t rowBytes, uint64_t rdramSize) {
    const uint64_t limit = std::min<uint64_t>(rdramSize, ConsoleRDRAM);
    if (rowBytes == 0 || address >= limit) {
        return 0;
    }
    return uint32_t(std::min<uint64_t>((limit - address) / rowBytes, 0xFFFFFFFFu));
}

// Pixels of a quarter-pixel rectangle, never negative: left, top, width, height.
struct PixelRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

PixelRect pixelRect(const FixedRect& rect) {
    if (rect.isEmpty()) {
        return {};
    }
    const int32_t left = std::max(rect.left(false), 0);
    const int32_t top = std::max(rect.top(false), 0);
    const int32_t right = std::max(rect.right(true), left);
    const int32_t bottom = std::max(rect.bottom(true), top);
    return {uint32_t(left), uint32_t(top), uint32_t(right - left), uint32_t(bottom - top)};
}

} // namespace

// The framebuffers and render targets of one pair, computed the same way wherever the pair is
// prepared, recorded or copied back.
struct State::RenderToRAMPair {
    Framebuffer* color = nullptr;
    Framebuffer* depth = nullptr;
    uint32_t rows = 0;
    uint32_t colorWidth = 0;
    uint32_t depthWidth = 0;
    uint32_t colorRowStart = 0;
    uint32_t colorRowEnd = 0;
    uint32_t depthRowStart = 0;
    uint32_t depthRowEnd = 0;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
};

// One full sync's rendering to RAM; the scratch containers are reused from one full sync to the next.
struct State::RenderToRAM {
    Workload& workload;
    RenderWorker& worker;
    FramebufferRenderer& renderer;
    TextureCacheAccess& textures;
    const ShaderLibrary& shaderLibrary;
    RenderTargetManager& targets;
    RenderFramebufferManager& renderFramebuffers;
    std::vector<std::pair<RenderTarget*, RenderTarget*>>& colorDepthPairs;
    std::unordered_set<RenderTarget*>& resizedTargets;
    std::vector<BufferUploader*>& bufferUploaders;
    std::vector<RenderToRAMPair> pairs; // by pair index
    std::vector<bool> skipped;          // by pair index
    uint32_t processed = 0;
    uint32_t framebufferIndex = 0;
    bool rspProcessed = false;
    uint32_t tileCount = 0;
    const glm::vec2 resolutionScale{1.0f, 1.0f};
};

bool State::renderToRAMPair(const FramebufferPair& pair, RenderToRAMPair& out) {
    // 1.
    out = RenderToRAMPair();
    if (pair.drawColorRect.isEmpty()) {
        return false;
    }
    // 2-3.
    out.rows = uint32_t(std::max(pair.drawColorRect.bottom(true), 0));
    out.colorWidth = usedImageWidth(pair.drawColorRect, pair.colorWidth);
    out.color = &framebufferManager.get(pair.colorAddress, pair.colorSiz, out.colorWidth, out.rows);
    // 4.
    if (pair.depthRead || pair.depthWrite) {
        out.depthWidth = pair.drawDepthRect.isEmpty() ? 0 : usedImageWidth(pair.drawDepthRect, pair.colorWidth);
        out.depth = &framebufferManager.get(pair.depthAddress, DepthPixelSize,
                                            out.depthWidth != 0 ? out.depthWidth : pair.colorWidth, out.rows);
        out.depth->usedAsDepth = true;
    }
    // 5.
    out.colorRowStart = uint32_t(std::max(pair.drawColorRect.top(false), 0));
    out.colorRowEnd = out.rows;
    if (out.depthWidth != 0) {
        out.depthRowStart = uint32_t(std::max(pair.drawDepthRect.top(false), 0));
        out.depthRowEnd = uint32_t(std::max(pair.drawDepthRect.bottom(true), 0));
    }
    // 6.
    out.colorTarget = renderTargetManager->get(
        RenderTargetKey(out.color->addressStart, out.color->width, out.color->siz, Framebuffer::Type::Color), false);
    if (out.depth != nullptr) {
        out.depthTarget = renderTargetManager->get(
            RenderTargetKey(out.depth->addressStart, out.depth->width, out.depth->siz, Framebuffer::Type::Depth),
            false);
    }
    return true;
}

void State::renderFramebufferPairsToRAM(Workload& workload, uint32_t& loadOperationCursor, uint32_t& tileCursor) {
    auto* renderer = dynamic_cast<FramebufferRenderer*>(framebufferRenderer.get());
    auto* textures = dynamic_cast<TextureCacheAccess*>(external.textureCache);
    if (renderer == nullptr || renderFramebufferManager == nullptr || renderTargetManager == nullptr ||
        rspProcessor == nullptr || external.framebufferGraphicsWorker == nullptr ||
        external.framebufferGraphicsWorker->commandList == nullptr || external.shaderLibrary == nullptr) {
        throw std::logic_error("Rendering to RAM needs the GPU framebuffer renderer and its worker");
    }
    if (textures == nullptr) {
        throw std::logic_error("Rendering to RAM needs a texture cache with read epochs");
    }
    thread_local std::vector<std::pair<RenderTarget*, RenderTarget*>> colorDepthPairs;
    thread_local std::unordered_set<RenderTarget*> resizedTargets;
    thread_local std::vector<BufferUploader*> bufferUploaders;
    RenderToRAM pass{workload,
                     *external.framebufferGraphicsWorker,
                     *renderer,
                     *textures,
                     *external.shaderLibrary,
                     *renderTargetManager,
                     *renderFramebufferManager,
                     colorDepthPairs,
                     resizedTargets,
                     bufferUploaders,
                     {},
                     {}};
    pass.tileCount = tileCursor;
    prepareRenderToRAMTargets(pass);

    // Batching. 1.
    renderToRAMRead = textures->acquireTextureRead();
    renderToRAMReadOpen = true;
    try {
        beginRenderToRAMBatch(pass);
        renderBatches(pass, loadOperationCursor, tileCursor);
    } catch (...) {
        // The epoch would keep the cache's textures alive for good.
        releaseRenderToRAMRead();
        throw;
    }
}

void State::releaseRenderToRAMRead() {
    if (!renderToRAMReadOpen) {
        return;
    }
    renderToRAMReadOpen = false;
    if (auto* textures = dynamic_cast<TextureCacheAccess*>(external.textureCache)) {
        textures->releaseTextureRead(renderToRAMRead);
    }
}

void State::beginRenderToRAMBatch(RenderToRAM& pass) {
    framebufferChangePool.reset();
    pass.worker.commandList->begin();
    framebufferManager.resetOperations(0);
    pass.renderer.resetFramebuffers(&pass.worker, false, pass.workload.ditherNoiseStrength, pass.targets.multisampling,
                                    0, nullptr);
    pass.framebufferIndex = 0;
}

void State::renderBatches(RenderToRAM& pass, uint32_t& loadOperationCursor, uint32_t& tileCursor) {
    Workload& workload = pass.workload;
    // 2. Without GPU copies every pair after the first starts a batch of its own, so that its
    // CPU-side reads see the earlier pairs' pixels in RDRAM.
    const bool copyWithGPU = external.emulatorConfig == nullptr || external.emulatorConfig->copyWithGPU;
    for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
        FramebufferPair& pair = workload.fbPairs[i];
        if (!copyWithGPU) {
            pair.syncRegionsTMEM = i != 0;
        }
        if (pair.syncRegionsTMEM) {
            renderPendingPairs(pass, i);
            beginRenderToRAMBatch(pass);
        }
        fullSyncFramebufferPairTiles(workload, pair, loadOperationCursor, tileCursor);
        pass.tileCount = tileCursor;
    }
    // 3.
    renderPendingPairs(pass, workload.fbPairCount);
}

void State::prepareRenderToRAMTargets(RenderToRAM& pass) {
    // 1.
    pass.resizedTargets.clear();
    pass.colorDepthPairs.clear();
    pass.pairs.assign(pass.workload.fbPairCount, RenderToRAMPair());
    pass.skipped.assign(pass.workload.fbPairCount, true);
    // 2.
    for (uint32_t i = 0; i < pass.workload.fbPairCount; ++i) {
        RenderToRAMPair& p = pass.pairs[i];
        if (!renderToRAMPair(pass.workload.fbPairs[i], p)) {
            continue;
        }
        pass.skipped[i] = false;
        uint32_t width = std::max(p.colorTarget->width, p.color->width);
        uint32_t height = std::max(p.colorTarget->height, p.rows);
        if (p.depthTarget != nullptr) {
            width = std::max(width, p.depthTarget->width);
            height = std::max(height, p.depthTarget->height);
        }
        // Older read-backs are of no use to the copies below.
        p.color->nativeTarget.resetBufferHistory();
        if (p.depth != nullptr) {
            p.depth->nativeTarget.resetBufferHistory();
        }
        if (p.colorTarget->resize(&pass.worker, width, height)) {
            pass.resizedTargets.insert(p.colorTarget);
            p.color->loadedRows = 0;
        }
        if (p.depth != nullptr) {
            pass.colorDepthPairs.emplace_back(p.colorTarget, p.depthTarget);
            if (p.depthTarget->resize(&pass.worker, width, height)) {
                pass.resizedTargets.insert(p.depthTarget);
                p.depth->loadedRows = 0;
            }
        } else {
            if (sharedDepthTarget == nullptr) {
                sharedDepthTarget = std::make_unique<RenderTarget>(0, Framebuffer::Type::Depth,
                                                                   pass.targets.multisampling, pass.targets.usesHDR);
                sharedDepthTarget->setupDepth(&pass.worker, width, height);
            }
            if (sharedDepthTarget->resize(&pass.worker, width, height)) {
                pass.resizedTargets.insert(sharedDepthTarget.get());
            }
            pass.colorDepthPairs.emplace_back(p.colorTarget, sharedDepthTarget.get());
        }
    }
    // 3-4.
    resizeDepthTargets(pass);
    destroyResizedFramebuffers(pass);
}

void State::resizeDepthTargets(RenderToRAM& pass) {
    for (auto& [color, depth] : pass.colorDepthPairs) {
        if (depth->resize(&pass.worker, color->width, color->height)) {
            pass.resizedTargets.insert(depth);
        }
    }
}

void State::destroyResizedFramebuffers(RenderToRAM& pass) {
    for (RenderTarget* target : pass.resizedTargets) {
        pass.renderFramebuffers.destroyAllWithRenderTarget(target);
    }
    pass.resizedTargets.clear();
}

void State::renderPendingPairs(RenderToRAM& pass, uint32_t end) {
    Workload& workload = pass.workload;
    RenderWorker* worker = &pass.worker;
    // 1.
    for (uint32_t i = pass.processed; i < end; ++i) {
        const FramebufferPair& pair = workload.fbPairs[i];
        framebufferManager.setupOperations(worker, pair.startOperations, pass.resolutionScale, pass.targets,
                                           pass.resizedTargets);
        framebufferManager.setupOperations(worker, pair.endOperations, pass.resolutionScale, pass.targets,
                                           pass.resizedTargets);
    }
    // 2.
    if (!pass.resizedTargets.empty()) {
        resizeDepthTargets(pass);
        destroyResizedFramebuffers(pass);
    }
    // 3.
    const EmulatorConfiguration defaults;
    const EmulatorConfiguration& config = external.emulatorConfig != nullptr ? *external.emulatorConfig : defaults;
    for (uint32_t i = pass.processed; i < end; ++i) {
        if (pass.skipped[i]) {
            continue;
        }
        const FramebufferPair& pair = workload.fbPairs[i];
        RenderToRAMPair& p = pass.pairs[i];
        renderToRAMPair(pair, p);
        RenderTarget* depthTarget = p.depthTarget != nullptr ? p.depthTarget : sharedDepthTarget.get();
        RenderFramebufferKey key;
        key.colorTargetKey = RenderTargetKey(p.color->addressStart, p.color->width, p.color->siz,
                                             Framebuffer::Type::Color);
        key.depthTargetKey = p.depth != nullptr
                                 ? RenderTargetKey(p.depth->addressStart, p.depth->width, p.depth->siz,
                                                   Framebuffer::Type::Depth)
                                 : RenderTargetKey(0, p.color->width, DepthPixelSize, Framebuffer::Type::Depth);
        FramebufferRenderer::DrawParams params;
        params.worker = worker;
        params.fbStorage = pass.renderFramebuffers.get(key, p.colorTarget, depthTarget);
        params.workload = &workload;
        params.fbPairIndex = i;
        params.fbWidth = pair.colorWidth;
        params.fbHeight = p.colorWidth;
        params.targetWidth = pair.colorWidth;
        params.targetHeight = p.colorWidth;
        params.rasterShaderCache = external.rasterShaderCache;
        params.resolutionScale = float2(pass.resolutionScale.x, pass.resolutionScale.y);
        params.aspectRatioSource = 1.0f;
        params.aspectRatioTarget = 1.0f;
        params.modernLightingVeto = 0;
        params.workloadSequence = workload.submissionCounter;
        params.displayFrameDuration = 0.0f;
        params.ubershadersOnly = 0;
        params.postBlendNoise = config.postBlendNoise ? 1 : 0;
        params.postBlendNoiseNegative = config.postBlendNoiseNegative ? 1 : 0;
        params.maxGameCall = NoGameCallLimit;
        pass.renderer.addFramebuffer(params);
    }
    // 4.
    if (textureCacheSync != nullptr) {
        textureCacheSync->waitForGPUUploads();
    }
    pass.renderer.updateTextureCache(pass.textures);
    // 5. Only the tiles prepared so far: later pairs' textures may not be uploaded yet. Without any
    // tile one empty tile is uploaded all the same: the raster shaders bind the buffer regardless.
    pass.bufferUploaders.clear();
    if (external.tilesUploader == nullptr) {
        throw std::logic_error("Rendering to RAM needs the tile uploader");
    }
    if (pass.tileCount != 0) {
        workload.drawData.gpuTiles.resize(std::max<size_t>(workload.drawData.gpuTiles.size(), pass.tileCount));
        pass.renderer.createGPUTiles(workload.drawData.callTiles.data(), pass.tileCount,
                                     workload.drawData.gpuTiles.data(), framebufferManager, pass.textures,
                                     workload.submissionCounter, nullptr);
    } else if (workload.drawData.gpuTiles.empty()) {
        workload.drawData.gpuTiles.resize(1);
    }
    thread_local std::vector<BufferUploader::Upload> tileUploads(1);
    BufferUploader::Upload& upload = tileUploads[0];
    upload.data = workload.drawData.gpuTiles.data();
    upload.begin = 0;
    upload.end = std::max<uint32_t>(pass.tileCount, 1);
    upload.stride = GPUTileBytes;
    upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
    upload.formats.clear();
    upload.bufferPair = &workload.drawBuffers.pairs[DrawBufferPair::GPUTiles];
    upload.uploadSlot = BufferPair::NoSlot;
    external.tilesUploader->submit(worker, tileUploads);
    pass.bufferUploaders.push_back(external.tilesUploader);
    // 6. The vertex pass and the draw-data copies belong to the first batch only.
    RSPProcessor* rsp = nullptr;
    if (!pass.rspProcessed) {
        pass.bufferUploaders.push_back(external.drawDataUploader);
        pass.bufferUploaders.push_back(external.drawDataUploaderSecondary);
        rsp = rspProcessor.get();
        pass.rspProcessed = true;
    }
    // 7.
    pass.renderer.endFramebuffers(worker, workload.drawBuffers, workload.outputBuffers, false);
    const std::vector<BufferUploader*> uploaders = pass.bufferUploaders;
    pass.renderer.recordSetup(worker, uploaders, rsp, nullptr, &workload.outputBuffers, false);
    // 8.
    for (uint32_t i = pass.processed; i < end; ++i) {
        const FramebufferPair& pair = workload.fbPairs[i];
        recordPairOperations(pass, i, pair.startOperations);
        if (!pass.skipped[i]) {
            recordPair(pass, i);
        }
        recordPairOperations(pass, i, pair.endOperations);
    }
    // 9. The GPU copies read staging buffers the uploaders' threads fill: wait before executing.
    worker->commandList->end();
    pass.renderer.waitForUploaders();
    worker->execute();
    worker->wait();
    // 10.
    for (uint32_t i = pass.processed; i < end; ++i) {
        if (pass.skipped[i]) {
            continue;
        }
        const RenderToRAMPair& p = pass.pairs[i];
        copyFramebufferToRDRAM(*p.color, p.colorWidth, p.colorRowStart, std::min(p.color->height, p.colorRowEnd), i,
                               "color", &workload.fbPairs[i]);
        if (p.depthWidth != 0) {
            copyFramebufferToRDRAM(*p.depth, p.depthWidth, p.depthRowStart, std::min(p.depth->height, p.depthRowEnd),
                                   i, "depth", &workload.fbPairs[i]);
        }
    }
    // 11.
    pass.processed = end;
}

void State::recordPairOperations(RenderToRAM& pass, uint32_t pairIndex,
                                 const std::vector<FramebufferOperation>& operations) {
    framebufferManager.recordOperations(&pass.worker, &pass.workload.fbChangePool, &pass.workload.fbStorage,
                                        pass.shaderLibrary, external.textureCache, operations, pass.targets,
                                        pass.resolutionScale, pairIndex, pass.workload.submissionCounter, nullptr);
}

bool State::synchronizeRenderToRAMTarget(RenderToRAM& pass, uint32_t pairIndex, Framebuffer& framebuffer,
                                         RenderTarget& target, bool readFromRAM, uint8_t fmt) {
    const bool depth = target.isDepth();
    const Framebuffer::Type type = depth ? Framebuffer::Type::Depth : Framebuffer::Type::Color;
    const Framebuffer::Type other = depth ? Framebuffer::Type::Color : Framebuffer::Type::Depth;
    RenderWorker* worker = &pass.worker;
    bool reload = false;
    if (readFromRAM) {
        // The CPU changed the image in RDRAM since it was drawn.
        framebuffer.discardLastWrite();
        reload = true;
    } else if (framebuffer.isLastWriteDifferent(type)) {
        RenderTarget* source = pass.targets.get(
            RenderTargetKey(framebuffer.addressStart, framebuffer.width, framebuffer.siz, other), false);
        if (source != nullptr && !source->isEmpty()) {
            const PixelRect dirty = pixelRect(framebuffer.lastWriteRect);
            target.copyFromTarget(worker, *source, dirty.x, dirty.y, dirty.width, dirty.height, pass.shaderLibrary);
            framebuffer.discardLastWrite();
        } else if (framebuffer.loadedRows == 0) {
            reload = true;
        }
    } else if (framebuffer.loadedRows == 0) {
        reload = true;
    }
    if (reload) {
        if (depth) {
            target.clearDepthTarget(worker);
        } else {
            target.clearColorTarget(worker);
        }
        framebuffer.loadedRows = 0;
    }
    bool received = false;
    if (framebuffer.loadedRows < framebuffer.height) {
        const uint32_t rowBytes = framebuffer.imageRowBytes(framebuffer.width);
        const uint32_t first = framebuffer.loadedRows;
        // Rows past the end of RDRAM have no bytes to load; they stay as the target holds them.
        const uint32_t end =
            std::min(framebuffer.height, rowsInsideRDRAM(framebuffer.addressStart, rowBytes, rdramSize));
        if (end > first) {
            const uint32_t missing = end - first;
            const uint32_t address = framebuffer.addressStart + rowBytes * first;
            pass.workload.fbStorage.store(pairIndex, address, rdram + address, rowBytes * missing);
            FramebufferChange* change = framebuffer.readChangeFromStorage(
                worker, framebuffer.nativeTarget, pass.workload.fbStorage, framebufferChangePool, type, fmt, pairIndex,
                first, missing, pass.shaderLibrary);
            if (change != nullptr) {
                target.copyFromChanges(worker, *change, framebuffer.width, missing, first, pass.shaderLibrary);
                received = true;
            }
        }
        framebuffer.loadedRows = framebuffer.height;
    }
    return received;
}

void State::recordPair(RenderToRAM& pass, uint32_t pairIndex) {
    const FramebufferPair& pair = pass.workload.fbPairs[pairIndex];
    RenderToRAMPair& p = pass.pairs[pairIndex];
    RenderWorker* worker = &pass.worker;
    // 1-2.
    synchronizeRenderToRAMTarget(pass, pairIndex, *p.color, *p.colorTarget, pair.colorRead, pair.colorFmt);
    bool depthWasColor = false;
    bool depthReceived = false;
    if (p.depth != nullptr) {
        depthWasColor = p.depth->lastWriteType == Framebuffer::Type::Color;
        depthReceived = synchronizeRenderToRAMTarget(pass, pairIndex, *p.depth, *p.depthTarget, pair.depthImageRead,
                                                     Framebuffer::DepthFormat);
    }
    // 3.
    pass.renderer.recordFramebuffer(worker, pass.framebufferIndex, nullptr, nullptr);
    ++pass.framebufferIndex;
    framebufferManager.nextWriteTimestamp();
    // 4.
    p.color->lastWriteRect.merge(pair.drawColorRect);
    p.color->lastWriteType = Framebuffer::Type::Color;
    if (p.depth != nullptr && (depthWasColor || depthReceived || pair.depthWrite) && p.depthWidth != 0) {
        p.depth->lastWriteRect.merge(pair.drawDepthRect);
        p.depth->lastWriteType = Framebuffer::Type::Depth;
    }
    // 5.
    p.color->copyRenderTargetToNative(worker, *p.colorTarget, p.colorWidth, p.colorRowStart, p.colorRowEnd,
                                      pair.colorFmt, nativeCopyCounter++, pass.shaderLibrary);
    if (p.depthWidth != 0) {
        p.depth->copyRenderTargetToNative(worker, *p.depthTarget, p.depthWidth, p.depthRowStart, p.depthRowEnd,
                                          Framebuffer::DepthFormat, nativeCopyCounter++, pass.shaderLibrary);
    }
}

void State::copyFramebufferToRDRAM(Framebuffer& framebuffer, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                                   uint32_t pairIndex, const char* kind, const FramebufferPair* pair) {
    // Only rows inside RDRAM are written: the memory behind it belongs to someone else.
    const uint32_t inside = rowsInsideRDRAM(framebuffer.addressStart, framebuffer.imageRowBytes(width), rdramSize);
    const uint32_t end = std::min(rowEnd, inside);
    if (end <= rowStart) {
        return;
    }
    RDRAMWriteTrace::Copy copy;
    copy.workloadId = lastWorkloadId;
    copy.pairIndex = pairIndex;
    copy.pair = pair;
    copy.kind = kind;
    copy.width = width;
    copy.rowStart = rowStart;
    copy.rowEnd = end;
    RDRAMWriteTrace& trace = rdramWriteTrace != nullptr ? *rdramWriteTrace : RDRAMWriteTrace::process();
    trace.run(rdram, rdramSize, framebuffer, copy,
              [&]() { framebuffer.copyNativeToRAM(rdram + framebuffer.addressStart, width, rowStart, end); });
}

} // namespace RE64
