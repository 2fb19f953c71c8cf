#include "modernization/shell_slots.hpp"

#include "modernization/game_state.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/modernization_sidecar.hpp"
#include "modernization/options.hpp"
#include "save_states/save_states.hpp"

namespace dwg::modernization {

app::neighbours::Modernization shell_slots() {
    app::neighbours::Modernization slots;
    slots.sample_weapon_actions = sample_weapon_actions;
    slots.sample_actions = sample_actions;
    slots.set_settings_open_request = set_settings_open_request;
    slots.set_save_metadata_error_reporter = set_save_metadata_error_reporter;
    slots.flush_save_metadata = flush_save_metadata;
    slots.initialize_save_metadata = initialize_save_metadata;
    slots.prepare_modernization = [](std::span<const uint8_t> payload) -> std::unique_ptr<state::PreparedSidecar> {
        return std::make_unique<state::PreparedModernization>(payload);
    };
    return slots;
}

void install_audio_activity_slot() { state::install_audio_activity_slot(audio_activity); }

} // namespace dwg::modernization
