#include "vorezadi/links/settings_tabs_link.hpp"

#include <stdexcept>

namespace vorezadi {

void NoSettingsTabs::not_installed() {
    throw std::logic_error("The settings UI is not installed: no configuration can be registered");
}

void NoSettingsTabs::no_config(const std::string& id) {
    throw std::runtime_error("Could not find config with ID '" + id + "'.");
}

recomp::config::Config& NoSettingsTabs::create_graphics_tab(const std::string&, const config::PageCallback&,
                                                            const config::PageCallback&) {
    not_installed();
}

recomp::config::Config& NoSettingsTabs::create_config_tab(const std::string&, const std::string&, bool,
                                                          const config::PageCallback&, const config::PageCallback&) {
    not_installed();
}

recomp::config::Config& NoSettingsTabs::create_general_tab(config::GeneralTabOptions, const std::string&) {
    not_installed();
}

void NoSettingsTabs::create_controls_tab(const std::string&) { not_installed(); }

recomp::config::Config& NoSettingsTabs::create_sound_tab(const std::string&, const config::PageCallback&) {
    not_installed();
}

void NoSettingsTabs::create_page_tab(const std::string&, const std::string&, const config::PageCallback&, bool) {
    not_installed();
}

void NoSettingsTabs::finalize() { not_installed(); }

recomp::config::Config& NoSettingsTabs::get_config(const std::string& id) { no_config(id); }

} // namespace vorezadi
