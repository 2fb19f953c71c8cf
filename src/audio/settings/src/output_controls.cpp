#include "output_controls.hpp"

#include "preference.hpp"

#include "audio/output.hpp"
#include "audio/settings_texts.hpp"

#include "vorezadi/button.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/links/sound_options_link.hpp"
#include "vorezadi/select.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dwg::audio_settings {

namespace {

using vorezadi::Element;
using vorezadi::Unit;

// The section: a column of the title, the drop-down's container, the status and the two buttons.
// It checks the output's change counter every UI frame and rebuilds only what changed.
class OutputControls : public Element {
public:
    OutputControls(vorezadi::ResourceId id, Element* parent)
        : Element(id, parent, vorezadi::event_mask(vorezadi::EventType::Update), "div", false) {
        set_display(vorezadi::Display::Flex);
        set_flex_direction(vorezadi::FlexDirection::Column);
        set_width(100, Unit::Percent);
        set_padding(12, Unit::Dp);
        set_gap(12, Unit::Dp);
        set_as_navigation_container(vorezadi::NavigationType::VerticalList);

        vorezadi::create_element<vorezadi::Label>(this, std::string(option_name), vorezadi::theme::Typography::LabelMD);
        select_container = vorezadi::create_element<Element>(this, 0u, std::string("div"), false);
        select_container->set_width(100, Unit::Percent);
        status = vorezadi::create_element<vorezadi::Label>(this, vorezadi::theme::Typography::LabelXS);
        status->set_width(100, Unit::Percent);
        auto* test = vorezadi::create_element<vorezadi::Button>(this, std::string(test_button),
                                                                 vorezadi::ButtonStyle::Secondary,
                                                                 vorezadi::ButtonSize::Large);
        test->add_pressed_callback(
            [] { dwg::audio::test_output(vorezadi::linked<vorezadi::SoundOptionsLink>().main_volume()); });
        auto* refresh = vorezadi::create_element<vorezadi::Button>(this, std::string(refresh_button),
                                                                    vorezadi::ButtonStyle::Secondary,
                                                                    vorezadi::ButtonSize::Large);
        refresh->add_pressed_callback([] { dwg::audio::refresh_outputs(); });
    }
    ~OutputControls() override = default;

    void process_event(const vorezadi::Event& event) override {
        if (event.type == vorezadi::EventType::Update) {
            update();
        }
    }

    void update();

private:
    void rebuild_select(const std::vector<std::string>& names, const dwg::audio::OutputDevices& devices);

    Element* select_container = nullptr;
    vorezadi::Select* select = nullptr;
    vorezadi::Label* status = nullptr;
    std::vector<std::string> shown_names;
    std::string shown_selection;
    uint64_t seen_revision = 0; // no revision is 0, so the first update builds
    std::string selection_set_here; // the value the controls moved the drop-down to, until it reports it
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string status_text(const dwg::audio::OutputDevices& devices) {
    std::string text = devices.active.empty() ? std::string(nothing_open) : std::string(playing_prefix) + devices.active;
    if (devices.fallback) {
        text += "\n";
        text += fallback_note;
    }
    if (!devices.message.empty()) {
        text += "\n" + devices.message;
    }
    return text;
}

void OutputControls::update() {
    queue_update();
    if (dwg::audio::output_revision() == seen_revision) {
        return;
    }
    const dwg::audio::OutputDevices devices = dwg::audio::output_devices();
    seen_revision = devices.revision;

    std::vector<std::string> names = devices.names;
    if (!devices.selected.empty() && !contains(names, devices.selected)) {
        names.push_back(devices.selected);
    }
    if (select != nullptr && names == shown_names) {
        const std::string value = value_of(devices.selected);
        if (devices.selected != shown_selection && select->get_input_text() != value) {
            // The control reports this as a change at its next update; it is not the user's choice.
            selection_set_here = value;
            select->select_set_selection(value);
        }
    } else {
        rebuild_select(names, devices);
    }
    shown_selection = devices.selected;
    status->set_text(status_text(devices));
}

void OutputControls::rebuild_select(const std::vector<std::string>& names, const dwg::audio::OutputDevices& devices) {
    shown_names = names;
    select_container->clear_children();
    std::vector<vorezadi::SelectOption> options;
    options.emplace_back(std::string(default_text), std::string(default_value));
    for (const std::string& name : names) {
        const std::string shown = contains(devices.names, name) ? name : name + std::string(unavailable_suffix);
        options.emplace_back(shown, value_of(name));
    }
    select = vorezadi::create_element<vorezadi::Select>(select_container, std::move(options), value_of(devices.selected));
    selection_set_here.clear();
    select->add_change_callback([this](vorezadi::SelectOption& chosen, int) {
        if (chosen.value == std::exchange(selection_set_here, {})) {
            return;
        }
        // The drop-down shows the choice now: a save that fails and puts the old preference back
        // moves it back at the next change.
        shown_selection = preference_of(chosen.value);
        store_preference(shown_selection);
    });
}

} // namespace

void build_output_controls(vorezadi::ContextId context, Element* parent) {
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    auto controls = std::make_unique<OutputControls>(id, parent);
    controls->update();
    context.add_resource_impl(id, std::move(controls));
}

} // namespace dwg::audio_settings
