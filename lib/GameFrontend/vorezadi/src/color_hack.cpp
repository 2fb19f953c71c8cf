#include "vorezadi/color_hack.hpp"

#include "vorezadi/element.hpp"

#include <uikit/property_registry.hpp>
#include <uikit/style.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorezadi {

std::unordered_map<std::string, uikit::Colour> PropertyParserColorHack::html_colours;

namespace {

std::string to_lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string> split_items(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',') {
            const std::string_view item = trim(text.substr(start, i - start));
            if (!item.empty()) {
                items.emplace_back(item);
            }
            start = i + 1;
        }
    }
    return items;
}

uint8_t clamp_channel(double value) {
    // NaN clamps to 0 as well.
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 255.0 ? 255 : static_cast<uint8_t>(value);
}

// A percentage: the number times 2.55 in single precision, truncated.
uint8_t percent_channel(const std::string& item) {
    const float number = static_cast<float>(std::strtod(item.substr(0, item.size() - 1).c_str(), nullptr));
    return clamp_channel(std::trunc(static_cast<double>(number * 2.55f)));
}

uint8_t colour_channel(const std::string& item) {
    if (item.back() == '%') {
        return percent_channel(item);
    }
    return clamp_channel(static_cast<double>(std::strtoll(item.c_str(), nullptr, 10)));
}

// A fraction of 1; "255", appended for the rgb() form, clamps to opaque.
uint8_t alpha_channel(const std::string& item) {
    if (item.back() == '%') {
        return percent_channel(item);
    }
    return clamp_channel(std::trunc(std::strtod(item.c_str(), nullptr) * 255.0));
}

bool parse_functional(const std::string& v, uikit::Colour& out) {
    const std::size_t open = v.find('(');
    if (open == std::string::npos) {
        return false;
    }
    const std::size_t close = v.rfind(')');
    const std::size_t end = close == std::string::npos || close < open ? v.size() : close;
    std::vector<std::string> items = split_items(std::string_view(v).substr(open + 1, end - open - 1));
    const bool with_alpha = v.size() > 3 && v[3] == 'a';
    if (items.size() != (with_alpha ? 4u : 3u)) {
        return false;
    }
    if (!with_alpha) {
        items.emplace_back("255");
    }
    out = {colour_channel(items[0]), colour_channel(items[1]), colour_channel(items[2]), alpha_channel(items[3])};
    return true;
}

// The engine's keyword index of "display: inline".
constexpr int inline_display_keyword = 2;

// The element instancers of the custom tags, for the process's life.
struct CustomElement {
    std::string_view tag;
    std::unique_ptr<uikit::ElementInstancer> instancer;
};

std::vector<CustomElement>& custom_elements() {
    static std::vector<CustomElement> table = [] {
        std::vector<CustomElement> made;
        made.push_back({"recomp-color", std::make_unique<uikit::GenericElementInstancer<ElementColor>>()});
        return made;
    }();
    return table;
}

} // namespace

PropertyParserColorHack::PropertyParserColorHack() {
    const std::pair<const char*, uikit::Colour> css_names[] = {
        {"black", {0, 0, 0, 255}},         {"silver", {192, 192, 192, 255}}, {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},    {"white", {255, 255, 255, 255}},  {"maroon", {128, 0, 0, 255}},
        {"red", {255, 0, 0, 255}},         {"orange", {255, 165, 0, 255}},   {"purple", {128, 0, 128, 255}},
        {"fuchsia", {255, 0, 255, 255}},   {"green", {0, 128, 0, 255}},      {"lime", {0, 255, 0, 255}},
        {"olive", {128, 128, 0, 255}},     {"yellow", {255, 255, 0, 255}},   {"navy", {0, 0, 128, 255}},
        {"blue", {0, 0, 255, 255}},        {"teal", {0, 128, 128, 255}},     {"aqua", {0, 255, 255, 255}},
        {"transparent", {0, 0, 0, 0}},     {"whitesmoke", {245, 245, 245, 255}},
    };
    for (const auto& [name, colour] : css_names) {
        html_colours[name] = colour;
    }
    for (std::size_t i = 0; i < theme::color_count; ++i) {
        const auto which = static_cast<theme::color>(i);
        html_colours[to_lower(theme::get_theme_color_name(which))] = theme::get_theme_color(which);
    }
}

bool PropertyParserColorHack::ParseValue(uikit::Property& property, const std::string& value,
                                         const uikit::ParameterMap&) const {
    if (value.empty()) {
        return false;
    }
    uikit::Colour colour;
    if (value.front() == '#') {
        if (!uikit::parse_hex_colour(value, colour)) {
            return false;
        }
    } else if (value.compare(0, 3, "rgb") == 0) {
        if (!parse_functional(value, colour)) {
            return false;
        }
    } else {
        const auto found = html_colours.find(to_lower(value));
        if (found == html_colours.end()) {
            return false;
        }
        colour = found->second;
    }
    property = uikit::Property::make_colour(colour);
    return true;
}

void apply_color_hack(uikit::Engine& engine) {
    uikit::style_module(engine).registry().set_colour_parser(std::make_unique<PropertyParserColorHack>());
}

ElementColor::ElementColor(std::string tag) : uikit::Element(std::move(tag)) {
    uikit::set_property(*this, uikit::PropertyId::display, uikit::Property::make_keyword(inline_display_keyword));
}

void ElementColor::OnAttributeChange(const uikit::AttributeNameList& changed_attributes) {
    uikit::Element::OnAttributeChange(changed_attributes);
    std::vector<std::string> names = changed_attributes;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        check_color_attribute(name, "primary", theme::color::Primary);
        check_color_attribute(name, "secondary", theme::color::Secondary);
        check_color_attribute(name, "warning", theme::color::Warning);
        check_color_attribute(name, "danger", theme::color::Danger);
        check_color_attribute(name, "success", theme::color::Success);
    }
}

void ElementColor::check_color_attribute(const std::string& changed, std::string_view expected, theme::color color) {
    if (changed != expected) {
        return;
    }
    // A wrapper leaves this engine element alone when it goes.
    vorezadi::Element wrapper(ResourceId{}, this);
    wrapper.set_color(color, -1);
}

void register_custom_elements(uikit::Engine& engine) {
    for (const CustomElement& entry : custom_elements()) {
        engine.register_element_instancer(entry.tag, entry.instancer.get());
    }
}

uikit::ElementInstancer* get_custom_element_instancer(std::string_view tag) {
    for (const CustomElement& entry : custom_elements()) {
        if (entry.tag == tag) {
            return entry.instancer.get();
        }
    }
    return nullptr;
}

uikit::ElementPtr create_custom_element(uikit::Element* parent, std::string_view tag) {
    uikit::ElementInstancer* instancer = get_custom_element_instancer(tag);
    if (instancer == nullptr) {
        throw std::invalid_argument("\"" + std::string(tag) + "\" is not a custom element");
    }
    uikit::ElementPtr element(instancer->instance_element(parent, tag, {}));
    if (element) {
        element->set_instancer(instancer);
        element->set_attributes({});
    }
    return element;
}

} // namespace vorezadi
