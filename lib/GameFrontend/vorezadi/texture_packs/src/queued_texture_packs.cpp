#include "vorezadi/renderer/queued_texture_packs.hpp"

#include "vorezadi/renderer/texture_packs.hpp"

namespace vorezadi::renderer {

void QueuedTexturePacks::applyQueued(RE64::TexturePackState& state, RE64::TextureCacheComponent& textureCache,
                                     bool cpuFramebufferPending, const dazaredovir::renderer::GraphicsConfig& applied) {
    check_texture_pack_actions(state, textureCache, cpuFramebufferPending, applied);
}

bool QueuedTexturePacks::reload(RE64::TexturePackState& state, RE64::TextureCacheComponent& textureCache) {
    return reload_texture_packs(state, textureCache);
}

} // namespace vorezadi::renderer
