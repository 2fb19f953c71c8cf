#include "shell_world.hpp"

#include "app_shell/diagnostic_options.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/vi_callback.hpp"

namespace shell_world {

dwg::test::RecordingLinks& links() {
    static dwg::test::RecordingLinks recording;
    return recording;
}

game_world::Options options() {
    game_world::Options options;
    options.leave_work_behind = false;
    dazaredovir::events::callbacks_t events{};
    events.on_vi = dwg::app::on_vi;
    options.events = events;
    options.threads = dazaredovir::threads::callbacks_t{dwg::app::game_thread_name};
    options.before_start = [] {
        // Off, whatever tests of the same process read before.
        dwg::app::diagnostics::reset();
        links().install();
        dwg::app::startup_game = game_world::game_id;
    };
    // The VI thread, the only writer of the log, has been joined.
    options.after_start = [] {
        for (const auto& entry : links().take()) {
            game_world::print_line("neighbour " + entry);
        }
    };
    return options;
}

} // namespace shell_world
