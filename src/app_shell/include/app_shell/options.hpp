#pragma once

namespace recomp::config {
class Config;
}

// The program's user settings in the three configurations "graphics", "qol" and "general". Each
// option is declared once by the subsystem that owns it (an `options::Option<T>`); from those
// declarations the shell derives the Configs' schema, the first push of every value into its owner
// and the change callbacks that carry each later change there. All of it runs once, on the main
// thread, during start-up.
namespace dwg::app {

inline constexpr const char* qol_config_id = "qol";

// The three configurations of the program's options; they live in the settings UI's registry for the
// life of the process.
struct OptionConfigs {
    recomp::config::Config& graphics;
    recomp::config::Config& qol;
    recomp::config::Config& general;
};

// Creates the settings tabs in their order, each with its options: "graphics" (the settings UI's
// renderer options, the camera options, then this program's), "qol", "general" (shown as
// "Controls"), the bindings page after the controls page's defaults, and "sound". Runs once, before
// the settings UI loads the files.
OptionConfigs register_options();

// Registration, after the settings builders' own options: "draw_distance", "fog_strength" and the
// hidden "full_hud_migration" on graphics; every QoL option on qol; the control options and the
// hidden "modernization_schema" on general.
void add_graphics_options(recomp::config::Config& graphics);
void add_qol_options(recomp::config::Config& qol);
void add_general_options(recomp::config::Config& general);

// The first push of the general and graphics values, after the files were loaded and migrated and
// before any callback exists. A value of the wrong kind throws std::bad_variant_access.
void load_enhancement_config(const recomp::config::Config& general, const recomp::config::Config& graphics);

// Registers the change callback of every option but the two hidden ones, each on its own Config,
// then pushes the QoL values. The Configs must outlive the callbacks (general is read
// by the sensitivity and inversion callbacks).
void register_option_callbacks(recomp::config::Config& graphics, recomp::config::Config& qol,
                               recomp::config::Config& general);

} // namespace dwg::app
