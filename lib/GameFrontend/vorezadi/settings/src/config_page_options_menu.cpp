#include "vorezadi/config_page_options_menu.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/theme.hpp"

#include <cstdio>
#include <exception>
#include <utility>
#include <variant>

namespace vorezadi {

namespace {

using recomp::config::ConfigOptionType;
using recomp::config::ConfigOptionUpdateType;

constexpr uint32_t page_events =
    event_mask(EventType::Hover) | event_mask(EventType::Update) | event_mask(EventType::MenuAction);

} // namespace

ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId resource_id, Element* parent, recomp::config::Config* config_,
                                             bool description_markup_)
    : ConfigPage(resource_id, parent, page_events), config(config_), description_markup(description_markup_) {
    set_as_navigation_container(NavigationType::VerticalList);
    render_config_options();

    description_pane = create_element<Element>(body->right, 0u, "p", true);
    description_pane->set_typography(theme::Typography::Body);
    description_pane->set_line_height(28, Unit::Dp);
    description_pane->set_padding(8, Unit::Dp);
    set_description_text(std::string());

    if (config->get_requires_apply()) {
        add_footer();
        render_confirmation_footer();
    }
}

ConfigPageOptionsMenu::~ConfigPageOptionsMenu() = default;

void ConfigPageOptionsMenu::render_config_options() {
    Element* pane = body->left;
    pane->clear_children();
    pane->set_padding(0, Unit::Dp);
    pane->set_display(Display::Block);
    pane->set_position(Position::Relative);
    pane->set_height(100, Unit::Percent);

    option_list = create_div(pane);
    option_list->set_display(Display::Block);
    option_list->set_width(100, Unit::Percent);
    option_list->set_min_height(100, Unit::Percent);
    option_list->set_max_height(100, Unit::Percent);
    option_list->set_padding(16, Unit::Dp);
    option_list->set_overflow_y(Overflow::Auto);
    option_list->set_as_navigation_container(NavigationType::VerticalList);

    rows.clear();
    hover_callback = [this](const std::string& option_id) { on_option_hover(option_id); };
    value_change_callback = [this](const std::string& option_id, recomp::config::ConfigValueVariant value) {
        on_set_option_value(option_id, std::move(value));
    };

    const size_t count = config->get_option_count();
    for (size_t index = 0; index < count; ++index) {
        const recomp::config::ConfigOption option = config->get_option(index);
        ConfigOptionElement* row = nullptr;
        const auto make = [&]<class Row>() -> ConfigOptionElement* {
            return create_element<Row>(option_list, option.id, index, config, value_change_callback, hover_callback);
        };
        switch (option.type) {
        case ConfigOptionType::Enum:
            row = make.operator()<ConfigOptionEnum>();
            break;
        case ConfigOptionType::Number:
            row = make.operator()<ConfigOptionNumber>();
            break;
        case ConfigOptionType::String:
            row = make.operator()<ConfigOptionString>();
            break;
        case ConfigOptionType::Bool:
            row = make.operator()<ConfigOptionBool>();
            break;
        }
        if (row == nullptr) {
            continue;
        }
        row->update_disabled();
        row->update_hidden();
        rows.push_back(row);
    }
}

void ConfigPageOptionsMenu::render_confirmation_footer() {
    footer->set_as_navigation_container(NavigationType::HorizontalList);
    apply_button = create_element<Button>(footer->right, "Apply", ButtonStyle::Secondary, ButtonSize::Large);
    apply_button->set_enabled(false);
    apply_button->set_as_primary_focus(true);
    apply_button->add_pressed_callback([this] {
        config->save_config();
        apply_button->set_enabled(config->is_dirty());
    });
}

void ConfigPageOptionsMenu::follow_dirty() {
    const bool dirty = config->is_dirty();
    if (apply_button->is_enabled() != dirty) {
        apply_button->set_enabled(dirty);
    }
}

void ConfigPageOptionsMenu::on_set_option_value(const std::string& option_id,
                                                recomp::config::ConfigValueVariant value) {
    config->set_option_value(option_id, std::move(value));
    if (config->get_requires_apply() && apply_button != nullptr) {
        apply_button->set_enabled(config->is_dirty());
    }
}

void ConfigPageOptionsMenu::on_option_hover(const std::string& option_id) {
    if (description_pane == nullptr) {
        return;
    }
    hovered_option_id = option_id;
    set_description_text(config->get_option(option_id).description);
}

void ConfigPageOptionsMenu::set_description_text(const std::string& text) {
    if (description_pane == nullptr) {
        return;
    }
    if (description_markup) {
        description_pane->set_text_unsafe(text);
    } else {
        description_pane->set_text(text);
    }
}

ConfigOptionElement* ConfigPageOptionsMenu::get_element_from_option_id(const std::string& option_id) const {
    for (ConfigOptionElement* row : rows) {
        if (row->get_option_id() == option_id) {
            return row;
        }
    }
    return nullptr;
}

void ConfigPageOptionsMenu::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Update:
        if (apply_button != nullptr) {
            follow_dirty();
        }
        perform_option_render_updates();
        break;
    case EventType::MenuAction:
        if (std::get<EventMenuAction>(event.variant).action == MenuAction::Apply && config->get_requires_apply()) {
            config->save_config();
        }
        break;
    case EventType::Hover:
        if (!std::get<EventHover>(event.variant).active) {
            set_description_text(std::string());
        }
        break;
    default:
        break;
    }
}

void ConfigPageOptionsMenu::perform_option_render_updates() {
    queue_update();
    // Taken and emptied in one step under the configuration's lock: a change reported meanwhile from
    // another thread waits in the list for the next pass instead of being dropped.
    const std::vector<recomp::config::ConfigOptionUpdateContext> updates = config->take_option_updates();
    for (const recomp::config::ConfigOptionUpdateContext& record : updates) {
        std::string option_id = "#" + std::to_string(record.option_index);
        try {
            const recomp::config::ConfigOption option = config->get_option(record.option_index);
            option_id = option.id;
            ConfigOptionElement* row = get_element_from_option_id(option.id);
            if (row == nullptr) {
                std::printf("Failed to update conf option: '%s'\n", option.id.c_str());
                continue;
            }
            auto* enum_row = dynamic_cast<ConfigOptionEnum*>(row);
            for (const ConfigOptionUpdateType type : record.updates) {
                switch (type) {
                case ConfigOptionUpdateType::Disabled:
                    row->update_disabled();
                    break;
                case ConfigOptionUpdateType::Hidden:
                    row->update_hidden();
                    break;
                case ConfigOptionUpdateType::EnumDetails:
                    if (enum_row != nullptr) {
                        enum_row->update_enum_details();
                    }
                    break;
                case ConfigOptionUpdateType::EnumDisabled:
                    if (enum_row != nullptr) {
                        enum_row->update_enum_disabled();
                    }
                    break;
                case ConfigOptionUpdateType::Value:
                    row->update_value();
                    break;
                case ConfigOptionUpdateType::Description:
                    if (description_pane != nullptr && hovered_option_id == option.id) {
                        set_description_text(config->get_option(record.option_index).description);
                    }
                    break;
                }
            }
        } catch (const std::exception& error) {
            // One broken record must not keep the others (or later passes) from applying.
            std::printf("Failed to refresh conf option '%s': %s\n", option_id.c_str(), error.what());
        }
    }
}

} // namespace vorezadi
