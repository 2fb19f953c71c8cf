#include "app_shell/callback_tables.hpp"

#include "app_shell/game_input.hpp"
#include "app_shell/gfx_callbacks.hpp"
#include "app_shell/vi_callback.hpp"

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "gameinput/rumble.hpp"
#include "vorezadi/frame_requests.hpp"
#include "vorezadi/message_box.hpp"

namespace dwg::app {

CallbackTables callback_tables() {
    CallbackTables tables{};
    tables.rsp.get_rsp_microcode = rsp_microcode;
    tables.renderer.create_render_context = create_render_context;
    tables.renderer.get_graphics_api_name = nullptr; // the layer's own names
    tables.audio.queue_samples = queue_samples;
    tables.audio.queued_frames = queued_frames;
    tables.audio.set_frequency = audio::set_frequency;
    tables.audio.set_audio_activity = audio::set_audio_activity;
    tables.audio.shutdown_audio = audio::shutdown_audio;
    tables.input.poll_inputs = poll_inputs;
    tables.input.get_input = get_input;
    tables.input.set_rumble = gameinput::set_rumble;
    tables.input.connected_device = connected_device;
    tables.gfx = gfx_callbacks();
    tables.events.on_vi = on_vi;
    tables.events.on_gfx_init = nullptr;
    tables.events.graphics_task_is_frame = graphics_task_is_frame;
    tables.events.graphics_task_framebuffer = graphics_task_framebuffer;
    tables.events.graphics_task_metadata = graphics_task_metadata;
    tables.events.on_rsp_task_event = on_rsp_task_event;
    tables.events.on_graphics_task_event = on_graphics_task_event;
    tables.events.idle_picture_wanted = vorezadi::frame_requested;
    tables.error_handling.message_box = vorezadi::message_box;
    tables.threads.game_thread_name = game_thread_name;
    return tables;
}

} // namespace dwg::app
