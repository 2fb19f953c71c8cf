// Enum entry lookups, the boolean text test and the dependency tables: plain values, no Config state.
#include "recomp/config.hpp"

#include <algorithm>

namespace recomp::config {

namespace {

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ascii_case_equal(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

} // namespace

std::vector<ConfigOptionEnumOption>::const_iterator ConfigOptionEnum::find_option_from_value(uint32_t value) const {
    return std::find_if(options.begin(), options.end(), [value](const auto& entry) { return entry.value == value; });
}

std::vector<ConfigOptionEnumOption>::const_iterator ConfigOptionEnum::find_option_from_string(
    const std::string& key) const {
    return std::find_if(options.begin(), options.end(),
                        [&key](const auto& entry) { return ascii_case_equal(entry.key, key); });
}

bool ConfigOptionEnum::can_add_option(const std::string& key, uint32_t value) const {
    return find_option_from_string(key) == options.end() && find_option_from_value(value) == options.end();
}

bool check_config_option_bool_string(const std::string& text) {
    return ascii_case_equal(text, "true") || ascii_case_equal(text, "on") || ascii_case_equal(text, "yes");
}

void ConfigOptionDependency::add_option_dependency(size_t dependent_index, size_t source_index,
                                                   const std::vector<ConfigValueVariant>& values) {
    dependents[source_index].insert(dependent_index);
    trigger_values[dependent_index] = values;
}

std::unordered_map<size_t, bool> ConfigOptionDependency::check_option_dependencies(
    size_t source_index, const ConfigValueVariant& value) const {
    std::unordered_map<size_t, bool> result;
    auto found = dependents.find(source_index);
    if (found == dependents.end()) {
        return result;
    }
    for (size_t dependent : found->second) {
        bool triggered = false;
        if (auto triggers = trigger_values.find(dependent); triggers != trigger_values.end()) {
            triggered = std::find(triggers->second.begin(), triggers->second.end(), value) != triggers->second.end();
        }
        result.emplace(dependent, triggered);
    }
    return result;
}

} // namespace recomp::config
