#pragma once

// This subsystem's implementations of the links the shell declares, which the program's bootstrap
// lends: the action samples of the controller read, the settings-open request and the save metadata.
// Kept apart from the `modernization` library (target `modernization_shell_slots`) because the shell
// links that library for the option choices. Each forwards to this subsystem's own functions, which
// keep their samples atomic, as the links' thread rules ask.

#include "app_shell/links/modern_actions_link.hpp"
#include "app_shell/links/modernization_link.hpp"

namespace dwg::modernization {

class ShellActions final : public app::ModernActionsLink {
public:
    void sample_weapon_actions(std::uint16_t mask) override;
    void sample_actions(bool sprint, bool quick_switch) override;
};

class ShellServices final : public app::ModernizationLink {
public:
    void set_settings_open_request(void (*request)()) override;
    void set_save_metadata_error_reporter(void (*reporter)(const char* text)) override;
    bool initialize_save_metadata(const std::filesystem::path& app_folder) override;
    void flush_save_metadata() override;
};

} // namespace dwg::modernization
