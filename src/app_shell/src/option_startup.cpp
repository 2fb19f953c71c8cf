#include "app_shell/option_migration.hpp"
#include "app_shell/options.hpp"

#include "vorezadi/links/settings_tabs_link.hpp"

namespace dwg::app {

void configure_options(const std::filesystem::path& config_folder) {
    // The Configs live in the settings UI's registry for the whole process, as the callbacks need.
    const OptionConfigs configs = register_options();
    vorezadi::linked<vorezadi::SettingsTabsLink>().finalize();
    validate_config_schema(configs.general, configs.graphics, configs.qol);
    migrate_options(configs, config_folder);
    load_enhancement_config(configs.general, configs.graphics);
    register_option_callbacks(configs.graphics, configs.qol, configs.general);
}

} // namespace dwg::app
