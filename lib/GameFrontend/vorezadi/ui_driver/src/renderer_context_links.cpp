#include "vorezadi/renderer_context_links.hpp"

#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/render_hooks.hpp"

namespace vorezadi {

void UiRenderHooks::installRenderHooks() { set_render_hooks(); }

void LentGraphicsReports::reportSamplePositions(bool supported) {
    linked<GraphicsSettingsLink>().update_msaa_supported(supported);
}

void LentGraphicsReports::reportRefreshRate(uint32_t refreshRate) {
    linked<GraphicsSettingsLink>().update_refresh_rate(refreshRate);
}

void LentGraphicsReports::reportTextureActivationFailure(uint64_t generation, dazaredovir::renderer::TextureMode active,
                                                         const std::string& message) {
    linked<GraphicsSettingsLink>().report_texture_activation_failure(generation, active, message);
}

} // namespace vorezadi
