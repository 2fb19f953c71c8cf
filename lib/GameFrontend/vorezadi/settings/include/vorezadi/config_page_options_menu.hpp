#pragma once

// A configuration shown as a settings page: a scrolling column of option rows in the body's left
// pane, the description of the option the user looks at in the right pane and, for a configuration
// whose edits stay temporary until applied, a footer with an "Apply" button. A row's edit becomes
// Config::set_option_value; the UI changes the configuration queues (from any thread) are applied to
// the rows once per update pass of the page's context.
//
// Runs on the thread that has its UI context open. The configuration must outlive the page.

#include "vorezadi/button.hpp"
#include "vorezadi/config_option_element.hpp"
#include "vorezadi/config_page.hpp"

#include "recomp/config.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vorezadi {

class ConfigPageOptionsMenu : public ConfigPage {
public:
    // With `description_markup` the descriptions are shown as markup, else as plain text.
    ConfigPageOptionsMenu(ResourceId resource_id, Element* parent, recomp::config::Config* config,
                          bool description_markup);
    ~ConfigPageOptionsMenu() override;

    std::string_view get_type_name() const override { return "ConfigPageOptionsMenu"; }
    void process_event(const Event& event) override;

    // Replaces the option list and every row.
    void render_config_options();
    void render_confirmation_footer();
    // Applies the configuration's queued UI changes to the rows, taken in one step; a record whose
    // refresh fails is reported on one line and the others still apply.
    void perform_option_render_updates();

    void on_set_option_value(const std::string& option_id, recomp::config::ConfigValueVariant value);
    void on_option_hover(const std::string& option_id);
    void set_description_text(const std::string& text);
    // The first row of that option; null when none.
    ConfigOptionElement* get_element_from_option_id(const std::string& option_id) const;

    const std::vector<ConfigOptionElement*>& get_rows() const { return rows; }
    Element* get_option_list() const { return option_list; }
    Element* get_description_pane() const { return description_pane; }
    Button* get_apply_button() const { return apply_button; }
    const std::string& get_hovered_option_id() const { return hovered_option_id; }

private:
    void follow_dirty();

    recomp::config::Config* config;
    bool description_markup;
    std::vector<ConfigOptionElement*> rows; // owned by the context
    Element* description_pane = nullptr;    // owned by the context
    std::string hovered_option_id;
    Button* apply_button = nullptr;         // owned by the context; null without a footer
    Element* option_list = nullptr;         // owned by the context
    OptionHoverCallback hover_callback;
    OptionValueChangeCallback value_change_callback;
};

} // namespace vorezadi
