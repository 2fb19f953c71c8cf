#pragma once

// Which render target belongs to an RDRAM framebuffer: one owned target per (address, width, pixel
// size, type) key, created on first use with the manager's sample pattern and HDR setting, and
// override targets owned elsewhere that stand in for a key while installed. Used by one thread
// at a time; its owner serialises every other use, so there is no lock.

#include "re64/gpu/framebuffer.hpp"
#include "re64/gpu/render_target.hpp"

#include "rhi/render_types.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace RE64 {

struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    Framebuffer::Type type = Framebuffer::Type::None;

    RenderTargetKey() = default;
    RenderTargetKey(uint32_t address, uint32_t width, uint32_t siz, Framebuffer::Type type)
        : address(address), width(width), siz(siz), type(type) {}

    bool isEmpty() const { return width == 0 || type == Framebuffer::Type::None; }
    bool operator==(const RenderTargetKey& other) const = default;
    // XXH3-64 (seed 0) of the four fields as 16 little-endian bytes.
    uint64_t hash() const;
};
static_assert(sizeof(RenderTargetKey) == 16);

struct RenderTargetKeyHash {
    size_t operator()(const RenderTargetKey& key) const { return size_t(key.hash()); }
};

class RenderTargetManager {
public:
    RenderTargetManager() = default;
    // Virtual so the frame state's tests can stand a recording manager in for it.
    virtual ~RenderTargetManager() = default;
    RenderTargetManager(const RenderTargetManager&) = delete;
    RenderTargetManager& operator=(const RenderTargetManager&) = delete;

    void setMultisampling(const rhi::RenderMultisampling& value) { multisampling = value; }
    void setUsesHDR(bool value) { usesHDR = value; }
    // The override of `key` unless ignoreOverrides, else the owned target, created without
    // textures on first use. Never null; the address stays valid until destroyAll.
    RenderTarget* get(const RenderTargetKey& key, bool ignoreOverrides = false);
    void setOverride(const RenderTargetKey& key, RenderTarget* target);
    void removeOverride(const RenderTargetKey& key);
    // Destroys the owned targets; overrides stay installed.
    virtual void destroyAll();

    std::unordered_map<RenderTargetKey, std::unique_ptr<RenderTarget>, RenderTargetKeyHash> targets;
    std::unordered_map<RenderTargetKey, RenderTarget*, RenderTargetKeyHash> overrides; // not owned
    rhi::RenderMultisampling multisampling;
    bool usesHDR = false;
};

} // namespace RE64
