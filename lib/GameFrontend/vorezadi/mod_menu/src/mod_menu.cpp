#include "vorezadi/mod_menu.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/dropped_files.hpp"
#include "vorezadi/file.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include "recomp/game_status.hpp"
#include "recomp/mods.hpp"

#include <list>
#include <stdexcept>
#include <utility>

namespace vorezadi {

namespace {

constexpr std::string_view no_mods_text = "You have no mods. Go get some!";
constexpr float corner_radius = 16.0f; // dp

} // namespace

// Defined with the menu's free functions: the id a new menu copies, and the registration of the live
// menu.
const std::string& stored_game_mod_id();
void register_mod_menu(ModMenu* menu);
void unregister_mod_menu(ModMenu* menu);

namespace {

// Checked before the element exists, so a refused menu leaves nothing behind in its parent.
Element* parent_once_game_mod_id_set(Element* parent) {
    if (stored_game_mod_id().empty()) {
        throw std::runtime_error(std::string(mod_menu_without_game_id_error));
    }
    return parent;
}

} // namespace

std::string generate_thumbnail_src_for_mod(const std::string& mod_id) { return "?/mods/" + mod_id + "/thumb"; }

ModMenu::ModMenu(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent_once_game_mod_id_set(parent), 0u, "div", false),
      game_mod_id(stored_game_mod_id()) {
    using theme::color;
    register_mod_menu(this);

    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::FlexStart);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);

    body_container = create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    body_container->set_as_navigation_container(NavigationType::HorizontalList);
    body_container->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    body_container->set_width(100.0f, Unit::Percent);
    body_container->set_height(100.0f, Unit::Percent);

    list_container = create_element<Container>(body_container, FlexDirection::Column, JustifyContent::Center, 0u);
    list_container->set_as_navigation_container(NavigationType::VerticalList);
    list_container->set_as_primary_focus(true);
    list_container->set_display(Display::Block);
    list_container->set_flex_basis(100.0f, Unit::Percent);
    list_container->set_align_items(AlignItems::Center);
    list_container->set_height(100.0f, Unit::Percent);
    list_container->set_background_color(color::BGShadow);
    list_container->set_border_bottom_left_radius(corner_radius, Unit::Dp);

    list_scroll_container = create_element<ScrollContainer>(list_container, ScrollDirection::Vertical);

    mod_details_panel = create_element<ModDetailsPanel>(body_container);
    mod_details_panel->set_mod_toggled_callback([this](bool enabled) { mod_toggled(enabled); });
    mod_details_panel->set_mod_configure_pressed_callback([this] { mod_configure_requested(); });

    body_empty_container =
        create_element<Container>(this, FlexDirection::Column, JustifyContent::SpaceBetween, 0u);
    body_empty_container->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    body_empty_container->set_display(Display::None);
    create_div(body_empty_container);
    create_element<Label>(body_empty_container, std::string(no_mods_text), LabelStyle::Huge);
    create_div(body_empty_container);

    footer_container = create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    footer_container->set_as_navigation_container(NavigationType::HorizontalList);
    footer_container->set_width(100.0f, Unit::Percent);
    footer_container->set_align_items(AlignItems::Center);
    footer_container->set_background_color(color::BGShadow);
    footer_container->set_border_top_width(theme::border::width, Unit::Dp);
    footer_container->set_border_top_color(color::BorderSoft);
    footer_container->set_padding(20.0f, Unit::Dp);
    footer_container->set_gap(20.0f, Unit::Dp);
    footer_container->set_border_bottom_left_radius(corner_radius, Unit::Dp);
    footer_container->set_border_bottom_right_radius(corner_radius, Unit::Dp);

    install_mods_button = create_element<Button>(footer_container, std::string("Install Mods"), ButtonStyle::Primary,
                                                 ButtonSize::Large);
    install_mods_button->add_pressed_callback([this] { open_install_dialog(); });
    // Pushes the next two buttons to the right.
    create_div(footer_container)->set_flex(1.0f, 0.0f);
    refresh_button = create_element<IconButton>(footer_container, std::string("icons/Reset.svg"),
                                                ButtonStyle::Secondary, IconButtonSize::Large);
    refresh_button->add_pressed_callback([this] { refresh_mods(true); });
    mods_folder_button = create_element<Button>(footer_container, std::string("Open Mods Folder"),
                                                ButtonStyle::Tertiary, ButtonSize::Large);
    mods_folder_button->add_pressed_callback([this] { open_mods_folder(); });

    mod_entry_floating_view = create_element<ModEntryView>(this);
    mod_entry_floating_view->set_display(Display::None);
    mod_entry_floating_view->set_position(Position::Absolute);
    mod_entry_floating_view->set_style_enabled(checked_state, true);

    // The first menu makes the configuration modal (in a context of its own, with this one set
    // aside meanwhile).
    create_mod_config_modal();
    refresh_mods(false);
}

ModMenu::~ModMenu() { unregister_mod_menu(this); }

void ModMenu::refresh_mods(bool scan) {
    for (const std::string& name : loaded_thumbnails) {
        release_image(name);
    }
    if (scan && !dazaredovir::is_game_started()) {
        recomp::mods::scan_mods();
    }
    mod_details = recomp::mods::get_all_mod_details(game_mod_id);
    create_mod_list();
}

bool ModMenu::mod_shown_enabled(const std::string& mod_id) const {
    return recomp::mods::is_mod_enabled(mod_id) || recomp::mods::is_mod_auto_enabled(mod_id);
}

