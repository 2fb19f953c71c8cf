#include "app_shell/callback_tables.hpp"

#include "app_shell/links/enhanced_view_link.hpp"
#include "app_shell/links/texture_launcher_link.hpp"

#include "audio/intake.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/frame_presses.hpp"
#include "local_aot/forwarders.hpp"
#include "recomp/runtime_support.h"
#include "vorezadi/message_box.hpp"
#include "vorezadi/links/sound_options_link.hpp"
#include "vorezadi/ui_actions.hpp"

#include <cstdio>
#include <string>

namespace dwg::app {

namespace {

constexpr std::uint32_t audio_task_type = 2; // M_AUDTASK
constexpr gpr status_fr_bit = 0x04000000;

} // namespace

RspUcodeFunc* rsp_microcode(const dazaredovir::OSTask* task) {
    if (task != nullptr && task->type == audio_task_type) {
        return smr_audio;
    }
    std::fprintf(stderr, "Unknown non-graphics RSP task: %u\n", task != nullptr ? task->type : 0u);
    return nullptr;
}

void queue_samples(std::int16_t* samples, std::size_t count) {
    audio::queue_audio_samples(samples, count, vorezadi::linked<vorezadi::SoundOptionsLink>().main_volume());
}

std::size_t queued_frames() {
    // The output queue's frames at the guest rate; what the resampler holds back is not yet queued.
    return static_cast<std::size_t>(audio::audio_queue_state().first);
}

void poll_inputs() {
    gameinput::poll_inputs();
    gameinput::begin_binding_frame();
}

void initialize_game_thread(std::uint8_t*, recomp_context* ctx) {
    cop0_status_write(ctx, cop0_status_read(ctx) | status_fr_bit);
}

void request_settings_open() { gameinput::request_config_open("pause_options"); }

void report_save_metadata_error(const char* text) {
    // The writer's buffer may be gone by the time the UI thread runs the action: it owns a copy.
    vorezadi::queue_ui_action([message = std::string(text)] { vorezadi::message_box(message.c_str()); });
}

bool graphics_task_is_frame(std::uint8_t* rdram, std::uint32_t task_address) {
    return linked<EnhancedViewLink>().graphics_task_is_frame(rdram, task_address);
}

std::uint32_t graphics_task_framebuffer(std::uint8_t* rdram, std::uint32_t task_address) {
    return linked<EnhancedViewLink>().graphics_task_framebuffer(rdram, task_address);
}

dazaredovir::renderer::GraphicsTaskMetadata graphics_task_metadata(std::uint8_t* rdram, std::uint32_t task_address) {
    return linked<EnhancedViewLink>().graphics_task_metadata(rdram, task_address);
}

void init_graphics_launcher(vorezadi::ContextId context, vorezadi::Element* parent) {
    linked<TextureLauncherLink>().init_graphics(context, parent);
}

} // namespace dwg::app
