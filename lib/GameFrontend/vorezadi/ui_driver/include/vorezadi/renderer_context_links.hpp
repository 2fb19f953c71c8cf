#pragma once

// The UI as the renderer context reaches it, for the application to give the context as it is
// made: the installer of this driver's render hooks, and the graphics reports handed on to the
// graphics settings lent to the UI library at the moment of each report. Both stateless; the
// context calls them on the graphics thread.

#include "re64/host/graphics_reports.hpp"
#include "re64/host/render_hook_installer.hpp"

namespace vorezadi {

// Registers the driver's four hooks (set_render_hooks).
class UiRenderHooks final : public RE64::RenderHookInstaller {
public:
    void installRenderHooks() override;
};

// Each report goes to linked<GraphicsSettingsLink>(), the null's when none is lent.
class LentGraphicsReports final : public RE64::GraphicsReports {
public:
    void reportSamplePositions(bool supported) override;
    void reportRefreshRate(uint32_t refreshRate) override;
    void reportTextureActivationFailure(uint64_t generation, dazaredovir::renderer::TextureMode active,
                                        const std::string& message) override;
};

} // namespace vorezadi
