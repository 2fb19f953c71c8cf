// Tile copies and reinterpretations on the render side, before anything is recorded: sizes,
// textures and the render targets the copies read.
#include "re64/frame/framebuffer_manager.hpp"

#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

constexpr uint32_t MaxCopySize = 16384;

uint32_t roundUp32(uint32_t value) { return uint32_t((uint64_t(value) + 31) & ~uint64_t(31)); }

// lround of a single-precision product, clamped.
uint32_t scaledClamped(uint32_t value, float scale, long low) {
    return uint32_t(std::clamp<long>(std::lround(float(value) * scale), low, long(MaxCopySize)));
}

} // namespace

ReinterpretDescriptorSet::ReinterpretDescriptorSet(rhi::RenderDevice* device) {
    builder.begin();
    gInputColor = builder.addTexture(1);
    gInputTLUT = builder.addTexture(2);
    gOutput = builder.addReadWriteTexture(3);
    builder.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

FramebufferManager::ReinterpretSize FramebufferManager::reinterpretSize(uint32_t srcWidth, uint32_t srcHeight,
                                                                        uint8_t srcSiz, uint8_t dstSiz) {
    ReinterpretSize size;
    uint64_t width = srcWidth;
    if (srcSiz < dstSiz) {
        width >>= (dstSiz - srcSiz);
        size.sampleScale = float(1u << (dstSiz - srcSiz));
    } else if (dstSiz < srcSiz) {
        width <<= (srcSiz - dstSiz);
        size.sampleScale = 1.0f / float(1u << (srcSiz - dstSiz));
    }
    size.width = uint32_t(std::clamp<uint64_t>(width, 1, MaxCopySize));
    size.height = std::clamp<uint32_t>(srcHeight, 1, MaxCopySize);
    return size;
}

void FramebufferManager::setupOperations(RenderWorker* worker, std::span<const FramebufferOperation> operations,
                                         glm::vec2 resolutionScale, RenderTargetManager& renderTargetManager,
                                         std::unordered_set<RenderTarget*>& resized) {
    for (const FramebufferOperation& operation : operations) {
        switch (operation.type) {
        case FramebufferOperation::Type::CreateTileCopy:
            createTileCopySetup(worker, operation, resolutionScale, renderTargetManager, resized);
            break;
        case FramebufferOperation::Type::ReinterpretTile:
            reinterpretTileSetup(worker, operation, renderTargetManager.usesHDR);
            break;
        default:
            break; // writes of CPU changes need nothing allocated
        }
    }
}

bool FramebufferManager::prepareCopyTexture(RenderWorker* worker, TileCopy& copy, uint32_t width, uint32_t height,
                                            bool usesHDR, bool withFramebuffer) {
    if (copy.texture != nullptr && (copy.textureWidth < width || copy.textureHeight < height)) {
        // No recorded work of any worker on this queue may still use the texture about to go.
        worker->waitForSharedQueueSubmissions();
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    try {
        if (copy.texture == nullptr) {
            // Textures only grow, and by steps of 32 so that similar tiles share them.
            const uint32_t textureWidth = std::max(copy.textureWidth, roundUp32(width));
            const uint32_t textureHeight = std::max(copy.textureHeight, roundUp32(height));
            copy.textureWidth = 0;
            copy.textureHeight = 0;
            copy.texture = RenderTarget::createTargetTexture(
                *worker->device, textureWidth, textureHeight, RenderTarget::colorBufferFormat(usesHDR), {},
                rhi::RenderTextureFlag::RENDER_TARGET | rhi::RenderTextureFlag::STORAGE, false);
            if (copy.texture == nullptr) {
                throw std::runtime_error("no texture was returned");
            }
            copy.texture->setName("Framebuffer Tile Copy #" + std::to_string(copy.id));
            copy.textureWidth = textureWidth;
            copy.textureHeight = textureHeight;
            copy.discardFirst = true;
        }
        if (withFramebuffer && copy.framebuffer == nullptr) {
            const rhi::RenderTexture* colors[] = {copy.texture.get()};
            rhi::RenderFramebufferDesc desc;
            desc.colorAttachments = colors;
            desc.colorAttachmentsCount = 1;
            copy.framebuffer = worker->device->createFramebuffer(desc);
            if (copy.framebuffer == nullptr) {
                throw std::runtime_error("no framebuffer was returned");
            }
        }
    } catch (const std::exception& e) {
        // Without its texture the copy is skipped like one without a source; nothing half-made stays.
        std::fprintf(stderr, "RE64: Framebuffer tile copy %llu of %ux%u skipped: %s\n",
                     static_cast<unsigned long long>(copy.id), width, height, e.what());
        std::fflush(stderr);
        copy.framebuffer.reset();
        copy.texture.reset();
        copy.textureWidth = 0;
        copy.textureHeight = 0;
        copy.discardFirst = false;
        copy.ignore = true;
        return false;
    }
    return true;
}

void FramebufferManager::createTileCopySetup(RenderWorker* worker, const FramebufferOperation& operation,
                                             glm::vec2 resolutionScale, RenderTargetManager& renderTargetManager,
                                             std::unordered_set<RenderTarget*>& resized) {
    const auto& op = operation.createTileCopy;
    TileCopy& copy = tileCopies[op.id];
    copy.id = op.id;
    Framebuffer* fb = find(op.address);
    if (fb == nullptr) {
        copy.ignore = true;
        return;
    }
    const FramebufferTile& tile = op.tile;
    copy.width = scaledClamped(tile.right - tile.left, resolutionScale.x, 1);
    copy.height = scaledClamped(tile.bottom - tile.top, resolutionScale.y, 1);
    copy.left = int32_t(scaledClamped(tile.left, resolutionScale.x, 0));
    copy.top = int32_t(scaledClamped(tile.top, resolutionScale.y, 0));
    copy.address = op.address;
    copy.ditherPattern = tile.ditherPattern;
    copy.ulScaleS = true;
    copy.ulScaleT = true;
    copy.texelShift = {0, 0};
    copy.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
    copy.ditherOffset = {copy.left, copy.top};
    copy.sampleScale = 1.0f;
    copy.readColorFromStorage = false;
    copy.readDepthFromStorage = false;
    copy.ignore = false;
    if (!prepareCopyTexture(worker, copy, copy.width, copy.height, renderTargetManager.usesHDR, true)) {
        return;
    }

    // The targets the copy reads grow to the framebuffer's scaled size; a target that grew lost its
    // pixels and is refilled from the workload's snapshots when the copy is recorded.
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    uint32_t misalignX = 0;
    RenderTarget::computeScaledSize(fb->width, fb->height, resolutionScale, scaledWidth, scaledHeight, misalignX);
    // True when the target of that type grew.
    const auto grow = [&](Framebuffer::Type type) {
        RenderTarget* target = renderTargetManager.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, type));
        if (!target->resize(worker, scaledWidth, scaledHeight)) {
            return false;
        }
        target->resolutionScale = resolutionScale;
        resized.insert(target);
        return true;
    };
    copy.readColorFromStorage = grow(Framebuffer::Type::Color);
    copy.readDepthFromStorage = fb->usedAsDepth && grow(Framebuffer::Type::Depth);
}

