// The mod configuration modal: a Back button and the mod's name in the header, the mod's options as
// a settings options page in the body. Every option row writes into the mod's configuration at
// once; closing saves it and applies the mod's texture-pack switch.

#include "vorezadi/mod_menu.hpp"

#include "vorezadi/button.hpp"
#include "vorezadi/config_page_options_menu.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/modal.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/renderer/texture_packs.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_context.hpp"

#include "recomp/mods.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vorezadi {

namespace {

class ModConfigModal;

// Set and read on the UI thread only; cleared when the UI destroys the modal with its context.
ModConfigModal* mod_config_modal = nullptr;

class ModConfigModal final : public Modal {
public:
    using Modal::Modal;
    ~ModConfigModal() override {
        if (mod_config_modal == this) {
            mod_config_modal = nullptr;
        }
    }
    // The configuration the body's page shows: held here so that the page's pointer stays valid
    // until the next Configure, whatever the registry does with its mods meanwhile.
    std::shared_ptr<recomp::config::Config> shown_config;
};

// Sets aside the context open on the calling thread and opens `context` for the scope; the other
// context comes back afterwards, also after an exception.
class ModConfigContextSwitch {
public:
    explicit ModConfigContextSwitch(ContextId context) {
        if (context != no_context) {
            context.open();
        }
    }
    ~ModConfigContextSwitch() { try_close_current_context(); }
    ModConfigContextSwitch(const ModConfigContextSwitch&) = delete;
    ModConfigContextSwitch& operator=(const ModConfigContextSwitch&) = delete;

private:
    OpenContextSetAside aside_; // made before the context opens, so it is set aside first
};

// The modal's on-close callback: the closing steps run in the menu's context on the live menu, for
// the mod selected at closing time.
void mod_config_modal_closed() {
    if (get_mod_menu() == nullptr) {
        return;
    }
    const ContextId settings = linked<SettingsModalLink>().config_context_id();
    if (settings == no_context) {
        return;
    }
    ModConfigContextSwitch in_settings(settings);
    if (ModMenu* menu = get_mod_menu()) {
        menu->mod_config_closed();
    }
}

} // namespace

void create_mod_config_modal() {
    if (mod_config_modal != nullptr) {
        return;
    }
    // Making a context needs none open on the thread.
    ModConfigContextSwitch set_aside(no_context);
    const ContextId context = create_context();
    context.open();
    const ResourceId id = context.create_resource_impl(true);
    mod_config_modal = static_cast<ModConfigModal*>(context.add_resource_impl(
        id, std::make_unique<ModConfigModal>(id, context.get_root_element(), context, ModalType{0})));
}

Modal* get_mod_config_modal() { return mod_config_modal; }

void ModMenu::mod_configure_requested() {
    const int32_t selected = valid_active_index();
    ModConfigModal* modal = mod_config_modal;
    if (selected < 0 || modal == nullptr) {
        return;
    }
    const recomp::mods::ModDetails details = mod_details[static_cast<size_t>(selected)];
    std::shared_ptr<recomp::config::Config> config = recomp::mods::get_mod_config(details.mod_id);
    if (config == nullptr) {
        // The registry no longer knows the mod: nothing to show.
        return;
    }

    ModConfigContextSwitch in_modal(modal->context);
    // Replaces the callback of an earlier Configure.
    modal->set_on_close_callback(mod_config_modal_closed);

    Container* left = modal->header->left;
    left->set_padding(16, Unit::Dp);
    left->set_padding_left(20, Unit::Dp);
    left->set_gap(24, Unit::Dp);
    left->set_flex_grow(1);
    left->set_flex_shrink(1);
    left->set_flex_basis(100, Unit::Percent);
    left->clear_children();

    Button* back = create_element<Button>(left, std::string("Back"), ButtonStyle::Secondary, ButtonSize::Medium);
    back->add_pressed_callback([modal] { modal->close(); });
    // A first Back brings the focus to the button, a second one closes.
    modal->set_menu_action_callback(
        MenuAction::Back,
        [modal, back] {
            if (modal->context.get_focused_element() == back) {
                modal->close();
            } else {
                back->focus();
            }
        },
        std::string());
    create_element<Label>(left, details.display_name, theme::Typography::Header3);

    modal->body->clear_children();
    modal->shown_config = std::move(config);
    // Plain-text descriptions: they come from the mod's manifest. A mod's configuration asks for no
    // confirmation, so the page adds no apply footer.
    create_element<ConfigPageOptionsMenu>(modal->body, modal->shown_config.get(), false);

    modal->open();
    back->focus();
}

void ModMenu::mod_config_closed() {
    const int32_t selected = valid_active_index();
    if (selected < 0) {
        return;
    }
    const std::string mod_id = mod_details[static_cast<size_t>(selected)].mod_id;
    const std::shared_ptr<recomp::config::Config> config = recomp::mods::get_mod_config(mod_id);
    if (config != nullptr) {
        config->save_config();
    }
    focus_mod_configure_button();
    if (config == nullptr) {
        return;
    }
    for (const recomp::config::ConfigOption& option : config->get_config_schema().options) {
        if (handle_special_config_options(option, config->get_option_value(option.id))) {
            break;
        }
    }
}

bool ModMenu::handle_special_config_options(const recomp::config::ConfigOption& option,
                                            const recomp::config::ConfigValueVariant& value) {
    if (!renderer::is_texture_pack_enable_config_option(option, true)) {
        return false;
    }
    const int32_t selected = valid_active_index();
    if (selected < 0) {
        return true;
    }
    const std::string& mod_id = mod_details[static_cast<size_t>(selected)].mod_id;
    std::optional<bool> switched_on;
    if (option.type == recomp::config::ConfigOptionType::Enum) {
        if (const uint32_t* index = std::get_if<uint32_t>(&value)) {
            switched_on = *index != 0;
        }
    } else if (option.type == recomp::config::ConfigOptionType::Bool) {
        if (const bool* flag = std::get_if<bool>(&value)) {
            switched_on = *flag;
        }
    }
    if (switched_on.has_value()) {
        if (*switched_on) {
            renderer::secondary_enable_texture_pack(mod_id);
        } else {
            renderer::secondary_disable_texture_pack(mod_id);
        }
    }
    return true;
}

void ModMenu::set_selected_mod_config_value(const std::string& option_id, recomp::config::ConfigValueVariant value) {
    const int32_t selected = valid_active_index();
    if (selected < 0) {
        return;
    }
    recomp::mods::set_mod_config_value(mod_details[static_cast<size_t>(selected)].mod_id, option_id, value);
}

void ModMenu::mod_enum_option_changed(const std::string& option_id, uint32_t value) {
    set_selected_mod_config_value(option_id, value);
}

void ModMenu::mod_number_option_changed(const std::string& option_id, double value) {
    set_selected_mod_config_value(option_id, value);
}

void ModMenu::mod_string_option_changed(const std::string& option_id, std::string value) {
    set_selected_mod_config_value(option_id, std::move(value));
}

void ModMenu::mod_hd_textures_enabled_changed(uint32_t value) {
    const int32_t selected = valid_active_index();
    if (selected < 0) {
        return;
    }
    const std::string& mod_id = mod_details[static_cast<size_t>(selected)].mod_id;
    if (value != 0) {
        renderer::secondary_enable_texture_pack(mod_id);
    } else {
        renderer::secondary_disable_texture_pack(mod_id);
    }
}

} // namespace vorezadi
