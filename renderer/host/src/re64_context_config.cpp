#include "re64/host/re64_context.hpp"

#include "re64/app/application.hpp"
#include "re64/app/application_components.hpp"
#include "re64/host/graphics_config.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <mutex>

namespace RE64 {

namespace dr = dazaredovir::renderer;

bool RE64Context::update_config(const dr::GraphicsConfig& previous, const dr::GraphicsConfig& current) {
    RE64::Application& app = running();
    if (previous.wm_option != current.wm_option) {
        app.setFullScreen(current.wm_option == dr::WindowMode::Fullscreen);
    }
    if (previous == current) {
        return false;
    }

    // A changed API takes effect at the next start; a changed developer mode is only kept.
    set_application_user_config(app.userConfig, current);
    applied_config_ = current;
    // A new resolution, aspect ratio, downsampling or sample count needs new framebuffers.
    const bool discard_framebuffers = previous.res_option != current.res_option ||
                                      previous.ar_option != current.ar_option ||
                                      previous.ds_option != current.ds_option ||
                                      previous.msaa_option != current.msaa_option;
    app.updateUserConfig(discard_framebuffers);
    if (previous.msaa_option != current.msaa_option) {
        app.updateMultisampling();
    }
    if (previous.texture_option != current.texture_option && !apply_builtin_texture_mode(current.texture_option)) {
        const dr::TextureMode active =
            texture_packs_.builtin_texture_pack_enabled ? dr::TextureMode::On : dr::TextureMode::Off;
        applied_config_.texture_option = active;
        report_texture_activation_failure(current.texture_option_changes, active);
    }
    return true;
}

dr::GraphicsConfig RE64Context::get_applied_config() const { return applied_config_; }

uint32_t RE64Context::get_display_framerate() const {
    RE64::SharedQueueResources& shared = *running().sharedQueueResources;
    std::lock_guard lock(shared.configurationMutex);
    return shared.displayRate;
}

float RE64Context::get_resolution_scale() const {
    const RE64::Application& app = running();
    uint32_t height = 0;
    {
        std::lock_guard lock(app.sharedQueueResources->configurationMutex);
        height = app.sharedQueueResources->swapChainHeight;
    }
    return resolution_scale(app.userConfig, height);
}

bool RE64Context::pipelines_ready() {
    RE64::Application& app = running();
    RE64::RasterShaderCache* cache = app.rasterShaderCache != nullptr ? app.rasterShaderCache->rasterShaderCache() : nullptr;
    // A cache of another kind has no ubershader to wait for.
    return cache == nullptr || cache->getGPUShaderUber() == nullptr || cache->getGPUShaderUber()->pipelinesReady();
}

bool RE64Context::apply_builtin_texture_mode(dr::TextureMode mode) {
    RE64::Application& app = running();
    return RE64::apply_builtin_texture_mode(texture_pack_actions_, texture_packs_, *app.textureCache,
                                            app.cpuFramebufferPending(), applied_config_, mode);
}

void RE64Context::report_texture_activation_failure(uint64_t generation, dr::TextureMode active) {
    graphics_reports_.reportTextureActivationFailure(
        generation, active,
        "Texture activation failed. Previous textures remain active; check the installed pack and try again.");
}

void RE64Context::apply_queued_texture_packs(RE64::Application& app) {
    texture_pack_actions_.applyQueued(texture_packs_, *app.textureCache, app.cpuFramebufferPending(), applied_config_);
}

} // namespace RE64
