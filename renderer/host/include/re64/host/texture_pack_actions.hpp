#pragma once

// The texture packs asked for above the renderer, as a renderer context applies them. Other threads
// queue their requests on the implementation's side and never reach the context; the context calls
// both operations on the graphics thread only, which alone changes the texture cache and the
// context's pack state: before each display list and screen update, as it is made and when the
// texture mode changes. Either may throw; the context lets it through.

#include "re64/host/texture_pack_state.hpp"

namespace dazaredovir::renderer {
class GraphicsConfig;
}

namespace RE64 {

class TextureCacheComponent;

class TexturePackActions {
public:
    virtual ~TexturePackActions() = default;
    // Applies what is queued to `state` and reloads the cache once when anything changed; nothing
    // happens while the renderer holds an unfinished CPU-framebuffer image. `applied` is the
    // configuration whose texture mode a failure report names.
    virtual void applyQueued(TexturePackState& state, TextureCacheComponent& textureCache,
                             bool cpuFramebufferPending, const dazaredovir::renderer::GraphicsConfig& applied) = 0;
    // Loads the whole set `state` names into the cache; false when the load failed and the cache
    // kept its set.
    virtual bool reload(TexturePackState& state, TextureCacheComponent& textureCache) = 0;
};

// Nothing is ever queued, so the state keeps no pack path and no set is loaded: a reload changes
// nothing and answers false.
class NoTexturePackActions final : public TexturePackActions {
public:
    void applyQueued(TexturePackState&, TextureCacheComponent&, bool, const dazaredovir::renderer::GraphicsConfig&) override {}
    bool reload(TexturePackState&, TextureCacheComponent&) override { return false; }
};

} // namespace RE64
