// Option dependencies, presentation state and the update list that the settings menus consume.
#include "recomp/config.hpp"

#include <algorithm>
#include <stdexcept>

namespace recomp::config {

namespace {

// Puts `key` in `set` or takes it out; true when that changed the set.
template <typename Set>
bool set_member(Set& set, const typename Set::key_type& key, bool member) {
    if (member) {
        return set.insert(key).second;
    }
    return set.erase(key) != 0;
}

} // namespace

void Config::add_option_dependency_locked(ConfigOptionDependency& dependencies, const std::string& id,
                                          const std::string& source_id,
                                          const std::vector<ConfigValueVariant>& values) {
    auto index = find_index_locked(id);
    auto source = find_index_locked(source_id);
    if (!index || !source) {
        throw std::invalid_argument("Option ID not found: " + (index ? source_id : id));
    }
    dependencies.add_option_dependency(*index, *source, values);
}

void Config::add_option_disable_dependency(const std::string& id, const std::string& source_id,
                                           const std::vector<ConfigValueVariant>& values) {
    std::lock_guard lock{mutex_};
    add_option_dependency_locked(schema_.disable_dependencies, id, source_id, values);
}

void Config::add_option_hidden_dependency(const std::string& id, const std::string& source_id,
                                          const std::vector<ConfigValueVariant>& values) {
    std::lock_guard lock{mutex_};
    add_option_dependency_locked(schema_.hidden_dependencies, id, source_id, values);
}

void Config::derive_option_dependencies_locked(size_t option_index) {
    if (option_index >= schema_.options.size()) {
        return;
    }
    const std::string& id = schema_.options[option_index].id;
    ConfigValueVariant value = value_from_storage_locked(id, requires_apply_ ? temp_storage_ : storage_);
    for (auto [dependent, disabled] : schema_.disable_dependencies.check_option_dependencies(option_index, value)) {
        update_option_disabled_locked(dependent, disabled);
    }
    for (auto [dependent, hidden] : schema_.hidden_dependencies.check_option_dependencies(option_index, value)) {
        update_option_hidden_locked(dependent, hidden);
    }
}

void Config::derive_all_locked() {
    for (size_t index = 0; index < schema_.options.size(); ++index) {
        derive_option_dependencies_locked(index);
    }
}

void Config::derive_option_dependencies(size_t option_index) {
    std::lock_guard lock{mutex_};
    derive_option_dependencies_locked(option_index);
}

void Config::derive_all_config_option_dependencies() {
    std::lock_guard lock{mutex_};
    derive_all_locked();
}

void Config::update_option_disabled_locked(size_t option_index, bool disabled) {
    if (set_member(disabled_options_, option_index, disabled)) {
        report_locked(option_index, ConfigOptionUpdateType::Disabled);
    }
}

void Config::update_option_hidden_locked(size_t option_index, bool hidden) {
    if (option_index >= schema_.options.size() || schema_.options[option_index].hidden) {
        return;
    }
    if (set_member(hidden_options_, option_index, hidden)) {
        report_locked(option_index, ConfigOptionUpdateType::Hidden);
    }
}

void Config::update_option_disabled(size_t option_index, bool disabled) {
    std::lock_guard lock{mutex_};
    update_option_disabled_locked(option_index, disabled);
}

void Config::update_option_disabled(const std::string& id, bool disabled) {
    std::lock_guard lock{mutex_};
    if (auto index = find_index_locked(id)) {
        update_option_disabled_locked(*index, disabled);
    }
}

void Config::update_option_hidden(size_t option_index, bool hidden) {
    std::lock_guard lock{mutex_};
    update_option_hidden_locked(option_index, hidden);
}

void Config::update_option_hidden(const std::string& id, bool hidden) {
    std::lock_guard lock{mutex_};
    if (auto index = find_index_locked(id)) {
        update_option_hidden_locked(*index, hidden);
    }
}

bool Config::is_config_option_hidden(size_t option_index) const {
    std::lock_guard lock{mutex_};
    return schema_.options.at(option_index).hidden || hidden_options_.contains(option_index);
}

bool Config::is_config_option_disabled(size_t option_index) const {
    std::lock_guard lock{mutex_};
    return disabled_options_.contains(option_index);
}

void Config::update_enum_option_disabled(const std::string& id, uint32_t value, bool disabled) {
    std::lock_guard lock{mutex_};
    auto index = find_index_locked(id);
    if (!index) {
        return;
    }
    set_member(disabled_enum_values_[*index], value, disabled);
    report_locked(*index, ConfigOptionUpdateType::EnumDisabled);
}

bool Config::get_enum_option_disabled(size_t option_index, uint32_t value) const {
    std::lock_guard lock{mutex_};
    auto found = disabled_enum_values_.find(option_index);
    return found != disabled_enum_values_.end() && found->second.contains(value);
}

void Config::update_option_enum_details(const std::string& id, const std::string& details) {
    std::lock_guard lock{mutex_};
    auto index = find_index_locked(id);
    if (!index) {
        return;
    }
    enum_option_details_[*index] = details;
    report_locked(*index, ConfigOptionUpdateType::EnumDetails);
}

std::string Config::get_enum_option_details(size_t option_index) const {
    std::lock_guard lock{mutex_};
    auto found = enum_option_details_.find(option_index);
    return found == enum_option_details_.end() ? std::string{} : found->second;
}

void Config::update_option_description(const std::string& id, const std::string& description) {
    std::lock_guard lock{mutex_};
    auto index = find_index_locked(id);
    if (!index) {
        return;
    }
    schema_.options[*index].description = description;
    report_locked(*index, ConfigOptionUpdateType::Description);
}

void Config::report_locked(size_t option_index, ConfigOptionUpdateType type) {
    auto entry = std::find_if(option_updates_.begin(), option_updates_.end(),
                              [option_index](const auto& update) { return update.option_index == option_index; });
    if (entry == option_updates_.end()) {
        option_updates_.push_back({option_index, {}});
        entry = option_updates_.end() - 1;
    }
    entry->updates.push_back(type);
}

void Config::report_config_option_update(size_t option_index, ConfigOptionUpdateType type) {
    std::lock_guard lock{mutex_};
    report_locked(option_index, type);
}

std::vector<ConfigOptionUpdateContext> Config::get_option_updates() const {
    std::lock_guard lock{mutex_};
    return option_updates_;
}

std::vector<ConfigOptionUpdateContext> Config::take_option_updates() {
    std::lock_guard lock{mutex_};
    return std::exchange(option_updates_, {});
}

} // namespace recomp::config
