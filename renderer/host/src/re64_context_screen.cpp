// The context's screen updates, the presentation switch and the hooks of pictures the game draws
// with its CPU.

#include "re64/host/re64_context.hpp"

#include "re64_context_frame_state.hpp"

#include "re64/app/application.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <mutex>

namespace RE64 {

void RE64Context::update_screen(bool redraw) {
    RE64::Application& app = running();
    apply_queued_texture_packs(app);
    check_refresh_rate_changes();
    if (redraw) {
        app.redrawScreen();
    } else {
        app.updateScreen();
    }
}

void RE64Context::check_refresh_rate_changes() {
    const uint32_t rate = get_display_framerate();
    if (rate == reported_refresh_rate_) {
        return;
    }
    // An unknown rate (0) is remembered, so the next known one is reported again, but never shown.
    reported_refresh_rate_ = rate;
    if (rate != 0) {
        graphics_reports_.reportRefreshRate(rate);
    }
}

void RE64Context::enable_instant_present() {
    RE64::Application& app = running();
    app.enhancementConfig.presentationMode = RE64::PresentationMode::PresentEarly;
    app.updateEnhancementConfig();
}

void RE64Context::enable_cpu_framebuffer_completion() {
    frame_state(frame_state_component(running())).cpuFramebufferCompletionEnabled = true;
}

bool RE64Context::cpu_framebuffer_pending() const { return running().cpuFramebufferPending(); }

void RE64Context::complete_cpu_framebuffer(uint32_t address, std::span<const uint32_t> operands) {
    running().completeCpuFramebuffer(address, operands);
}

} // namespace RE64
