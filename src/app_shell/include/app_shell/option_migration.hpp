#pragma once

#include "app_shell/options.hpp"

#include "gameinput/game_input.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recomp::config {
class Config;
}

// Settings and bindings written by older versions of the program, brought up to date once at start-up:
// after the settings UI has loaded the configurations and the controls file, and before the first value
// push. Main thread only. Nothing here catches: every failure ends start-up with its message, and a
// failed save leaves the file as it was (its temporary file is never committed).
namespace dwg::app {

// The option schema version this build writes into the hidden general option "modernization_schema".
inline constexpr int32_t current_config_schema = 10;

// Throws std::runtime_error "Configuration tab '<id>' is missing required option '<option>'" at the
// first id, in list order, that the Config does not have.
void require_config_options(const recomp::config::Config& config, const std::vector<std::string>& option_ids);

// Checks that the three Configs carry every option the program relies on, then prints
// "DWG_CONFIG_SCHEMA version=10 controls=<n> graphics=<n> qol=<n> result=ok" with their option counts.
void validate_config_schema(const recomp::config::Config& general, const recomp::config::Config& graphics,
                            const recomp::config::Config& qol);

// The binding steps, each over the profiles in memory, saving "controls.json" in `config_folder` when it
// changed something (the held-binding step always). A failed save throws std::runtime_error naming the
// step's migration; the file keeps its earlier content.
void migrate_default_bindings(const std::filesystem::path& config_folder);
void migrate_weapon_direction_bindings(const std::filesystem::path& config_folder);
void migrate_shortcut_bindings(const std::filesystem::path& config_folder);
void migrate_character_chord_bindings(const std::filesystem::path& config_folder);
void migrate_held_bindings(const std::filesystem::path& config_folder);

// Checks the stored schema version and brings the Configs to the current one: throws
// std::runtime_error "Configuration schema <v> is newer than this build supports (10)" for a newer
// version, does nothing at the current one, and otherwise fixes the old zero mouse sensitivity (below
// version 4), writes version 10 and saves graphics, "qol" and general in that order (general, which holds
// the version, last), printing "DWG_CONFIG_MIGRATION from=<v> to=10 result=ok".
void migrate_config_schema(recomp::config::Config& general, recomp::config::Config& graphics,
                           recomp::config::Config& qol);

// Once: the old 16:9 HUD placement becomes Expand, and "full_hud_migration" records that this ran. A
// failed save is only noted on stderr; the step runs again at the next start.
void migrate_full_hud_placement(recomp::config::Config& graphics);

// The stored schema version as a whole number: the general option "modernization_schema" truncated
// toward zero (saturating at the 32-bit limits). std::bad_variant_access when it holds no number.
int32_t stored_config_schema(const recomp::config::Config& general);

// The whole migration, by the stored versions. The binding steps follow the controls file's own
// "binding_schema" (the general file's version when the controls file has none), so losing the general
// file never reruns them over current bindings; the held-binding step's save records version 10 there.
// Then the configuration step and the HUD placement step. A version newer than this build stops it
// before anything is written.
void migrate_options(const OptionConfigs& configs, const std::filesystem::path& config_folder);

// The options' part of start-up, in its order: every tab and option registered, the settings UI's
// loading of the files, the schema check, the migration, the first push of the general and graphics
// values, then the change callbacks with the QoL pushes. A failure stops it with its exception before
// any later step.
void configure_options(const std::filesystem::path& config_folder);

} // namespace dwg::app

namespace dwg {

// The chords that replace bindings which needed the separately bound shortcut modifier: for each
// non-empty binding in slot order, a chord is kept as it is; a plain binding becomes one binding per
// non-empty modifier (itself where the modifier is the same input, the wheel direction held with it
// where the modifier is a wheel, else the binding holding the modifier). Duplicates are dropped; a fifth
// distinct binding throws std::invalid_argument "Too many combinations in legacy shortcut bindings", and
// the chord rules' own std::invalid_argument propagates.
std::vector<gameinput::InputField> expand_held_bindings(const std::array<gameinput::InputField, 4>& bindings,
                                                        const std::array<gameinput::InputField, 4>& modifiers);

} // namespace dwg
