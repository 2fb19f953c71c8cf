#include "uikit/property_registry.hpp"

#include "text_util.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace uikit {
namespace {

using Keywords = std::vector<std::string_view>;
using detail::equal_ignoring_case;
using detail::lower;
using detail::trim;

// Splits at white space outside parentheses and quotes.
std::vector<std::string_view> split_values(std::string_view s) {
    std::vector<std::string_view> out;
    int depth = 0;
    char quote = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        const char c = i < s.size() ? s[i] : ' ';
        const bool space = (c == ' ' || c == '\t' || c == '\n' || c == '\r') && depth == 0 && quote == 0;
        if (space) {
            if (start != std::string_view::npos) {
                out.push_back(s.substr(start, i - start));
                start = std::string_view::npos;
            }
            continue;
        }
        if (start == std::string_view::npos) {
            start = i;
        }
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return out;
}

struct Builder {
    std::vector<PropertyDefinition>& out;

    PropertyDefinition& add(PropertyId id, std::string_view name, bool inherited, Property initial) {
        PropertyDefinition d;
        d.id = id;
        d.name = name;
        d.inherited = inherited;
        d.initial = std::move(initial);
        out[static_cast<std::size_t>(id)] = std::move(d);
        return out[static_cast<std::size_t>(id)];
    }
    PropertyDefinition& length(PropertyId id, std::string_view name, Property initial, Keywords keywords = {},
                               bool inherited = false) {
        PropertyDefinition& d = add(id, name, inherited, std::move(initial));
        d.lengths = true;
        d.percent = true;
        d.keywords = std::move(keywords);
        return d;
    }
    PropertyDefinition& keyword(PropertyId id, std::string_view name, Keywords keywords, int initial,
                                bool inherited = false) {
        PropertyDefinition& d = add(id, name, inherited, Property::make_keyword(initial));
        d.keywords = std::move(keywords);
        return d;
    }
    PropertyDefinition& colour(PropertyId id, std::string_view name, Property initial, bool inherited = false) {
        PropertyDefinition& d = add(id, name, inherited, std::move(initial));
        d.colour = true;
        return d;
    }
    PropertyDefinition& number(PropertyId id, std::string_view name, float initial) {
        PropertyDefinition& d = add(id, name, false, Property::make_number(initial));
        d.number = true;
        return d;
    }
};

std::vector<PropertyDefinition> make_definitions() {
    std::vector<PropertyDefinition> defs(property_count);
    Builder b{defs};
    using P = PropertyId;
    const Property zero = Property::px(0.0f);
    const Keywords auto_only = {"auto"};
    b.length(P::margin_top, "margin-top", zero, auto_only);
    b.length(P::margin_right, "margin-right", zero, auto_only);
    b.length(P::margin_bottom, "margin-bottom", zero, auto_only);
    b.length(P::margin_left, "margin-left", zero, auto_only);
    b.length(P::padding_top, "padding-top", zero);
    b.length(P::padding_right, "padding-right", zero);
    b.length(P::padding_bottom, "padding-bottom", zero);
    b.length(P::padding_left, "padding-left", zero);
    b.length(P::border_top_width, "border-top-width", zero).percent = false;
    b.length(P::border_right_width, "border-right-width", zero).percent = false;
    b.length(P::border_bottom_width, "border-bottom-width", zero).percent = false;
    b.length(P::border_left_width, "border-left-width", zero).percent = false;
    b.length(P::border_top_left_radius, "border-top-left-radius", zero);
    b.length(P::border_top_right_radius, "border-top-right-radius", zero);
    b.length(P::border_bottom_right_radius, "border-bottom-right-radius", zero);
    b.length(P::border_bottom_left_radius, "border-bottom-left-radius", zero);
    // Unset border colours follow the element's colour.
    b.colour(P::border_top_color, "border-top-color", Property{});
    b.colour(P::border_right_color, "border-right-color", Property{});
    b.colour(P::border_bottom_color, "border-bottom-color", Property{});
    b.colour(P::border_left_color, "border-left-color", Property{});
    const Property auto_keyword = Property::make_keyword(0);
    b.length(P::top, "top", auto_keyword, auto_only);
    b.length(P::right, "right", auto_keyword, auto_only);
    b.length(P::bottom, "bottom", auto_keyword, auto_only);
    b.length(P::left, "left", auto_keyword, auto_only);
    b.length(P::width, "width", auto_keyword, auto_only);
    b.length(P::min_width, "min-width", zero, auto_only);
    b.length(P::max_width, "max-width", Property::make_keyword(0), {"none"});
    b.length(P::height, "height", auto_keyword, auto_only);
    b.length(P::min_height, "min-height", zero, auto_only);
    b.length(P::max_height, "max-height", Property::make_keyword(0), {"none"});
    b.length(P::line_height, "line-height", Property::make_keyword(0), {"normal"}, true).number = true;
    b.length(P::font_size, "font-size", Property::px(16.0f), {}, true);
    b.length(P::letter_spacing, "letter-spacing", zero, {"normal"}, true).percent = false;
    b.length(P::row_gap, "row-gap", zero, {"normal"});
    b.length(P::column_gap, "column-gap", zero, {"normal"});
    b.length(P::flex_basis, "flex-basis", auto_keyword, auto_only);
    b.number(P::flex_grow, "flex-grow", 0.0f);
    b.number(P::flex_shrink, "flex-shrink", 1.0f);
    b.number(P::opacity, "opacity", 1.0f);
    b.colour(P::color, "color", Property::make_colour({0, 0, 0, 255}), true);
    b.colour(P::background_color, "background-color", Property::make_colour({0, 0, 0, 0}));
    b.colour(P::image_color, "image-color", Property::make_colour({255, 255, 255, 255}));
    b.keyword(P::display, "display",
              {"none", "block", "inline", "inline-block", "flow-root", "flex", "inline-flex", "table", "inline-table",
               "table-row", "table-row-group", "table-column", "table-column-group", "table-cell"},
              2);
    b.keyword(P::position, "position", {"static", "relative", "absolute", "fixed"}, 0);
    b.keyword(P::overflow_x, "overflow-x", {"visible", "hidden", "auto", "scroll"}, 0);
    b.keyword(P::overflow_y, "overflow-y", {"visible", "hidden", "auto", "scroll"}, 0);
    b.keyword(P::flex_direction, "flex-direction", {"row", "row-reverse", "column", "column-reverse"}, 0);
    b.keyword(P::flex_wrap, "flex-wrap", {"nowrap", "wrap", "wrap-reverse"}, 0);
    b.keyword(P::align_items, "align-items", {"flex-start", "flex-end", "center", "baseline", "stretch"}, 4);
    b.keyword(P::justify_content, "justify-content",
              {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"}, 0);
    b.keyword(P::text_align, "text-align", {"left", "right", "center", "justify"}, 0, true);
    b.keyword(P::white_space, "white-space", {"normal", "pre", "nowrap", "pre-wrap", "pre-line"}, 0, true);
    b.keyword(P::text_transform, "text-transform", {"none", "capitalize", "uppercase", "lowercase"}, 0, true);
    b.keyword(P::visibility, "visibility", {"visible", "hidden"}, 0, true);
    b.keyword(P::pointer_events, "pointer-events", {"none", "auto"}, 1, true);
    b.keyword(P::font_style, "font-style", {"normal", "italic"}, 0, true);
    b.keyword(P::drag, "drag", {"none", "drag", "drag-drop", "block", "clone"}, 0);
    b.keyword(P::tab_index, "tab-index", {"none", "auto"}, 0);
    b.keyword(P::focus, "focus", {"none", "auto"}, 1, true);
    // Weights are numbers; the keywords stand for 400 and 700.
    b.add(P::font_weight, "font-weight", true, Property::make_number(400.0f)).number = true;
    b.add(P::font_family, "font-family", true, Property::make_string("")).string = true;
    b.add(P::cursor, "cursor", true, Property::make_string("")).string = true;
    PropertyDefinition& transform = b.keyword(P::transform, "transform", {"none"}, 0);
    transform.transform = true;
    const Keywords nav = {"none", "auto", "horizontal", "vertical"};
    b.keyword(P::nav_up, "nav-up", nav, 0).string = true;
    b.keyword(P::nav_right, "nav-right", nav, 0).string = true;
    b.keyword(P::nav_down, "nav-down", nav, 0).string = true;
    b.keyword(P::nav_left, "nav-left", nav, 0).string = true;
    b.keyword(P::box_sizing, "box-sizing", {"content-box", "border-box"}, 0);
    return defs;
}

bool parse_angle(std::string_view text, float& radians) {
    float value = 0.0f;
    std::string_view unit;
    if (!parse_css_number(text, value, unit)) {
        return false;
    }
    constexpr float pi = 3.14159265358979323846f;
    if (equal_ignoring_case(unit, "deg")) {
        radians = value * pi / 180.0f;
    } else if (equal_ignoring_case(unit, "rad") || (unit.empty() && value == 0.0f)) {
        radians = value;
    } else if (equal_ignoring_case(unit, "turn")) {
        radians = value * 2.0f * pi;
    } else {
        return false;
    }
    return true;
}

bool parse_translation(std::string_view text, float& value, Unit& unit) {
    std::string_view suffix;
    if (!parse_css_number(text, value, suffix)) {
        return false;
    }
    if (suffix == "%") {
        unit = Unit::percent;
    } else if (equal_ignoring_case(suffix, "dp")) {
        unit = Unit::dp;
    } else if (equal_ignoring_case(suffix, "px") || (suffix.empty() && value == 0.0f)) {
        unit = Unit::px;
    } else {
        return false;
    }
    return true;
}

std::vector<std::string_view> split_arguments(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ',') {
            out.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

bool parse_transform(std::string_view text, std::vector<TransformPrimitive>& out) {
    for (std::string_view item : split_values(text)) {
        const std::size_t open = item.find('(');
        if (open == std::string_view::npos || item.back() != ')') {
            return false;
        }
        const std::string_view name = item.substr(0, open);
        const std::vector<std::string_view> args = split_arguments(item.substr(open + 1, item.size() - open - 2));
        TransformPrimitive p;
        if (equal_ignoring_case(name, "translate") || equal_ignoring_case(name, "translateX") ||
            equal_ignoring_case(name, "translateY")) {
            p.kind = TransformPrimitive::Kind::translate;
            const bool only_y = equal_ignoring_case(name, "translateY");
            const bool only_x = equal_ignoring_case(name, "translateX");
            if ((only_x || only_y) ? args.size() != 1 : (args.empty() || args.size() > 2)) {
                return false;
            }
            if (only_y) {
                if (!parse_translation(args[0], p.y, p.y_unit)) {
                    return false;
                }
            } else if (!parse_translation(args[0], p.x, p.x_unit) ||
                       (args.size() == 2 && !parse_translation(args[1], p.y, p.y_unit))) {
                return false;
            }
        } else if (equal_ignoring_case(name, "scale") || equal_ignoring_case(name, "scaleX") ||
                   equal_ignoring_case(name, "scaleY")) {
            p.kind = TransformPrimitive::Kind::scale;
            p.x_unit = p.y_unit = Unit::number;
            std::string_view unit;
            float a = 1.0f;
            float b = 1.0f;
            if (args.empty() || args.size() > 2 || !parse_css_number(args[0], a, unit) || !unit.empty()) {
                return false;
            }
            b = a;
            if (args.size() == 2 && (!parse_css_number(args[1], b, unit) || !unit.empty())) {
                return false;
            }
            const bool only_x = equal_ignoring_case(name, "scaleX");
            const bool only_y = equal_ignoring_case(name, "scaleY");
            if ((only_x || only_y) && args.size() != 1) {
                return false;
            }
            p.x = only_y ? 1.0f : a;
            p.y = only_x ? 1.0f : b;
        } else if (equal_ignoring_case(name, "rotate")) {
            p.kind = TransformPrimitive::Kind::rotate;
            p.x_unit = p.y_unit = Unit::number;
            if (args.size() != 1 || !parse_angle(args[0], p.x)) {
                return false;
            }
        } else {
            return false;
        }
        out.push_back(p);
    }
    return !out.empty();
}

} // namespace

bool parse_css_number(std::string_view text, float& value, std::string_view& unit) {
    text = trim(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const std::size_t digits_start = i;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            digits = true;
        }
    }
    if (!digits) {
        return false;
    }
    // from_chars is locale-free; it takes no leading '+', and ".5" needs no leading digit.
    std::string number(text.substr(digits_start, i - digits_start));
    if (number.front() == '.') {
        number.insert(number.begin(), '0');
    }
    float parsed = 0.0f;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (result.ec != std::errc() || !std::isfinite(parsed)) {
        return false;
    }
    value = text[0] == '-' ? -parsed : parsed;
    unit = text.substr(i);
    return true;
}

PropertyRegistry::PropertyRegistry()
    : definitions_(make_definitions()), colour_parser_(std::make_unique<ColourParser>()) {
    for (const PropertyDefinition& d : definitions_) {
        if (d.id != PropertyId::invalid) {
            by_name_.emplace(std::string(d.name), d.id);
        }
    }
}

const PropertyDefinition* PropertyRegistry::find(std::string_view name) const {
    const PropertyId id = id_of(name);
    return id == PropertyId::invalid ? nullptr : &definitions_[static_cast<std::size_t>(id)];
}

const PropertyDefinition& PropertyRegistry::definition(PropertyId id) const {
    const auto index = static_cast<std::size_t>(id);
    return definitions_[index < definitions_.size() ? index : 0];
}

PropertyId PropertyRegistry::id_of(std::string_view name) const {
    std::string lowered(name);
    for (char& c : lowered) {
        c = lower(c);
    }
    const auto found = by_name_.find(lowered);
    return found == by_name_.end() ? PropertyId::invalid : found->second;
}

void PropertyRegistry::set_colour_parser(std::unique_ptr<PropertyParser> parser) {
    colour_parser_ = parser ? std::move(parser) : std::make_unique<ColourParser>();
}

bool PropertyRegistry::parse(PropertyId id, std::string_view value, Property& out) const {
    if (id == PropertyId::invalid || static_cast<std::size_t>(id) >= definitions_.size()) {
        return false;
    }
    const PropertyDefinition& d = definitions_[static_cast<std::size_t>(id)];
    value = trim(value);
    if (value.empty()) {
        return false;
    }
    for (std::size_t k = 0; k < d.keywords.size(); ++k) {
        if (equal_ignoring_case(value, d.keywords[k])) {
            out = Property::make_keyword(static_cast<int>(k));
            return true;
        }
    }
    if (id == PropertyId::font_weight) {
        float weight = 0.0f;
        std::string_view unit;
        if (equal_ignoring_case(value, "normal")) {
            weight = 400.0f;
        } else if (equal_ignoring_case(value, "bold")) {
            weight = 700.0f;
        } else if (!parse_css_number(value, weight, unit) || !unit.empty() || weight < 1.0f || weight > 1000.0f) {
            return false;
        }
        out = Property::make_number(weight);
        return true;
    }
    if (d.lengths || d.percent || d.number) {
        float number = 0.0f;
        std::string_view unit;
        if (parse_css_number(value, number, unit)) {
            if (unit.empty() && d.number) {
                out = Property::make_number(number);
                return true;
            }
            if (d.lengths && (equal_ignoring_case(unit, "px") || (unit.empty() && number == 0.0f))) {
                out = Property::px(number);
                return true;
            }
            if (d.lengths && equal_ignoring_case(unit, "dp")) {
                out = Property::dp(number);
                return true;
            }
            if (d.percent && unit == "%") {
                out = Property::percent(number);
                return true;
            }
            return false;
        }
    }
    if (d.colour) {
        Property parsed;
        if (colour_parser_->ParseValue(parsed, std::string(value), {})) {
            out = std::move(parsed);
            return true;
        }
        return false;
    }
    if (d.transform) {
        std::vector<TransformPrimitive> primitives;
        if (!parse_transform(value, primitives)) {
            return false;
        }
        out = Property::make_transform(std::move(primitives));
        return true;
    }
    if (d.string) {
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        out = Property::make_string(std::string(value));
        return true;
    }
    return false;
}

bool PropertyRegistry::parse_declaration(std::string_view name, std::string_view value,
                                         std::vector<std::pair<PropertyId, Property>>& out, bool& known) const {
    using P = PropertyId;
    std::string lowered(trim(name));
    for (char& c : lowered) {
        c = lower(c);
    }
    known = true;
    const std::size_t kept = out.size();
    const std::vector<std::string_view> parts = split_values(value);
    auto each = [&](std::initializer_list<P> ids, std::string_view text) {
        Property p;
        for (P id : ids) {
            if (!parse(id, text, p)) {
                return false;
            }
            out.emplace_back(id, p);
        }
        return true;
    };
    // Top, right, bottom, left from one to four values, as CSS box shorthands do.
    auto box = [&](P top, P right, P bottom, P left) {
        if (parts.empty() || parts.size() > 4) {
            return false;
        }
        const std::size_t n = parts.size();
        const std::string_view t = parts[0];
        const std::string_view r = n > 1 ? parts[1] : t;
        const std::string_view bo = n > 2 ? parts[2] : t;
        const std::string_view l = n > 3 ? parts[3] : r;
        return each({top}, t) && each({right}, r) && each({bottom}, bo) && each({left}, l);
    };
    bool ok = false;
    if (lowered == "margin") {
        ok = box(P::margin_top, P::margin_right, P::margin_bottom, P::margin_left);
    } else if (lowered == "padding") {
        ok = box(P::padding_top, P::padding_right, P::padding_bottom, P::padding_left);
    } else if (lowered == "border-width") {
        ok = box(P::border_top_width, P::border_right_width, P::border_bottom_width, P::border_left_width);
    } else if (lowered == "border-color") {
        ok = box(P::border_top_color, P::border_right_color, P::border_bottom_color, P::border_left_color);
    } else if (lowered == "border-radius") {
        ok = box(P::border_top_left_radius, P::border_top_right_radius, P::border_bottom_right_radius,
                 P::border_bottom_left_radius);
    } else if (lowered == "border" || lowered == "border-top" || lowered == "border-right" ||
               lowered == "border-bottom" || lowered == "border-left") {
        const std::vector<P> widths =
            lowered == "border"          ? std::vector<P>{P::border_top_width, P::border_right_width,
                                                          P::border_bottom_width, P::border_left_width}
            : lowered == "border-top"    ? std::vector<P>{P::border_top_width}
            : lowered == "border-right"  ? std::vector<P>{P::border_right_width}
            : lowered == "border-bottom" ? std::vector<P>{P::border_bottom_width}
                                         : std::vector<P>{P::border_left_width};
        ok = !parts.empty() && parts.size() <= 3;
        for (std::string_view part : parts) {
            Property p;
            static constexpr std::string_view styles[] = {"solid", "dashed", "dotted", "double", "groove",
                                                          "ridge", "inset", "outset"};
            if (equal_ignoring_case(part, "none") || equal_ignoring_case(part, "hidden")) {
                for (P id : widths) {
                    out.emplace_back(id, Property::px(0.0f));
                }
            } else if (parse(P::border_top_width, part, p)) {
                for (P id : widths) {
                    out.emplace_back(id, p);
                }
            } else if (parse(P::border_top_color, part, p)) {
                for (P id : widths) {
                    // Each side's colour sits eight ids after its width.
                    out.emplace_back(static_cast<P>(static_cast<int>(id) + 8), p);
                }
            } else if (std::none_of(std::begin(styles), std::end(styles),
                                    [&](std::string_view s) { return equal_ignoring_case(part, s); })) {
                ok = false;
            }
        }
    } else if (lowered == "background") {
        ok = parts.size() == 1 && (equal_ignoring_case(parts[0], "none")
                                       ? (out.emplace_back(P::background_color, Property::make_colour({0, 0, 0, 0})), true)
                                       : each({P::background_color}, parts[0]));
    } else if (lowered == "gap") {
        ok = !parts.empty() && parts.size() <= 2 && each({P::row_gap}, parts[0]) &&
             each({P::column_gap}, parts.size() == 2 ? parts[1] : parts[0]);
    } else if (lowered == "overflow") {
        ok = !parts.empty() && parts.size() <= 2 && each({P::overflow_x}, parts[0]) &&
             each({P::overflow_y}, parts.size() == 2 ? parts[1] : parts[0]);
    } else if (lowered == "flex") {
        Property grow = Property::make_number(0.0f);
        Property shrink = Property::make_number(1.0f);
        Property basis = Property::percent(0.0f);
        if (parts.size() == 1 && equal_ignoring_case(parts[0], "none")) {
            shrink = Property::make_number(0.0f);
            basis = Property::make_keyword(0);
            ok = true;
        } else if (parts.size() == 1 && equal_ignoring_case(parts[0], "auto")) {
            grow = Property::make_number(1.0f);
            basis = Property::make_keyword(0);
            ok = true;
        } else if (!parts.empty() && parts.size() <= 3) {
            ok = true;
            std::size_t i = 0;
            if (parse(P::flex_grow, parts[0], grow)) {
                ++i;
                if (i < parts.size() && parse(P::flex_shrink, parts[i], shrink)) {
                    ++i;
                }
            } else {
                grow = Property::make_number(1.0f); // a lone basis
            }
            if (i < parts.size()) {
                ok = parse(P::flex_basis, parts[i], basis) && i + 1 == parts.size();
            }
        }
        if (ok) {
            out.emplace_back(P::flex_grow, grow);
            out.emplace_back(P::flex_shrink, shrink);
            out.emplace_back(P::flex_basis, basis);
        }
    } else {
        const PropertyId id = id_of(lowered);
        if (id == PropertyId::invalid) {
            known = false;
            return false;
        }
        Property p;
        ok = parse(id, value, p);
        if (ok) {
            out.emplace_back(id, std::move(p));
        }
    }
    if (!ok) {
        out.resize(kept);
    }
    return ok;
}

} // namespace uikit
