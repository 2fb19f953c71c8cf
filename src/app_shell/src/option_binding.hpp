#pragma once

#include "options/option.hpp"
#include "recomp/config.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <variant>
#include <vector>

// One declared option as the configuration store handles it: its registration on a Config and the
// push of a stored value to the option's owner. Built from the declaration alone.
namespace dwg::app::option_binding {

// Hands one stored value to the owner; throws std::bad_variant_access for a value of another kind.
using Push = std::function<void(const recomp::config::ConfigValueVariant& value)>;

struct Bound {
    const char* key;
    std::function<void(recomp::config::Config& config)> add;
    Push push; // empty for an option without a change function
};

// A whole number stored as a double, truncated toward zero; values beyond the int range stop at its ends.
inline int truncated(const recomp::config::ConfigValueVariant& value) {
    double whole = std::trunc(std::get<double>(value));
    whole = std::fmax(whole, static_cast<double>(std::numeric_limits<int32_t>::min()));
    whole = std::fmin(whole, static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int>(whole);
}

template <typename T>
Bound bind(const options::Option<T>& option) {
    using recomp::config::Config;
    using recomp::config::ConfigValueVariant;
    Bound bound{option.key, {}, {}};
    if constexpr (std::is_same_v<T, bool>) {
        bound.add = [&option](Config& config) {
            config.add_bool_option(option.key, option.label, option.help, option.default_value, option.hidden);
        };
        if (option.on_change != nullptr) {
            bound.push = [change = option.on_change](const ConfigValueVariant& value) { change(std::get<bool>(value)); };
        }
    } else if constexpr (std::is_same_v<T, int>) {
        // Every number option of the program shows whole numbers.
        bound.add = [&option](Config& config) {
            config.add_number_option(option.key, option.label, option.help, option.range.min, option.range.max,
                                     option.range.step, 0, option.range.percent, option.default_value, option.hidden);
        };
        if (option.on_change != nullptr) {
            bound.push = [change = option.on_change](const ConfigValueVariant& value) { change(truncated(value)); };
        }
    } else {
        bound.add = [&option](Config& config) {
            std::vector<recomp::config::ConfigOptionEnumOption> entries;
            for (const options::Choice<T>& choice : option.choices) {
                entries.emplace_back(choice.value, choice.key, choice.label);
            }
            config.add_enum_option(option.key, option.label, option.help, entries,
                                   static_cast<uint32_t>(option.default_value), option.hidden);
        };
        if (option.on_change != nullptr) {
            bound.push = [change = option.on_change](const ConfigValueVariant& value) {
                change(static_cast<T>(std::get<uint32_t>(value)));
            };
        }
    }
    return bound;
}

// The options of one tab, in the order the page shows them.
struct Tab {
    std::vector<Bound> graphics;
    std::vector<Bound> qol;
    std::vector<Bound> general;
};

const Tab& program_options();

} // namespace dwg::app::option_binding
