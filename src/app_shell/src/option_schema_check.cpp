#include "app_shell/option_migration.hpp"

#include "option_binding.hpp"

#include "recomp/config.hpp"
#include "vorezadi/settings_ids.hpp"

#include <cstdio>
#include <stdexcept>

namespace dwg::app {

void require_config_options(const recomp::config::Config& config, const std::vector<std::string>& option_ids) {
    for (const std::string& id : option_ids) {
        if (!config.has_option(id)) {
            throw std::runtime_error("Configuration tab '" + config.get_id() + "' is missing required option '" + id +
                                     "'");
        }
    }
}

void validate_config_schema(const recomp::config::Config& general, const recomp::config::Config& graphics,
                            const recomp::config::Config& qol) {
    namespace settings = vorezadi::config;
    const option_binding::Tab& ours = option_binding::program_options();
    const auto with_ours = [](std::vector<std::string> ids, const std::vector<option_binding::Bound>& options) {
        for (const option_binding::Bound& option : options) {
            ids.emplace_back(option.key);
        }
        return ids;
    };
    require_config_options(general, with_ours({settings::general::options::mouse_sensitivity}, ours.general));
    require_config_options(graphics, with_ours({settings::graphics::options::lighting_option,
                                                settings::graphics::options::texture_option},
                                               ours.graphics));
    require_config_options(qol, with_ours({}, ours.qol));
    std::fprintf(stderr, "DWG_CONFIG_SCHEMA version=%d controls=%zu graphics=%zu qol=%zu result=ok\n",
                 current_config_schema, general.get_option_count(), graphics.get_option_count(),
                 qol.get_option_count());
}

} // namespace dwg::app
