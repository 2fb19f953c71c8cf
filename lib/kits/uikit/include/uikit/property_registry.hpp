#pragma once

// What the engine knows of each property: its name, initial value, whether it is inherited and
// how its values are read. Values are read locale-free. One colour parser serves every colour
// property and can be replaced, so that a theme's colour names reach all of them at once.

#include "uikit/property.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uikit {

using ParameterMap = std::map<std::string, std::string, std::less<>>;

class PropertyParser {
public:
    virtual ~PropertyParser() = default;
    // Reads one value into `property`; false (and `property` untouched) when it is not valid.
    virtual bool ParseValue(Property& property, const std::string& value, const ParameterMap& parameters) const = 0;
};

// CSS colours: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and rgba() with numbers or percentages and
// an alpha fraction, and the CSS colour names with transparent.
class ColourParser : public PropertyParser {
public:
    bool ParseValue(Property& property, const std::string& value, const ParameterMap& parameters) const override;
};

// The hex forms alone: `value` is "#" and 3, 4, 6 or 8 hex digits (a missing alpha is opaque). Shared
// with the parsers that replace ColourParser, so the hex rule is written once.
bool parse_hex_colour(std::string_view value, Colour& out);

struct PropertyDefinition {
    PropertyId id = PropertyId::invalid;
    std::string_view name;
    bool inherited = false;
    Property initial;
    // Accepted kinds of value.
    bool lengths = false;  // px, dp (and a bare 0)
    bool percent = false;
    bool number = false;   // a unit-less number
    bool colour = false;
    bool string = false;   // any other text, kept as a string
    bool transform = false;
    std::vector<std::string_view> keywords; // in their fixed order; a keyword is stored by index
};

class PropertyRegistry {
public:
    PropertyRegistry();

    // Null for an unknown name or PropertyId::invalid.
    const PropertyDefinition* find(std::string_view name) const;
    const PropertyDefinition& definition(PropertyId id) const;
    PropertyId id_of(std::string_view name) const;

    // Reads a value of one property; false when the property does not take it.
    bool parse(PropertyId id, std::string_view value, Property& out) const;
    // A shorthand or a single property: the properties it sets, or false when the name is unknown
    // (`known` false) or the value is not valid for it (`known` true).
    bool parse_declaration(std::string_view name, std::string_view value,
                           std::vector<std::pair<PropertyId, Property>>& out, bool& known) const;

    const PropertyParser& colour_parser() const { return *colour_parser_; }
    // Null restores the default parser.
    void set_colour_parser(std::unique_ptr<PropertyParser> parser);

private:
    std::vector<PropertyDefinition> definitions_;
    std::map<std::string, PropertyId, std::less<>> by_name_;
    std::unique_ptr<PropertyParser> colour_parser_;
};

// Reads a CSS number with an optional unit suffix ("12", "-1.5dp", "50%", ".5"), locale-free.
bool parse_css_number(std::string_view text, float& value, std::string_view& unit);

} // namespace uikit
