// The configuration steps of the migration and the sequence that runs every step by the stored versions.

#include "app_shell/option_migration.hpp"

#include "binding_migration_helpers.hpp"
#include "shell_options.hpp"

#include "dazaredovir/renderer.hpp"
#include "recomp/config.hpp"
#include "vorezadi/settings_ids.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace dwg::app {
namespace option_migration {
namespace {

void throw_if_newer(int32_t version) {
    if (version > current_config_schema) {
        throw std::runtime_error("Configuration schema " + std::to_string(version) +
                                 " is newer than this build supports (" + std::to_string(current_config_schema) + ")");
    }
}

// The controls file has no revision yet and no binding step is due: it gets the current one, once.
void record_binding_schema(const std::filesystem::path& config_folder) {
    gameinput::profiles::set_binding_schema(current_config_schema);
    if (!gameinput::profiles::save_controls_config(binding_migration::controls_file(config_folder))) {
        gameinput::profiles::set_binding_schema(std::nullopt);
        throw std::runtime_error(binding_migration::held_bindings_failure);
    }
}

// The binding steps due for the bindings' own revision. Each saves what it changed; the revision moves
// to the current one only with the save of the held-binding step, the last one due, so a step that
// throws leaves the recorded revision (in memory and in the file) where it was.
void migrate_bindings(int32_t config_version, const std::filesystem::path& config_folder) {
    const std::optional<int32_t> recorded = gameinput::profiles::get_binding_schema();
    const int32_t version = recorded.value_or(config_version);
    // A controls file written by a newer build is left exactly as it is, as its configuration would be.
    throw_if_newer(version);
    if (version > 8) {
        if (!recorded) {
            record_binding_schema(config_folder);
        }
        return;
    }
    if (version <= 4) {
        migrate_default_bindings(config_folder);
    }
    if (version <= 5) {
        migrate_weapon_direction_bindings(config_folder);
    }
    if (version <= 6) {
        migrate_shortcut_bindings(config_folder);
    }
    if (version <= 7) {
        migrate_character_chord_bindings(config_folder);
    }
    gameinput::profiles::set_binding_schema(current_config_schema);
    try {
        migrate_held_bindings(config_folder);
    } catch (...) {
        gameinput::profiles::set_binding_schema(recorded);
        throw;
    }
}

} // namespace
} // namespace option_migration

int32_t stored_config_schema(const recomp::config::Config& general) {
    const double stored =
        std::get<double>(general.get_option_value(modernization_schema_option.key));
    // A value past the 32-bit range saturates instead of overflowing the conversion (a NaN, which no
    // JSON file can hold, reads as the oldest version).
    if (std::isnan(stored)) {
        return std::numeric_limits<int32_t>::min();
    }
    const double whole = std::trunc(stored);
    if (whole >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (whole <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(whole);
}

void migrate_config_schema(recomp::config::Config& general, recomp::config::Config& graphics,
                           recomp::config::Config& qol) {
    using namespace option_migration;
    const int32_t version = stored_config_schema(general);
    throw_if_newer(version);
    if (version == current_config_schema) {
        return;
    }
    const std::string& mouse_sensitivity = vorezadi::config::general::options::mouse_sensitivity;
    // Releases before version 4 stored 0 for "not set", which now switches mouse aiming off.
    if (version < 4 && std::get<double>(general.get_option_value(mouse_sensitivity)) == 0.0) {
        general.set_option_value(mouse_sensitivity, 100.0);
    }
    general.set_option_value(modernization_schema_option.key, static_cast<double>(current_config_schema));
    // General holds the version, so it is written last: an earlier failure leaves the old version stored.
    if (!graphics.save_config() || !qol.save_config() || !general.save_config()) {
        throw std::runtime_error("Failed to persist the modernisation configuration migration");
    }
    std::fprintf(stderr, "DWG_CONFIG_MIGRATION from=%d to=%d result=ok\n", version, current_config_schema);
}

void migrate_full_hud_placement(recomp::config::Config& graphics) {
    using dazaredovir::renderer::HUDRatioMode;
    const char* const flag = full_hud_migration_option.key;
    if (std::get<bool>(graphics.get_option_value(flag))) {
        return;
    }
    const std::string& placement = vorezadi::config::graphics::options::hr_option;
    if (std::get<uint32_t>(graphics.get_option_value(placement)) == static_cast<uint32_t>(HUDRatioMode::Clamp16x9)) {
        graphics.set_option_value(placement, static_cast<uint32_t>(HUDRatioMode::Expand));
    }
    graphics.set_option_value(flag, true);
    // Graphics asks for apply confirmation: the values above wait in its temporary storage and the save
    // applies them. A failed save leaves the file as it was and the step runs again at the next start.
    if (!graphics.save_config()) {
        std::fprintf(stderr, "DWG_CONFIG_MIGRATION hud placement not saved; it runs again at the next start\n");
    }
}

void migrate_options(const OptionConfigs& configs, const std::filesystem::path& config_folder) {
    using namespace option_migration;
    const int32_t version = stored_config_schema(configs.general);
    // Before any binding step: a newer build's files are left exactly as they are.
    throw_if_newer(version);
    migrate_bindings(version, config_folder);
    migrate_config_schema(configs.general, configs.graphics, configs.qol);
    migrate_full_hud_placement(configs.graphics);
}

} // namespace dwg::app
