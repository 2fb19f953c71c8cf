#pragma once

#include "app_shell/deck_grips.hpp"

#include <SDL2/SDL_joystick.h>

#include <filesystem>
#include <span>

// The self test behind "--test-frontend-bindings <directory>": the input layer driven through the
// entry points the program uses (SDL events into its event filter, SDL's own virtual game
// controllers, the handheld's grip snapshots) proves held combinations, binding capture, menu
// events, wheel and grip bindings, persistence, the migration of factory bindings, focus loss,
// controller ownership and removal, and the right stick's suppression. The shell's three functions
// are passed in: configure_controls, migrate_held_bindings and apply_deck_snapshot. Only SDL's
// game-controller and event subsystems are started; the configuration folder is the fixture
// directory, which must not exist yet and is removed at the end. Prints "DWG-97-A3 linked frontend
// capture/events/menu/raw taps/persistence/native-button publication PASS" and returns 0, or quits
// SDL, removes the fixture and prints "DWG-97-A3: <message>" on standard error and returns 1.
int dwg_test_frontend_bindings(const char* fixture_directory, void (*configure_controls)(),
                               void (*migrate_held_bindings)(const std::filesystem::path&),
                               void (*apply_deck_snapshot)(const dwg::deck_grips::Edges&));

namespace dwg::self_tests {

// Detaches the virtual joysticks with these instance ids, the last first, each found by its id (a
// device index moves as joysticks come and go); any other joystick, real or virtual, stays. A
// detach that fails, or an id that is no longer attached, throws "Virtual controller detach failed".
void detach_virtual_pads(std::span<const SDL_JoystickID> pads);

} // namespace dwg::self_tests
