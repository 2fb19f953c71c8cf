#pragma once

// The right-hand pane of the mod menu: the selected mod's thumbnail, display name, version,
// authors and description, and a footer with the mod's enable toggle, the note that explains a
// locked toggle, and "Configure". The panel decides nothing: the menu computes every state and
// passes it in, and the panel reports the user's two actions, toggling and pressing Configure,
// through its callbacks. Built in the context open on the calling thread and used only while it is
// open there.

#include "vorezadi/button.hpp"
#include "vorezadi/container.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/text_input.hpp"
#include "vorezadi/toggle.hpp"

#include "recomp/mod_context.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorezadi {

// "Authors:" followed by the names, the first after a space and the others after ", ".
std::string mod_authors_text(const std::vector<std::string>& authors);

class ModDetailsPanel : public Element {
public:
    ModDetailsPanel(ResourceId resource_id, Element* parent);
    std::string_view get_type_name() const override { return "ModDetailsPanel"; }

    // Shows one mod. The toggle takes `mod_enabled` silently (no toggled callback); it is enabled
    // with `toggle_enabled`, "Configure" with `configure_enabled`. With `toggle_note` the note shows
    // the deprecation message of a deprecated status, or that an enabled mod requires this one.
    void set_mod_details(const recomp::mods::ModDetails& details, const std::string& thumbnail, bool mod_enabled,
                         bool toggle_enabled, bool toggle_note, bool configure_enabled,
                         recomp::mods::DeprecationStatus status);
    // Each replaces the stored callback; an empty one ignores the action.
    void set_mod_toggled_callback(std::function<void(bool)> callback);
    void set_mod_configure_pressed_callback(std::function<void()> callback);
    // Locks the toggle at its state.
    void disable_toggle();

    // The forwarders of the toggle's and the button's callbacks.
    void enable_toggle_checked(bool checked);
    void configure_button_pressed();

    const recomp::mods::ModDetails& get_mod_details() const { return mod_details; }
    Image* get_thumbnail_image() const { return thumbnail_image; }
    Label* get_title_label() const { return title_label; }
    Label* get_version_label() const { return version_label; }
    Label* get_authors_label() const { return authors_label; }
    Label* get_description_label() const { return description_label; }
    Toggle* get_enable_toggle() const { return enable_toggle; }
    Label* get_enable_label() const { return enable_label; }
    Button* get_configure_button() const { return configure_button; }
    Container* get_buttons_container() const { return buttons_container; }

private:
    // Empty until the first mod is shown; its version reads -1.-1.-1 until then.
    recomp::mods::ModDetails mod_details{.version = {-1, -1, -1, {}}};
    Container* header_container = nullptr;
    Container* thumbnail_container = nullptr;
    Image* thumbnail_image = nullptr;
    Container* header_details_container = nullptr;
    Label* title_label = nullptr;
    Label* version_label = nullptr;
    ScrollContainer* body_container = nullptr;
    Label* authors_label = nullptr;
    Label* description_label = nullptr;
    Container* buttons_container = nullptr;
    Container* enable_container = nullptr;
    Toggle* enable_toggle = nullptr;
    Label* enable_label = nullptr;
    Button* configure_button = nullptr;
    std::function<void(bool)> mod_toggled_callback;
    std::function<void()> mod_configure_pressed_callback;
};

} // namespace vorezadi
