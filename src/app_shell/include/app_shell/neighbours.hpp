#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "dazaredovir/renderer.hpp"
#include "save_states/sidecar_slots.hpp"
#include "vorezadi/ui_context.hpp"

namespace recomp::config {
class Config;
}

namespace dwg::profile {
struct GameProfile;
}

namespace vorezadi {
class Element;
}

// The shell's calls into subsystems that are not built yet: one struct of function slots per
// subsystem, each slot named after the call it stands for. The program starts with slots that
// store what setters get and answer queries with the off value; the subsystem, once built, installs
// its own functions at start-up, and tests install a recording double. Installed before the
// console OS layer runs, read afterwards without a lock.
namespace dwg::app::neighbours {

} // namespace dwg::app::neighbours


namespace dwg::app::neighbours {

// dwg::modernization: the action samples of the controller read, the settings-open request and the
// save metadata. Its options are declared by the subsystem itself (user_options.hpp).
struct Modernization {
    std::function<void(std::uint16_t mask)> sample_weapon_actions = [](std::uint16_t) {};
    std::function<void(bool sprint, bool quick_switch)> sample_actions = [](bool, bool) {};
    // Called by the game's pause menu when it asks for the settings.
    std::function<void(void (*request)())> set_settings_open_request = [](void (*)()) {};
    // Called by the save-slot metadata writer when it cannot write its file.
    std::function<void(void (*reporter)(const char* text))> set_save_metadata_error_reporter =
        [](void (*)(const char*)) {};
    // At process shutdown: waits until every submitted metadata image is written and rethrows a
    // stored write failure.
    std::function<void()> flush_save_metadata = [] {};
    // Opens the per-slot metadata under the application folder; false when it cannot (the callee
    // has reported why). The program's slot has no metadata to open and answers true.
    std::function<bool(const std::filesystem::path& app_folder)> initialize_save_metadata =
        [](const std::filesystem::path&) { return true; };
    // Parses and checks a save-state modernization payload into a handle that could be committed,
    // touching no live state (the rendezvous probe destroys it uncommitted); throws on malformed
    // data. The program's slot refuses every payload, as no sidecar is installed.
    std::function<std::unique_ptr<state::PreparedSidecar>(std::span<const std::uint8_t> payload)>
        prepare_modernization = [](std::span<const std::uint8_t>) -> std::unique_ptr<state::PreparedSidecar> {
        throw std::runtime_error(state::missing_modernization_message);
    };
};

Modernization& modernization();

// Replace every slot at once; a default-constructed struct restores the program's slots.
void install(Modernization slots);

} // namespace dwg::app::neighbours
