#include "re64/passes/render_framebuffer_manager.hpp"

#include <xxhash.h>

#include <cstdio>
#include <cstdlib>

namespace RE64 {

namespace {

void putLittle(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) {
        out[i] = uint8_t(value >> (8 * i));
    }
}

[[noreturn]] void failInvariant(const char* invariant, const RenderFramebufferKey& key, const RenderTarget* colorTarget,
                                const RenderTarget* depthTarget, const RenderFramebufferStorage* cached) {
    std::fprintf(stderr,
                 "RE64_RENDER_FATAL framebuffer cache invariant=%s modifier=%u requested_color=%p "
                 "requested_depth=%p cached_color=%p cached_depth=%p\n",
                 invariant, key.modifier, static_cast<const void*>(colorTarget),
                 static_cast<const void*>(depthTarget),
                 static_cast<const void*>(cached != nullptr ? cached->colorTarget : nullptr),
                 static_cast<const void*>(cached != nullptr ? cached->depthTarget : nullptr));
    std::fflush(stderr);
    std::quick_exit(1);
}

} // namespace

uint64_t RenderFramebufferKey::hash() const {
    uint8_t bytes[24];
    putLittle(bytes, colorTargetKey.hash(), 8);
    putLittle(bytes + 8, depthTargetKey.hash(), 8);
    putLittle(bytes + 16, modifier, 4);
    putLittle(bytes + 20, 0, 4);
    return XXH3_64bits(bytes, sizeof(bytes));
}

void RenderFramebufferStorage::setup(rhi::RenderDevice* device, const RenderFramebufferKey& newKey,
                                     RenderTarget* newColorTarget, RenderTarget* newDepthTarget) {
    key = newKey;
    colorTarget = newColorTarget;
    depthTarget = newDepthTarget;
    colorRevision = colorTarget != nullptr ? colorTarget->textureRevision : 0;
    depthRevision = depthTarget != nullptr ? depthTarget->textureRevision : 0;

    const rhi::RenderTexture* colorTexture = colorTarget != nullptr ? colorTarget->texture.get() : nullptr;
    rhi::RenderFramebufferDesc desc;
    desc.colorAttachments = &colorTexture;
    desc.colorAttachmentsCount = colorTarget != nullptr ? 1 : 0;
    desc.depthAttachment = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    desc.depthAttachmentReadOnly = false;
    framebuffer = device->createFramebuffer(desc);

    readOnlyDepthFramebuffer.reset();
    if (desc.depthAttachment != nullptr) {
        desc.depthAttachmentReadOnly = true;
        readOnlyDepthFramebuffer = device->createFramebuffer(desc);
    }
}

RenderFramebufferStorage* RenderFramebufferManager::get(const RenderFramebufferKey& key, RenderTarget* colorTarget,
                                                        RenderTarget* depthTarget) {
    if ((!key.colorTargetKey.isEmpty() && colorTarget == nullptr) ||
        (!key.depthTargetKey.isEmpty() && depthTarget == nullptr)) {
        failInvariant("missing-target", key, colorTarget, depthTarget, nullptr);
    }
    auto found = framebuffers.find(key);
    if (found != framebuffers.end()) {
        RenderFramebufferStorage& cached = found->second;
        const bool stale = cached.colorTarget != colorTarget || cached.depthTarget != depthTarget ||
                           (colorTarget != nullptr && colorTarget->textureRevision != cached.colorRevision) ||
                           (depthTarget != nullptr && depthTarget->textureRevision != cached.depthRevision);
        if (stale) {
            failInvariant("target-or-revision-mismatch", key, colorTarget, depthTarget, &cached);
        }
        return &cached;
    }
    RenderFramebufferStorage& created = framebuffers[key];
    try {
        created.setup(device, key, colorTarget, depthTarget);
    } catch (...) {
        // A half-built entry would be returned as valid by the next request.
        framebuffers.erase(key);
        throw;
    }
    return &created;
}

void RenderFramebufferManager::destroyAll() {
    framebuffers.clear();
}

void RenderFramebufferManager::destroyAllWithRenderTarget(const RenderTarget* target) {
    std::erase_if(framebuffers, [target](const auto& entry) {
        return entry.second.colorTarget == target || entry.second.depthTarget == target;
    });
}

} // namespace RE64
