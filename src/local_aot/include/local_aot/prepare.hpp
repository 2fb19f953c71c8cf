#pragma once

#include "game_profile/game_profile.hpp"
#include "local_aot/progress.hpp"
#include "local_aot/services.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

// Native module preparation: confirms the ROM, then loads the cached game module of this kit or
// builds, validates and installs a new one, and hands the loaded module to the runtime core.
namespace dwg::local_aot {

// Where a preparation finds its world. The program sets it once at start-up; tests set the test
// cartridge's profile, a temporary application folder and a UI double.
struct PreparationSetup {
    // The game; the production profile when null.
    const profile::GameProfile* profile = nullptr;
    // The UI and shutdown token; required before the first preparation.
    Services* services = nullptr;
    // The application folder holding "cache/local-aot"; the runtime core's configuration folder
    // when empty.
    std::filesystem::path application_folder;
    // Removes a temporary build folder (clear_tree when empty); tests put a failing one here.
    std::function<void(const std::filesystem::path&, Progress&, bool)> clear_folder;
    // The profile's host-called forwarders from its family linked into this program
    // (forwarder_family::<profile id>::host_called()): the module registration hands them to the
    // profile's module-registered hook.
    std::span<const profile::GuestForwarder> forwarders;
};

// Replaces the setup; call before any preparation runs, never during one.
void configure_preparation(PreparationSetup setup);

// The application folder of the setup (the runtime core's configuration folder when the setup
// names none; empty when neither is known).
std::filesystem::path preparation_application_folder();
// The host-called forwarders of the setup.
std::span<const profile::GuestForwarder> preparation_forwarders();
// The setup's services and profile as configured (null when none is set).
Services* preparation_services();
const profile::GameProfile* preparation_profile();

// Prepares the game module for `rom`: true once a module is loaded and registered (at once when an
// earlier call succeeded), false after a failure (reported on stderr and in a prompt) or a cancel.
// Concurrent calls wait for each other. Does not throw.
bool prepare(std::span<const uint8_t> rom);

} // namespace dwg::local_aot
