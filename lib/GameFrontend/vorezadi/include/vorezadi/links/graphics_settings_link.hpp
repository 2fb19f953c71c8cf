#pragma once

#include "vorezadi/links/lent.hpp"

#include <cstdint>
#include <string>

namespace dazaredovir::renderer {
enum class TextureMode : int32_t;
}

namespace vorezadi {

class NoGraphicsSettings;

// The graphics tab as the renderer and the input layer reach it: the renderer's reports for the
// tab's texts and the enhanced-texture status, and the quick toggles. Threads: the renderer's
// reports on the graphics thread (the renderer context as it is made and at each present, the
// texture packs' reload); visual_enhancements_ready, the toggles and the status refresh on the
// main thread (the input layer, for each input pass, and the diagnostics). The library holds no
// lock around the calls: an implementation guards the status it keeps, as the reports and the
// toggles arrive from two threads at once.
class GraphicsSettingsLink {
public:
    using Null = NoGraphicsSettings;
    virtual ~GraphicsSettingsLink() = default;
    virtual void update_msaa_supported(bool sample_positions_supported) = 0;
    virtual void update_refresh_rate(uint32_t refresh_rate) = 0;
    // The newest failed texture activation, for the status text; `generation` is the texture-mode
    // change count of the request that failed.
    virtual void report_texture_activation_failure(uint64_t generation, dazaredovir::renderer::TextureMode mode,
                                                   const std::string& message) = 0;
    // Enhanced textures are available and the requested and applied renderer configurations agree
    // on the texture settings.
    virtual bool visual_enhancements_ready() = 0;
    // The quick toggle of enhanced textures (asked only once visual_enhancements_ready answered
    // true), the status lines' refresh of each input pass, and F11 / Alt+Enter.
    virtual void toggle_visual_enhancements() = 0;
    virtual void refresh_visual_enhancement_status() = 0;
    virtual void toggle_fullscreen() = 0;
};

// No tab: the reports are dropped, enhanced textures are never ready and the toggles do nothing.
class NoGraphicsSettings final : public GraphicsSettingsLink {
public:
    void update_msaa_supported(bool) override {}
    void update_refresh_rate(uint32_t) override {}
    void report_texture_activation_failure(uint64_t, dazaredovir::renderer::TextureMode, const std::string&) override {}
    bool visual_enhancements_ready() override { return false; }
    void toggle_visual_enhancements() override {}
    void refresh_visual_enhancement_status() override {}
    void toggle_fullscreen() override {}
};

} // namespace vorezadi
