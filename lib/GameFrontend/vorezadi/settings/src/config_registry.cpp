#include "vorezadi/config_registry.hpp"

#include "modal_scope.hpp"
#include "registry_entry.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/config_page_options_menu.hpp"
#include "vorezadi/prompt.hpp"

#include "gameinput/controls_file.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include <memory>
#include <stdexcept>
#include <utility>

namespace vorezadi::config {

namespace {

std::runtime_error no_tab(const std::string& id) {
    return std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
}

} // namespace

ConfigRegistry::ConfigRegistry() : graphics_tab_(std::make_unique<GraphicsTab>(*this)) {}
ConfigRegistry::~ConfigRegistry() = default;

void ConfigRegistry::create_tab(const std::string& name, const std::string& id, PageCallback create,
                                TabCanCloseCallback can_close, TabOnCloseCallback on_close) {
    pending_tabs_.push_back(PendingTab{name, id, std::move(create), std::move(can_close), std::move(on_close), false});
}

recomp::config::Config& ConfigRegistry::create_config_tab(const std::string& name, const std::string& id,
                                                          bool requires_confirmation, PageCallback footer,
                                                          PageCallback options) {
    if (find_config(id) != nullptr) {
        throw std::logic_error("Config with ID '" + id + "' already exists.");
    }
    entries_.push_back(std::make_unique<Entry>(Entry{recomp::config::Config(name, id, requires_confirmation)}));
    recomp::config::Config& config = entries_.back()->config;

    PageCallback create = [this, id, footer = std::move(footer), options = std::move(options)](ContextId context,
                                                                                             Element* parent) {
        recomp::config::Config* shown = find_config(id);
        if (shown == nullptr) {
            throw std::runtime_error("No config with ID '" + id + "' has been added to the config modal.");
        }
        const ResourceId page_id = context.create_resource_impl(true);
        auto* page = static_cast<ConfigPageOptionsMenu*>(context.add_resource_impl(
            page_id, std::make_unique<ConfigPageOptionsMenu>(page_id, parent, shown, true)));
        if (footer) {
            page->add_footer();
            footer(context, page->footer->left);
        }
        if (options) {
            options(context, page->get_option_list());
        }
    };
    TabCanCloseCallback can_close = [this, id, name](TabCloseContext reason) {
        return can_close_config_tab(id, name, reason);
    };
    TabOnCloseCallback on_close = [this, id](TabCloseContext) {
        recomp::config::Config& left = get_config(id);
        // A configuration that confirms its edits was applied or reverted through the prompt.
        if (!left.get_requires_apply()) {
            left.save_config();
        }
    };
    create_tab(name, id, std::move(create), std::move(can_close), std::move(on_close));
    return config;
}

bool ConfigRegistry::can_close_config_tab(const std::string& id, const std::string& name, TabCloseContext reason) {
    recomp::config::Config& config = get_config(id);
    if (!config.get_requires_apply() || !config.is_dirty()) {
        return true;
    }
    const auto then_close = [this, reason] {
        if (reason.value == 1) {
            close();
        }
    };
    open_choice_prompt(
        name + " options have unapplied changes.", "Would you like to apply or discard the changes?", "Apply",
        "Discard",
        [this, id, then_close] {
            get_config(id).save_config();
            then_close();
        },
        [this, id, then_close] {
            get_config(id).revert_temp_config();
            then_close();
        },
        ButtonStyle::Success, ButtonStyle::Danger, true);
    return false;
}

void ConfigRegistry::set_tab_visible(const std::string& id, bool visible) {
    if (TabbedModal* modal = modal_.load()) {
        ModalScope scope(modal->context);
        modal->set_tab_visible(id, visible);
        return;
    }
    for (PendingTab& tab : pending_tabs_) {
        if (tab.id == id) {
            tab.hidden = !visible;
            return;
        }
    }
    throw no_tab(id);
}

void ConfigRegistry::finalize() {
    if (loaded_configs_) {
        throw std::runtime_error("Configurations have already been loaded.");
    }
    // Marked first: a load that throws ends the start-up, and a retry would load twice.
    loaded_configs_ = true;
    for (const auto& entry : entries_) {
        entry->config.load_config();
    }
    gameinput::profiles::load_controls_config(recomp::get_config_path() / "controls.json");
}

recomp::config::Config* ConfigRegistry::find_config(const std::string& id) const {
    for (const auto& entry : entries_) {
        if (entry->config.get_id() == id) {
            return &entry->config;
        }
    }
    return nullptr;
}

recomp::config::Config& ConfigRegistry::get_config(const std::string& id) const {
    if (recomp::config::Config* config = find_config(id)) {
        return *config;
    }
    throw std::runtime_error("Could not find config with ID '" + id + "'.");
}

} // namespace vorezadi::config
