#pragma once

// Which GPU framebuffer binds a colour/depth pair of render targets. An entry remembers the
// targets and their texture revisions it was built over; a later request for the same key with
// other targets or a recreated texture is a broken cache invariant and ends the process with one
// "RE64_RENDER_FATAL framebuffer cache" line, since drawing through it would hit freed textures.
// Owners drop the entries of a target with destroyAllWithRenderTarget whenever its resize
// recreated it. One thread at a time; no lock.

#include "re64/gpu/render_target_manager.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace RE64 {

struct RenderFramebufferKey {
    RenderTargetKey colorTargetKey;
    RenderTargetKey depthTargetKey;
    uint32_t modifier = 0;

    bool operator==(const RenderFramebufferKey& other) const = default;
    // XXH3-64 (seed 0) of both key hashes, the modifier and 32 zero bits, 24 little-endian bytes.
    uint64_t hash() const;
};

struct RenderFramebufferKeyHash {
    size_t operator()(const RenderFramebufferKey& key) const { return size_t(key.hash()); }
};

struct RenderFramebufferStorage {
    RenderFramebufferKey key;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    // Only when the depth target has a texture: the same attachments, depth tested but not written.
    std::unique_ptr<rhi::RenderFramebuffer> readOnlyDepthFramebuffer;
    uint64_t colorRevision = 0;
    uint64_t depthRevision = 0;

    void setup(rhi::RenderDevice* device, const RenderFramebufferKey& key, RenderTarget* colorTarget,
               RenderTarget* depthTarget);
};

class RenderFramebufferManager {
public:
    explicit RenderFramebufferManager(rhi::RenderDevice* device = nullptr) : device(device) {}
    // Virtual so the frame state's tests can stand a recording manager in for it.
    virtual ~RenderFramebufferManager() = default;
    RenderFramebufferManager(const RenderFramebufferManager&) = delete;
    RenderFramebufferManager& operator=(const RenderFramebufferManager&) = delete;

    // The entry of `key`, built on first use. Ends the process (status 1) when the key names a
    // target the caller does not pass, or the cached entry holds other targets or revisions.
    RenderFramebufferStorage* get(const RenderFramebufferKey& key, RenderTarget* colorTarget,
                                  RenderTarget* depthTarget);
    virtual void destroyAll();
    void destroyAllWithRenderTarget(const RenderTarget* target);

    rhi::RenderDevice* device = nullptr; // not owned
    std::unordered_map<RenderFramebufferKey, RenderFramebufferStorage, RenderFramebufferKeyHash> framebuffers;
};

} // namespace RE64
