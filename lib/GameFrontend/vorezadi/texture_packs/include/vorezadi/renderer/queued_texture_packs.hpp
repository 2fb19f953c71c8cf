#pragma once

// The texture-pack actions the renderer context applies: this library's queue, drained on the
// graphics thread (check_texture_pack_actions), and its reload of the whole set
// (reload_texture_packs). Stateless; the application gives one to the context as it is made.

#include "re64/host/texture_pack_actions.hpp"

namespace vorezadi::renderer {

class QueuedTexturePacks final : public RE64::TexturePackActions {
public:
    void applyQueued(RE64::TexturePackState& state, RE64::TextureCacheComponent& textureCache,
                     bool cpuFramebufferPending, const dazaredovir::renderer::GraphicsConfig& applied) override;
    bool reload(RE64::TexturePackState& state, RE64::TextureCacheComponent& textureCache) override;
};

} // namespace vorezadi::renderer
