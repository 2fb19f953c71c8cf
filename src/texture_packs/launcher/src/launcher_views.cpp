// The texture launcher's views: its launcher menu, the Graphics page's button and status line, the
// two confirmation prompts and the progress dialog. They read the launcher's state and change it
// only by recording a request or by cancelling; `update` does the rest on the next frame. Every
// view shows the one status text.

#include "texture_launcher/launcher.hpp"

#include <stdexcept>
#include <string>

#include "recomp/game.hpp"
#include "vorezadi/button.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/game_options_menu.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/modal.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/prompt.hpp"

namespace dwg::textures {

namespace {

using vorezadi::Unit;

constexpr const char* install_prompt_body =
    "Prepare enhanced textures from your ROM. This needs about 2 GB of free space and can take several minutes. "
    "Gameplay will pause until installation finishes or you cancel. Existing verified textures are reused. "
    "Closing the game cancels unfinished work safely.";
constexpr const char* remove_prompt_body =
    "This removes the generated enhanced texture pack. Your ROM, saves, settings and mods are kept. You can "
    "install the pack again later.";
constexpr const char* progress_note =
    "Gameplay stays paused until this operation finishes.\nClosing the game safely cancels unfinished installation.";

// Opens `context` on this thread for the scope; a thread has one context open at a time.
class OpenContext {
public:
    explicit OpenContext(vorezadi::ContextId context) : context_(context) { context_.open(); }
    ~OpenContext() { context_.close(); }
    OpenContext(const OpenContext&) = delete;
    OpenContext& operator=(const OpenContext&) = delete;

private:
    vorezadi::ContextId context_;
};

} // namespace

void Launcher::init(vorezadi::LauncherMenu* menu) {
    const std::vector<recomp::GameEntry>& games = vorezadi::get_supported_games();
    if (games.empty()) {
        throw std::logic_error(vorezadi::no_supported_game_message);
    }
    // A new UI: the views of an earlier one went with it.
    progress_modal = nullptr;
    graphics_action = graphics_status = vorezadi::no_resource;
    const recomp::GameEntry& first = games.front();
    const std::span<const char> thumbnail(reinterpret_cast<const char*>(first.thumbnail.data()), first.thumbnail.size());
    options_menu = menu->init_game_options_menu(first.game_id, first.mod_game_id, first.display_name, thumbnail,
                                                vorezadi::GameOptionsMenuLayout::BottomCenter);
    options_menu->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    options_menu->add_setup_controls_option("Controls");
    options_menu->add_settings_option("Settings");
    options_menu->add_mods_option("Mods");
    texture_entry = options_menu->add_option("Install enhanced textures", [this] { choose(); });
    exit_entry = options_menu->add_exit_option("Exit");

    launcher_status = vorezadi::create_element<vorezadi::Label>(options_menu, "", vorezadi::LabelStyle::Normal);
    launcher_status->set_text_align(vorezadi::TextAlign::Center);
    for (vorezadi::GameOption* entry : options_menu->get_options()) {
        entry->set_padding(8, Unit::Dp);
    }
    refresh_launcher();
}

void Launcher::init_graphics(vorezadi::ContextId context, vorezadi::Element* parent) {
    parent->set_flex_direction(vorezadi::FlexDirection::Column);
    auto* action_button = vorezadi::create_element<vorezadi::Button>(
        parent, action_title(), vorezadi::ButtonStyle::Secondary, vorezadi::ButtonSize::Medium);
    action_button->add_pressed_callback([this] { choose(); });
    auto* status_label = vorezadi::create_element<vorezadi::Label>(parent, "", vorezadi::LabelStyle::Normal);
    graphics_context = context;
    graphics_action = action_button->get_resource_id();
    graphics_status = status_label->get_resource_id();
    refresh_graphics(*action_button, *status_label);
}

void Launcher::choose() {
    if (busy) {
        return;
    }
    if (installed) {
        confirm_removal();
        return;
    }
    if (!services.is_rom_valid()) {
        vorezadi::open_info_prompt("Select your ROM first", "Use Load ROM before installing enhanced textures.", "OK",
                                   nullptr, vorezadi::ButtonStyle::Danger);
        return;
    }
    vorezadi::open_choice_prompt("Install enhanced textures?", install_prompt_body, "Install", "Not now",
                                 [this] { requested_action = Action::Install; }, nullptr,
                                 vorezadi::ButtonStyle::Success, vorezadi::ButtonStyle::Danger, true);
}

void Launcher::confirm_removal() {
    if (busy) {
        return;
    }
    vorezadi::open_choice_prompt("Remove enhanced textures?", remove_prompt_body, "Remove", "Keep textures",
                                 [this] { requested_action = Action::Remove; }, nullptr,
                                 vorezadi::ButtonStyle::Danger, vorezadi::ButtonStyle::Secondary, true);
}

void Launcher::build_progress() {
    progress_modal = vorezadi::Modal::create_modal(vorezadi::ModalType{});
    OpenContext open(progress_modal->context);
    vorezadi::Element* body = progress_modal->body;
    body->set_flex_direction(vorezadi::FlexDirection::Column);
    body->set_justify_content(vorezadi::JustifyContent::Center);
    body->set_align_items(vorezadi::AlignItems::Center);
    body->set_padding(32, Unit::Dp);

    progress_title = vorezadi::create_element<vorezadi::Label>(body, "", vorezadi::LabelStyle::Huge);
    progress_status = vorezadi::create_element<vorezadi::Label>(body, "", vorezadi::LabelStyle::Large);
    progress_status->set_margin(24, Unit::Dp);
    auto* note = vorezadi::create_element<vorezadi::Label>(body, progress_note, vorezadi::LabelStyle::Normal);
    note->set_text_align(vorezadi::TextAlign::Center);
    cancel_button = vorezadi::create_element<vorezadi::Button>(body, "Cancel installation",
                                                               vorezadi::ButtonStyle::Secondary,
                                                               vorezadi::ButtonSize::Large);
    cancel_button->set_margin(24, Unit::Dp);
    cancel_button->add_pressed_callback([this] { cancel(); });
    auto* quit = vorezadi::create_element<vorezadi::Button>(body, "Quit game", vorezadi::ButtonStyle::Secondary,
                                                            vorezadi::ButtonSize::Large);
    quit->add_pressed_callback([] { vorezadi::open_quit_game_prompt(); });

    // Back and toggle cancel an install (and do nothing else); the modal's own toggle would close it.
    progress_modal->set_menu_action_callback(vorezadi::MenuAction::Back, [this] { cancel(); }, "Cancel installation");
    progress_modal->set_menu_action_callback(vorezadi::MenuAction::Toggle, [this] { cancel(); }, "");
    progress_modal->context.set_autofocus_element(cancel_button);
}

void Launcher::open_progress() {
    // The dialog is built in the UI that built the launcher menu; without one (the launcher driven
    // on its own) there is nothing to show it in.
    if (options_menu == nullptr) {
        return;
    }
    if (progress_modal == nullptr) {
        build_progress();
    }
    OpenContext open(progress_modal->context);
    progress_title->set_text(action == Action::Install ? "Installing enhanced textures" : "Removing enhanced textures");
    progress_status->set_text(status_text);
    cancel_button->set_enabled(action == Action::Install && !renderer_future.valid() && !cancel_requested);
    progress_modal->open();
}

void Launcher::close_progress() {
    if (progress_modal == nullptr) {
        return;
    }
    OpenContext open(progress_modal->context);
    progress_modal->close();
}

void Launcher::refresh_views() {
    if (options_menu != nullptr) {
        OpenContext open(vorezadi::get_launcher_context_id());
        refresh_launcher();
    }
    if (graphics_action != vorezadi::no_resource) {
        // The page lives only while its tab is shown, and the settings context only while the UI
        // does: whatever is gone is forgotten, not touched.
        if (vorezadi::linked<vorezadi::SettingsModalLink>().config_context_id() != graphics_context) {
            graphics_action = graphics_status = vorezadi::no_resource;
        } else {
            OpenContext open(graphics_context);
            auto* action_button = dynamic_cast<vorezadi::Button*>(graphics_context.find_element(graphics_action));
            auto* status_label = dynamic_cast<vorezadi::Label*>(graphics_context.find_element(graphics_status));
            if (action_button != nullptr && status_label != nullptr) {
                refresh_graphics(*action_button, *status_label);
            } else {
                graphics_action = graphics_status = vorezadi::no_resource;
            }
        }
    }
    if (busy && progress_modal != nullptr) {
        OpenContext open(progress_modal->context);
        progress_status->set_text(status_text);
        cancel_button->set_enabled(action == Action::Install && !renderer_future.valid() && !cancel_requested);
    }
    views_dirty = false;
}

void Launcher::refresh_launcher() {
    for (vorezadi::GameOption* entry : options_menu->get_options()) {
        entry->set_enabled(!busy || entry == exit_entry);
    }
    texture_entry->set_enabled(!busy);
    texture_entry->set_title(action_title());
    launcher_status->set_text(status_text);
}

void Launcher::refresh_graphics(vorezadi::Button& action_button, vorezadi::Label& status_label) {
    action_button.set_text(action_title());
    action_button.set_enabled(!busy);
    status_label.set_text(status_text);
}

std::string Launcher::action_title() const {
    if (busy) {
        return action == Action::Remove ? "Removing enhanced textures..." : "Installing enhanced textures...";
    }
    return installed ? "Remove enhanced textures" : "Install enhanced textures";
}

} // namespace dwg::textures
