#include "app_shell/options.hpp"

#include "option_binding.hpp"

#include "recomp/config.hpp"

#include <vector>

namespace dwg::app {

namespace {

void push_stored(const recomp::config::Config& config, const std::vector<option_binding::Bound>& options) {
    for (const option_binding::Bound& option : options) {
        if (option.push) {
            option.push(config.get_option_value(option.key));
        }
    }
}

void add_change_callbacks(recomp::config::Config& config, const std::vector<option_binding::Bound>& options) {
    for (const option_binding::Bound& option : options) {
        if (!option.push) {
            continue;
        }
        // The change context is ignored: a temporary, applied or reverted value acts alike.
        config.add_option_change_callback(
            option.key, [push = option.push](recomp::config::ConfigValueVariant value, recomp::config::ConfigValueVariant,
                                             recomp::config::OptionChangeContext) { push(value); });
    }
}

} // namespace

void load_enhancement_config(const recomp::config::Config& general, const recomp::config::Config& graphics) {
    const option_binding::Tab& tabs = option_binding::program_options();
    push_stored(general, tabs.general);
    push_stored(graphics, tabs.graphics);
}

void register_option_callbacks(recomp::config::Config& graphics, recomp::config::Config& qol,
                               recomp::config::Config& general) {
    const option_binding::Tab& tabs = option_binding::program_options();
    add_change_callbacks(general, tabs.general);
    add_change_callbacks(graphics, tabs.graphics);
    add_change_callbacks(qol, tabs.qol);
    push_stored(qol, tabs.qol);
}

} // namespace dwg::app
