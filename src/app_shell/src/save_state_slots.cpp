#include "app_shell/program_startup.hpp"

#include "app_shell/neighbours.hpp"
#include "enhancements/enhancement_state.hpp"
#include "modernization/modernization_sidecar.hpp"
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

bool save(std::uint32_t slot) { return known_slot(slot) && state::save(static_cast<state::Slot>(slot)); }

bool restore(std::uint32_t slot) { return known_slot(slot) && state::restore(static_cast<state::Slot>(slot)); }

bool request(std::uint32_t action) { return state::request(static_cast<state::Action>(action)); }

// The window shows the notice; standard error keeps it too, so that a headless or scripted run (the
// VI callback's scripted save and restore) can tell how its request ended.
bool take_notification(std::string& title, std::string& message) {
    if (!state::take_notification(title, message)) {
        return false;
    }
    std::fprintf(stderr, "DWG_STATE notice %s: %s\n", title.c_str(), message.c_str());
    return true;
}

} // namespace

neighbours::SaveStates save_state_slots() {
    neighbours::SaveStates slots;
    slots.save = save;
    slots.restore = restore;
    slots.request = request;
    slots.take_notification = take_notification;
    slots.initialize = state::initialize;
    return slots;
}

state::SidecarSlots program_sidecar_slots() {
    state::SidecarSlots slots;
    state::fill_enhancement_sidecar_slots(slots);
    state::fill_modernization_sidecar_slots(slots);
    return slots;
}

} // namespace dwg::app
