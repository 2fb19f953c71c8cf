#include "app_shell/shell_state.hpp"

namespace dwg::app {

std::atomic<std::uint64_t> vi_number{0};
std::vector<scripted_input::Event> scripted_inputs;

std::uint64_t state_save_vi = 0;
std::uint64_t state_restore_vi = 0;
std::uint64_t state_probe_vi = 0;
std::string diagnostic_config_tab;
std::uint64_t diagnostic_visual_toggle_count = 0;
std::uint64_t profile_vi_interval = 0;
std::uint64_t exit_after_vi = 0;
std::uint64_t graceful_quit_after_vi = 0;

std::u8string startup_game;

std::u8string offered_built_in_game;
bool built_in_game_first = false;

std::atomic<std::uint32_t> game_window_id{0};

} // namespace dwg::app