void ModMenu::create_mod_list() {
    list_scroll_container->clear_children();
    mod_entry_buttons.clear();
    mod_entry_spacers.clear();
    // The selected row went with the others.
    active_mod_index = -1;

    for (uint32_t i = 0; i < mod_details.size(); ++i) {
        const recomp::mods::ModDetails& details = mod_details[i];
        const std::vector<char> bytes = recomp::mods::get_mod_thumbnail(details.mod_id);
        const std::string src = generate_thumbnail_src_for_mod(details.mod_id);
        if (!bytes.empty()) {
            queue_image_from_bytes_file(src, bytes);
            loaded_thumbnails.insert(src);
        }
        mod_entry_spacers.push_back(create_element<ModEntrySpacer>(list_scroll_container));
        ModEntryButton* row = create_element<ModEntryButton>(list_scroll_container, i);
        row->set_mod_selected_callback([this](uint32_t index) { mod_selected(index); });
        row->set_mod_drag_callback([this](uint32_t index, const EventDrag& drag) { mod_dragged(index, drag); });
        row->set_mod_details(details);
        row->set_mod_thumbnail(src);
        row->set_mod_enabled(mod_shown_enabled(details.mod_id));
        mod_entry_buttons.push_back(row);
    }
    mod_entry_spacers.push_back(create_element<ModEntrySpacer>(list_scroll_container));
    mod_entry_spacers.push_back(create_element<ModEntrySpacer>(list_scroll_container));
    mod_entry_offsets.resize(mod_details.size());

    if (!mod_details.empty()) {
        body_container->set_display(Display::Flex);
        body_empty_container->set_display(Display::None);
        mod_selected(0);
    } else {
        body_container->set_display(Display::None);
        body_empty_container->set_display(Display::Flex);
    }
}

int32_t ModMenu::valid_active_index() const {
    return active_mod_index >= 0 && static_cast<size_t>(active_mod_index) < mod_details.size() &&
                   static_cast<size_t>(active_mod_index) < mod_entry_buttons.size()
               ? active_mod_index
               : -1;
}

void ModMenu::mod_selected(uint32_t index) {
    if (const int32_t current = valid_active_index(); current >= 0) {
        mod_entry_buttons[static_cast<size_t>(current)]->set_selected(false);
    }
    active_mod_index = static_cast<int32_t>(index);
    const int32_t selected = valid_active_index();
    if (selected < 0) {
        active_mod_index = -1;
        return;
    }

    const recomp::mods::ModDetails& details = mod_details[static_cast<size_t>(selected)];
    const std::string thumbnail = generate_thumbnail_src_for_mod(details.mod_id);
    const recomp::config::ConfigSchema schema = recomp::mods::get_mod_config_schema(details.mod_id);
    const bool enabled = mod_shown_enabled(details.mod_id);
    const bool auto_enabled = recomp::mods::is_mod_auto_enabled(details.mod_id);
    const recomp::mods::DeprecationStatus status = recomp::mods::get_mod_deprecation_status(details.mod_id);
    const bool deprecated = recomp::mods::is_mod_deprecated(details.mod_id, details.version);

    const bool note = auto_enabled || deprecated;
    const bool toggle_enabled = !note && (details.runtime_toggleable || !dazaredovir::is_game_started());
    mod_details_panel->set_mod_details(details, thumbnail, enabled, toggle_enabled, note, !schema.options.empty(),
                                       status);
    mod_entry_buttons[static_cast<size_t>(selected)]->set_selected(true);
}

void ModMenu::mod_toggled(bool enabled) {
    const int32_t selected = valid_active_index();
    if (selected < 0) {
        return;
    }
    recomp::mods::enable_mod(mod_details[static_cast<size_t>(selected)].mod_id, enabled);
    // Dependencies may have been enabled or released with it.
    for (size_t k = 0; k < mod_entry_buttons.size() && k < mod_details.size(); ++k) {
        mod_entry_buttons[k]->set_mod_enabled(mod_shown_enabled(mod_details[k].mod_id));
    }
}

void ModMenu::request_refresh(bool scan) {
    mods_dirty = true;
    mod_scan_queued = scan;
    queue_update();
}

void ModMenu::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    if (mods_dirty) {
        refresh_mods(mod_scan_queued);
        mods_dirty = false;
        mod_scan_queued = false;
    }
    const bool game_started = dazaredovir::is_game_started();
    if (game_started) {
        install_mods_button->set_enabled(false);
        refresh_button->set_enabled(false);
    }
    if (const int32_t selected = valid_active_index(); selected >= 0) {
        const recomp::mods::ModDetails& details = mod_details[static_cast<size_t>(selected)];
        if (recomp::mods::is_mod_auto_enabled(details.mod_id) ||
            recomp::mods::is_mod_deprecated(details.mod_id, details.version) ||
            (!details.runtime_toggleable && game_started)) {
            mod_details_panel->disable_toggle();
        }
    }
}

void ModMenu::open_mods_folder() { open_folder_in_file_manager(recomp::mods::get_mods_directory()); }

void ModMenu::open_install_dialog() {
    file::open_file_dialog_multiple([](bool chosen, std::list<std::filesystem::path> paths) {
        if (!chosen) {
            return;
        }
        // The installation shows prompts and hides contexts, which must not wait with a context open.
        const ContextId remembered = try_close_current_context();
        drop_files(paths);
        if (remembered != no_context) {
            remembered.open();
        }
    });
}

} // namespace vorezadi
