// The settings modal built from the registry's tabs, and the operations on it.

#include "vorezadi/config_registry.hpp"

#include "modal_scope.hpp"
#include "vorezadi/button.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/programconfig.hpp"
#include "vorezadi/prompt.hpp"
#include "vorezadi/theme.hpp"

#include "recomp/game_status.hpp"
#include "recomp/start.hpp"

#include <stdexcept>

namespace vorezadi::config {

namespace {

std::runtime_error no_modal() { return std::runtime_error("Config modal has not been initialized."); }

} // namespace

void ConfigRegistry::init_modal() {
    if (!loaded_configs_) {
        throw std::runtime_error("Configurations have not been loaded. Call vorezadi::config::finalize() first.");
    }
    if (modal_.load() != nullptr) {
        throw std::runtime_error("Config modal has already been initialized.");
    }
    TabbedModal* modal = TabbedModal::create_modal(ModalType{0});
    {
        ModalScope scope(modal->context);
        for (const PendingTab& tab : pending_tabs_) {
            modal->add_tab(tab.name, tab.id, tab.create, tab.can_close, tab.on_close);
            if (tab.hidden) {
                modal->set_tab_visible(tab.id, false);
            }
        }
        // The first tab, even a hidden one.
        modal->set_selected_tab(0);
        fill_header(*modal);
    }
    modal_context_.store(modal->context.slot_id);
    modal_.store(modal);
}

void ConfigRegistry::fill_header(TabbedModal& modal) {
    Element* right = modal.header->right;
    const std::string& label = programconfig::get_build_label();
    if (!label.empty()) {
        auto* build = create_element<Button>(right, label, ButtonStyle::Basic, ButtonSize::Small);
        build->set_typography(theme::Typography::LabelXS);
        build->set_padding(8, Unit::Dp);
        build->set_color(theme::color::TextA80);
        build->set_white_space(WhiteSpace::NoWrap);
        build->set_margin_right(12, Unit::Dp);
        build->add_pressed_callback([] {
            open_info_prompt("Build information", programconfig::get_build_details(), "OK", [] {},
                             ButtonStyle::Danger);
        });
    }
    auto* quit = create_element<IconButton>(right, "icons/Quit.svg", ButtonStyle::Basic, IconButtonSize::Medium);
    quit->add_pressed_callback([] {
        if (dazaredovir::is_game_started()) {
            open_quit_game_prompt();
        } else {
            dazaredovir::quit();
        }
    });
    auto* close_button = create_element<IconButton>(right, "icons/X.svg", ButtonStyle::Basic, IconButtonSize::Medium);
    close_button->add_pressed_callback([this] { close(); });
}

TabbedModal* ConfigRegistry::require_modal() const {
    TabbedModal* modal = modal_.load();
    if (modal == nullptr) {
        throw no_modal();
    }
    return modal;
}

void ConfigRegistry::set_tab(const std::string& id) {
    TabbedModal* modal = modal_.load();
    if (modal == nullptr) {
        throw std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
    }
    ModalScope scope(modal->context);
    modal->set_selected_tab(id);
}

void ConfigRegistry::open() {
    TabbedModal* modal = require_modal();
    ModalScope scope(modal->context);
    modal->open();
}

void ConfigRegistry::close() {
    TabbedModal* modal = require_modal();
    ModalScope scope(modal->context);
    modal->close();
}

TabbedModal* ConfigRegistry::get_config_modal() const { return require_modal(); }

ContextId ConfigRegistry::get_config_context_id() const {
    require_modal();
    return ContextId{modal_context_.load()};
}

void ConfigRegistry::forget_modal() {
    modal_.store(nullptr);
    modal_context_.store(no_context.slot_id);
}

} // namespace vorezadi::config
