#include "app_shell/program_startup.hpp"

#include "app_shell/program_links.hpp"
#include "save_states/save_states.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

namespace dwg::app {

namespace {

// The shell's slots carry plain numbers; a slot or action the save states do not know is refused
// here rather than turned into one they do.
bool known_slot(std::uint32_t slot) {
    return slot == static_cast<std::uint32_t>(state::Slot::manual) ||
           slot == static_cast<std::uint32_t>(state::Slot::checkpoint);
}

} // namespace

bool ProgramSaveStates::save(std::uint32_t slot) {
    return known_slot(slot) && state::save(static_cast<state::Slot>(slot));
}

bool ProgramSaveStates::restore(std::uint32_t slot) {
    return known_slot(slot) && state::restore(static_cast<state::Slot>(slot));
}

bool ProgramSaveStates::request(std::uint32_t action) { return state::request(static_cast<state::Action>(action)); }

// The window shows the notice; standard error keeps it too, so that a headless or scripted run (the
// VI callback's scripted save and restore) can tell how its request ended.
bool ProgramSaveStates::take_notification(std::string& title, std::string& message) {
    if (!state::take_notification(title, message)) {
        return false;
    }
    std::fprintf(stderr, "DWG_STATE notice %s: %s\n", title.c_str(), message.c_str());
    return true;
}

void ProgramSaveStates::initialize(const std::filesystem::path& app_folder) { state::initialize(app_folder); }

} // namespace dwg::app
