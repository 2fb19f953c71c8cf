// The controls tab: the bindings page, and the controls file written whenever the tab is left.

#include "vorezadi/config_page_controls.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/settings_ids.hpp"

#include "gameinput/controls_file.hpp"
#include "recomp/config_path.hpp"

#include <memory>

namespace vorezadi::config {

void ConfigRegistry::create_controls_tab(const std::string& name) {
    PageCallback create = [this](ContextId context, Element* parent) {
        const ResourceId id = context.create_resource_impl(true);
        auto* page = static_cast<ConfigPageControls*>(
            context.add_resource_impl(id, std::make_unique<ConfigPageControls>(id, parent)));
        // The footer's prompts show the menu inputs' bindings.
        page->menu_bindings_changed = [this] { get_config_modal()->render_menu_actions(); };
    };
    // Whatever the reason (another tab, the modal opened on this one, the modal closed): bindings
    // take effect at once in the input layer and reach the disk only here. The writer reports its
    // own failures.
    TabOnCloseCallback on_close = [](TabCloseContext) {
        gameinput::profiles::save_controls_config(recomp::get_config_path() / (controls::id + ".json"));
    };
    create_tab(name, controls::id, std::move(create), {}, std::move(on_close));
}

} // namespace vorezadi::config
