#include "app_shell/shell_state.hpp"

namespace dwg::app {

std::atomic<std::uint64_t> vi_number{0};
std::vector<scripted_input::Event> scripted_inputs;

} // namespace dwg::app
