#pragma once

// Two extensions that make the theme reachable from markup. The theme-aware colour parser reads
// every colour value of style sheets and inline styles: theme colour names in any letter case,
// the hexadecimal forms, rgb() and rgba() (alpha a fraction, percentages and alpha truncated
// toward zero) and the CSS colour names. The element "recomp-color" colours its text with one of
// five theme colours named by an attribute: <recomp-color primary>Original</recomp-color>.
//
// Both are installed on the thread that sets up the UI, after the engine is initialised and
// before any sheet or document is read; the tables are written only then.

#include "vorezadi/theme.hpp"

#include <uikit/element.hpp>
#include <uikit/engine.hpp>
#include <uikit/factory.hpp>
#include <uikit/property_registry.hpp>

#include <string>
#include <string_view>
#include <unordered_map>

namespace vorezadi {

class PropertyParserColorHack final : public uikit::ColourParser {
public:
    // Fills the name table: the CSS names, then every theme colour's name in lower case with its
    // value now (a theme name replaces a CSS name of the same spelling).
    PropertyParserColorHack();
    // The parameters are not used. False, and the property untouched, for a value it rejects.
    bool ParseValue(uikit::Property& property, const std::string& value,
                    const uikit::ParameterMap& parameters) const override;

    // Lower-case name to colour; later theme changes do not reach it.
    static std::unordered_map<std::string, uikit::Colour> html_colours;
};

// Makes the engine's one colour parser, which every colour property uses, the theme-aware one.
void apply_color_hack(uikit::Engine& engine);

class ElementColor final : public uikit::Element {
public:
    // Flows inline with the surrounding text.
    explicit ElementColor(std::string tag);
    // Each of "primary", "secondary", "warning", "danger" and "success" among the changed
    // attribute names (values ignored; a removal counts) colours the text with its theme colour.
    void OnAttributeChange(const uikit::AttributeNameList& changed_attributes) override;
    // Sets the text colour when the changed name is the expected one.
    void check_color_attribute(const std::string& changed, std::string_view expected, theme::color color);
};

// Registers every custom element's instancer with the engine under its tag; the engine forgets them
// at shutdown, so call this after each initialise.
void register_custom_elements(uikit::Engine& engine);
// The instancer of a custom tag (exact match), or null.
uikit::ElementInstancer* get_custom_element_instancer(std::string_view tag);
// A new element of a custom tag for the parent, recorded with its instancer and with no
// attributes; null when the instancer makes none. Throws std::invalid_argument for a tag that is
// not a custom element.
uikit::ElementPtr create_custom_element(uikit::Element* parent, std::string_view tag);

} // namespace vorezadi
