#include "modernization/shell_slots.hpp"

#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"

namespace dwg::modernization {

void ShellActions::sample_weapon_actions(std::uint16_t mask) { modernization::sample_weapon_actions(mask); }

void ShellActions::sample_actions(bool sprint, bool quick_switch) {
    modernization::sample_actions(sprint, quick_switch);
}

void ShellServices::set_settings_open_request(void (*request)()) { modernization::set_settings_open_request(request); }

void ShellServices::set_save_metadata_error_reporter(void (*reporter)(const char* text)) {
    modernization::set_save_metadata_error_reporter(reporter);
}

bool ShellServices::initialize_save_metadata(const std::filesystem::path& app_folder) {
    return modernization::initialize_save_metadata(app_folder);
}

void ShellServices::flush_save_metadata() { modernization::flush_save_metadata(); }

} // namespace dwg::modernization
