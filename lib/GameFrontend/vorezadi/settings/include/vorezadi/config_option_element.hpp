#pragma once

// One option of a configuration on an options page: the option's name above a widget that suits its
// kind, kept in step with the configuration's value, disabled and hidden state (and, for enum
// options, the disabled state of single entries and a details line). A row never writes the
// configuration: it reports the user's edits to the value-change callback and the user's attention
// (focus or pointer) to the hover callback; the page turns both into configuration calls and drives
// the row's refresh operations when the configuration reports changes.
//
// Rows live on the thread that has their UI context open and read the configuration through its
// copying getters, each under the configuration's own lock.

#include "vorezadi/element.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/radio.hpp"
#include "vorezadi/slider.hpp"
#include "vorezadi/text_input.hpp"
#include "vorezadi/toggle.hpp"

#include "recomp/config.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

using OptionValueChangeCallback =
    std::function<void(const std::string& option_id, recomp::config::ConfigValueVariant value)>;
using OptionHoverCallback = std::function<void(const std::string& option_id)>;

class ConfigOptionElement : public Element {
public:
    ConfigOptionElement(ResourceId resource_id, Element* parent, std::string option_id, uint64_t option_index,
                        const recomp::config::Config* config, OptionValueChangeCallback value_change_callback,
                        OptionHoverCallback hover_callback);
    ~ConfigOptionElement() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ConfigOptionElement"; }

    // Shows the configuration's current value in the widget; never runs the value-change callback.
    virtual void update_value() = 0;
    virtual void update_disabled() = 0;
    // Not displayed and disabled while hidden; displayed as flex and enabled otherwise.
    void update_hidden();

    // The temporary value for a configuration that confirms edits, else the stored one.
    recomp::config::ConfigValueVariant get_value() const;
    bool get_disabled() const;
    bool get_hidden() const;

    const std::string& get_option_id() const { return option_id; }
    uint64_t get_option_index() const { return option_index; }
    Label* get_name_label() const { return name_label; }

protected:
    // Display and enabled state of the row; true when it is shown.
    bool apply_hidden();
    recomp::config::ConfigOption read_option() const { return config->get_option(option_index); }
    // Widgets' focus callbacks: gaining focus shows the option's description.
    std::function<void(bool)> focus_reporter();

    std::string option_id;
    uint64_t option_index;
    const recomp::config::Config* config; // not owned; outlives the row
    OptionValueChangeCallback value_change_callback;
    OptionHoverCallback hover_callback;
    Label* name_label = nullptr; // owned by the context
};

class ConfigOptionEnum : public ConfigOptionElement {
public:
    ConfigOptionEnum(ResourceId resource_id, Element* parent, std::string option_id, uint64_t option_index,
                     const recomp::config::Config* config, OptionValueChangeCallback value_change_callback,
                     OptionHoverCallback hover_callback);
    std::string_view get_type_name() const override { return "ConfigOptionEnum"; }
    // Selects the entry whose value equals the option's; none when no entry matches.
    void update_value() override;
    void update_disabled() override { update_enum_disabled(); }
    // Every entry disabled while the option is; otherwise each entry as the configuration holds it
    // disabled, looked up by the entry's value.
    void update_enum_disabled();
    void update_enum_details();

    Radio* get_radio() const { return radio; }
    Label* get_details_label() const { return details_label; }

private:
    Radio* radio = nullptr;          // owned by the context
    Label* details_label = nullptr;  // owned by the context
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
    ConfigOptionNumber(ResourceId resource_id, Element* parent, std::string option_id, uint64_t option_index,
                       const recomp::config::Config* config, OptionValueChangeCallback value_change_callback,
                       OptionHoverCallback hover_callback);
    std::string_view get_type_name() const override { return "ConfigOptionNumber"; }
    void update_value() override;
    void update_disabled() override;
    Slider* get_slider() const { return slider; }

private:
    Slider* slider = nullptr; // owned by the context
};

class ConfigOptionString : public ConfigOptionElement {
public:
    ConfigOptionString(ResourceId resource_id, Element* parent, std::string option_id, uint64_t option_index,
                       const recomp::config::Config* config, OptionValueChangeCallback value_change_callback,
                       OptionHoverCallback hover_callback);
    std::string_view get_type_name() const override { return "ConfigOptionString"; }
    void update_value() override;
    void update_disabled() override;
    TextInput* get_text_input() const { return text_input; }

private:
    TextInput* text_input = nullptr; // owned by the context
};

class ConfigOptionBool : public ConfigOptionElement {
public:
    ConfigOptionBool(ResourceId resource_id, Element* parent, std::string option_id, uint64_t option_index,
                     const recomp::config::Config* config, OptionValueChangeCallback value_change_callback,
                     OptionHoverCallback hover_callback);
    std::string_view get_type_name() const override { return "ConfigOptionBool"; }
    void update_value() override;
    void update_disabled() override;
    Toggle* get_toggle() const { return toggle; }

private:
    Toggle* toggle = nullptr; // owned by the context
};

} // namespace vorezadi