void FramebufferManager::reinterpretTileSetup(RenderWorker* worker, const FramebufferOperation& operation,
                                              bool usesHDR) {
    const auto& op = operation.reinterpretTile;
    TileCopy& src = tileCopies[op.srcId];
    src.id = op.srcId;
    TileCopy& dst = tileCopies[op.dstId];
    dst.id = op.dstId;
    if (src.texture == nullptr) {
        src.ignore = true;
        dst.ignore = true;
        return;
    }
    const ReinterpretSize size = reinterpretSize(src.width, src.height, op.srcSiz, op.dstSiz);
    dst.ulScaleS = op.ulScaleS;
    dst.ulScaleT = op.ulScaleT;
    dst.texelShift = op.texelShift;
    dst.texelMask = op.texelMask;
    dst.width = size.width;
    dst.height = size.height;
    dst.ditherOffset = src.ditherOffset;
    dst.sampleScale = size.sampleScale;
    dst.ditherPattern = src.ditherPattern;
    dst.readColorFromStorage = false;
    dst.readDepthFromStorage = false;
    // A source the copy setup found without its framebuffer stays ignored: its texture holds
    // another generation's pixels.
    dst.ignore = false;
    prepareCopyTexture(worker, dst, size.width, size.height, usesHDR, false);
}

} // namespace RE64
