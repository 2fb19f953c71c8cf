// Pixels the game's CPU wrote into tracked framebuffers, on their way to the render targets.
#include "re64/frame/framebuffer_manager.hpp"

#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/shader_library.hpp"

#include <algorithm>

namespace RE64 {

void FramebufferManager::uploadRAM(RenderWorker* worker, std::span<Framebuffer* const> framebuffers,
                                   FramebufferChangePool& pool, const RDRAM& rdram, bool allowDiscards,
                                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                                   const ShaderLibrary& shaderLibrary) {
    // Operations already listed (tile copies of a pair still open) stay: they were queued before
    // these changes and run first.
    for (Framebuffer* fb : framebuffers) {
        const uint32_t rowBytes = fb->imageRowBytes(fb->width);
        // Only rows that lie inside the image are read; a framebuffer with none has nothing to upload.
        const uint64_t available = fb->addressStart < rdram.size() ? rdram.size() - fb->addressStart : 0;
        const uint32_t rows =
            rowBytes != 0 ? uint32_t(std::min<uint64_t>(fb->height, available / rowBytes)) : 0;
        if (rows == 0) {
            continue;
        }
        const FramebufferChange::Type kind =
            fb->lastWriteFmt == Framebuffer::DepthFormat ? FramebufferChange::Depth : FramebufferChange::Color;
        FramebufferChange* change = pool.use(worker, kind, fb->width, rows, shaderLibrary.usesHDR);
        const uint32_t changedPixels =
            fb->copyRAMToNativeAndChanges(worker, fb->nativeTarget, *change, rdram.base() + fb->addressStart, 0, rows,
                                          fb->lastWriteFmt, false, shaderLibrary);
        fb->uploadedBytes += (changedPixels << fb->siz) >> 1;
        // A framebuffer the CPU mostly rewrote is cheaper to rebuild from RDRAM than to patch.
        if (allowDiscards && fb->uploadedBytes >= fb->largestImageBytes / 4) {
            discards.push_back(fb->addressStart);
            continue;
        }
        FramebufferOperation operation;
        operation.type = FramebufferOperation::Type::WriteChanges;
        operation.writeChanges.address = fb->addressStart;
        operation.writeChanges.id = change->id;
        operations.push_back(operation);
    }
}

void FramebufferManager::writeChanges(RenderWorker* worker, FramebufferChangePool& pool,
                                      const FramebufferOperation& operation, RenderTargetManager& renderTargetManager,
                                      const ShaderLibrary& shaderLibrary) {
    const Framebuffer* fb = find(operation.writeChanges.address);
    if (fb == nullptr || fb->lastWriteType == Framebuffer::Type::None) {
        return;
    }
    FramebufferChange* change = pool.get(operation.writeChanges.id);
    if (change == nullptr) {
        return;
    }
    RenderTarget* target =
        renderTargetManager.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, fb->lastWriteType), false);
    if (target->isEmpty()) {
        return;
    }
    // The change holds the rows that lay inside RDRAM when it was uploaded.
    target->copyFromChanges(worker, *change, fb->width, std::min(fb->height, change->height), 0, shaderLibrary);
}

} // namespace RE64
