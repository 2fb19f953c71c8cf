// Config identity, option registration, values and change callbacks.
#include "recomp/config.hpp"

#include <stdexcept>

namespace recomp::config {

namespace {

ConfigValueVariant default_of(const ConfigOption& option) {
    switch (option.type) {
    case ConfigOptionType::Enum:
        return std::get<ConfigOptionEnum>(option.variant).default_value;
    case ConfigOptionType::Number:
        return std::get<ConfigOptionNumber>(option.variant).default_value;
    case ConfigOptionType::String:
        return std::get<ConfigOptionString>(option.variant).default_value;
    case ConfigOptionType::Bool:
        return std::get<ConfigOptionBool>(option.variant).default_value;
    }
    return std::monostate{};
}

bool has_kind(ConfigOptionType type) {
    auto raw = static_cast<uint32_t>(type);
    return raw >= 1 && raw <= 4;
}

} // namespace

Config::Config(std::string name, std::string id, bool requires_apply)
    : name_(std::move(name)), id_(std::move(id)), requires_apply_(requires_apply), file_name_(id_ + ".json") {}

Config::Config() : name_("Mod Config"), is_mod_config_(true) {}

Config::Config(Config&& other) noexcept {
    std::lock_guard lock{other.mutex_};
    move_fields_from(other);
}

Config& Config::operator=(Config&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    std::scoped_lock lock{mutex_, other.mutex_};
    move_fields_from(other);
    return *this;
}

void Config::move_fields_from(Config& other) {
    name_ = std::move(other.name_);
    id_ = std::move(other.id_);
    requires_apply_ = other.requires_apply_;
    modified_options_ = std::move(other.modified_options_);
    loaded_ = other.loaded_;
    is_mod_config_ = other.is_mod_config_;
    file_name_ = std::move(other.file_name_);
    mod_version_ = std::move(other.mod_version_);
    schema_ = std::move(other.schema_);
    storage_ = std::move(other.storage_);
    temp_storage_ = std::move(other.temp_storage_);
    option_change_callbacks_ = std::move(other.option_change_callbacks_);
    load_callback_ = std::move(other.load_callback_);
    save_callback_ = std::move(other.save_callback_);
    option_updates_ = std::move(other.option_updates_);
    disabled_options_ = std::move(other.disabled_options_);
    hidden_options_ = std::move(other.hidden_options_);
    enum_option_details_ = std::move(other.enum_option_details_);
    disabled_enum_values_ = std::move(other.disabled_enum_values_);
    option_json_readers_ = std::move(other.option_json_readers_);
    option_json_writers_ = std::move(other.option_json_writers_);
}

void Config::set_id(const std::string& id) {
    std::lock_guard lock{mutex_};
    id_ = id;
    file_name_ = id + ".json";
}

void Config::set_mod_version(const std::string& version) {
    std::lock_guard lock{mutex_};
    mod_version_ = version;
}

std::string Config::get_name() const {
    std::lock_guard lock{mutex_};
    return name_;
}

std::string Config::get_id() const {
    std::lock_guard lock{mutex_};
    return id_;
}

std::string Config::get_file_name() const {
    std::lock_guard lock{mutex_};
    return file_name_;
}

std::string Config::get_mod_version() const {
    std::lock_guard lock{mutex_};
    return mod_version_;
}

bool Config::get_requires_apply() const {
    std::lock_guard lock{mutex_};
    return requires_apply_;
}

bool Config::is_mod_config() const {
    std::lock_guard lock{mutex_};
    return is_mod_config_;
}

bool Config::is_loaded() const {
    std::lock_guard lock{mutex_};
    return loaded_;
}

// Registration

void Config::add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                             const std::vector<ConfigOptionEnumOption>& entries, uint32_t default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Enum,
                            ConfigOptionEnum{entries, default_value}});
}

void Config::add_number_option(const std::string& id, const std::string& name, const std::string& description,
                               double min, double max, double step, int32_t precision, bool percent,
                               double default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Number,
                            ConfigOptionNumber{min, max, step, precision, percent, default_value}});
}

void Config::add_percent_number_option(const std::string& id, const std::string& name, const std::string& description,
                                       double default_value, bool hidden) {
    add_number_option(id, name, description, 0.0, 100.0, 1.0, 0, true, default_value, hidden);
}

void Config::add_string_option(const std::string& id, const std::string& name, const std::string& description,
                               const std::string& default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::String,
                            ConfigOptionString{default_value}});
}

void Config::add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                             bool default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Bool, ConfigOptionBool{default_value}});
}

void Config::add_option(const ConfigOption& option) {
    if (has_kind(option.type) && option.variant.index() != static_cast<size_t>(option.type) - 1) {
        throw std::invalid_argument("Option kind does not match its type: " + option.id);
    }
    ConfigValueVariant default_value = has_kind(option.type) ? default_of(option) : ConfigValueVariant{};

    std::lock_guard lock{mutex_};
    schema_.options.push_back(option);
    schema_.option_index[option.id] = schema_.options.size() - 1;
    storage_.value_map[option.id] = default_value;
    if (requires_apply_) {
        temp_storage_.value_map[option.id] = default_value;
    }
}

void Config::add_option_change_callback(const std::string& id, OptionChangeCallback callback) {
    std::lock_guard lock{mutex_};
    auto index = find_index_locked(id);
    if (!index) {
        throw std::invalid_argument("Option ID not found: " + id);
    }
    option_change_callbacks_[*index] = std::move(callback);
}

void Config::set_load_callback(std::function<void()> callback) {
    std::lock_guard lock{mutex_};
    load_callback_ = std::move(callback);
}

void Config::set_save_callback(std::function<void()> callback) {
    std::lock_guard lock{mutex_};
    save_callback_ = std::move(callback);
}

void Config::set_option_json_reader(const std::string& id, OptionJsonReader reader) {
    std::lock_guard lock{mutex_};
    option_json_readers_[id] = std::move(reader);
}

void Config::set_option_json_writer(const std::string& id, OptionJsonWriter writer) {
    std::lock_guard lock{mutex_};
    option_json_writers_[id] = std::move(writer);
}

// Lookups

std::optional<size_t> Config::find_index_locked(const std::string& id) const {
    auto found = schema_.option_index.find(id);
    if (found == schema_.option_index.end()) {
        return std::nullopt;
    }
    return found->second;
}

ConfigValueVariant Config::default_value_locked(const std::string& id) const {
    auto index = find_index_locked(id);
    if (!index) {
        return std::monostate{};
    }
    const ConfigOption& option = schema_.options[*index];
    return has_kind(option.type) ? default_of(option) : ConfigValueVariant{};
}

ConfigValueVariant Config::value_from_storage_locked(const std::string& id, const ConfigStorage& storage) const {
    auto found = storage.value_map.find(id);
    if (found != storage.value_map.end()) {
        return found->second;
    }
    return default_value_locked(id);
}

ConfigOption Config::get_option(size_t index) const {
    std::lock_guard lock{mutex_};
    if (index >= schema_.options.size()) {
        throw std::out_of_range("Option index out of range: " + std::to_string(index));
    }
    return schema_.options[index];
}

ConfigOption Config::get_option(const std::string& id) const {
    std::lock_guard lock{mutex_};
    auto index = find_index_locked(id);
    if (!index) {
        throw std::out_of_range("Option ID not found: " + id);
    }
    return schema_.options[*index];
}

bool Config::has_option(const std::string& id) const {
    std::lock_guard lock{mutex_};
    return find_index_locked(id).has_value();
}

size_t Config::get_option_count() const {
    std::lock_guard lock{mutex_};
    return schema_.options.size();
}

ConfigValueVariant Config::get_option_default_value(const std::string& id) const {
    std::lock_guard lock{mutex_};
    return default_value_locked(id);
}

ConfigValueVariant Config::get_option_value_from_storage(const std::string& id, const ConfigStorage& storage) const {
    std::lock_guard lock{mutex_};
    return value_from_storage_locked(id, storage);
}

ConfigValueVariant Config::get_option_value(const std::string& id) const {
    std::lock_guard lock{mutex_};
    return value_from_storage_locked(id, storage_);
}

ConfigValueVariant Config::get_temp_option_value(const std::string& id) const {
    std::lock_guard lock{mutex_};
    return value_from_storage_locked(id, temp_storage_);
}

ConfigSchema Config::get_config_schema() const {
    std::lock_guard lock{mutex_};
    return schema_;
}

ConfigStorage Config::get_config_storage() const {
    std::lock_guard lock{mutex_};
    return storage_;
}

bool Config::is_dirty() const {
    std::lock_guard lock{mutex_};
    return !modified_options_.empty();
}

// Changing values

void Config::queue_callback_locked(size_t index, const ConfigValueVariant& new_value,
                                   const ConfigValueVariant& old_value, OptionChangeContext context,
                                   PendingCallbacks& pending) const {
    auto found = option_change_callbacks_.find(index);
    if (found == option_change_callbacks_.end()) {
        return;
    }
    // A different alternative always counts as a change, even when the numbers look equal.
    bool changed = new_value.index() != old_value.index() || new_value != old_value;
    if (changed || context == OptionChangeContext::Load) {
        pending.push_back({found->second, new_value, old_value, context});
    }
}

void Config::run_callbacks(PendingCallbacks& pending) {
    for (PendingCallback& call : pending) {
        call.callback(call.new_value, call.old_value, call.context);
    }
}

void Config::try_call_option_change_callback(const std::string& id, const ConfigValueVariant& new_value,
                                             const ConfigValueVariant& old_value, OptionChangeContext context) {
    PendingCallbacks pending;
    {
        std::lock_guard lock{mutex_};
        if (auto index = find_index_locked(id)) {
            queue_callback_locked(*index, new_value, old_value, context, pending);
        }
    }
    run_callbacks(pending);
}

void Config::set_option_value(const std::string& id, ConfigValueVariant value) {
    PendingCallbacks pending;
    {
        std::lock_guard lock{mutex_};
        ConfigStorage& target = requires_apply_ ? temp_storage_ : storage_;
        auto stored = target.value_map.find(id);
        auto index = find_index_locked(id);
        if (stored == target.value_map.end() || !index) {
            return;
        }
        ConfigValueVariant previous = stored->second;
        stored->second = value;
        if (requires_apply_) {
            determine_changed_option_locked(id);
            queue_callback_locked(*index, value, previous, OptionChangeContext::Temporary, pending);
        } else {
            queue_callback_locked(*index, value, previous, OptionChangeContext::Permanent, pending);
        }
        derive_option_dependencies_locked(*index);
    }
    run_callbacks(pending);
}

void Config::update_option_value(const std::string& id, ConfigValueVariant value) {
    set_option_value(id, std::move(value));
    std::lock_guard lock{mutex_};
    if (auto index = find_index_locked(id)) {
        report_locked(*index, ConfigOptionUpdateType::Value);
    }
}

void Config::determine_changed_option_locked(const std::string& id) {
    auto index = find_index_locked(id);
    if (!index) {
        return;
    }
    if (value_from_storage_locked(id, temp_storage_) == value_from_storage_locked(id, storage_)) {
        modified_options_.erase(*index);
    } else {
        modified_options_.insert(*index);
    }
}

void Config::determine_changed_option(const std::string& id) {
    std::lock_guard lock{mutex_};
    determine_changed_option_locked(id);
}

void Config::apply_option_value_locked(const ConfigOption& option, PendingCallbacks& pending) {
    // Without temporary storage there is nothing to apply; writing defaults here would lose values.
    if (!requires_apply_) {
        return;
    }
    auto index = find_index_locked(option.id);
    ConfigValueVariant old_value = value_from_storage_locked(option.id, storage_);
    ConfigValueVariant new_value = value_from_storage_locked(option.id, temp_storage_);
    storage_.value_map[option.id] = new_value;
    if (index) {
        queue_callback_locked(*index, new_value, old_value, OptionChangeContext::Permanent, pending);
    }
}

void Config::apply_option_value(const ConfigOption& option) {
    PendingCallbacks pending;
    {
        std::lock_guard lock{mutex_};
        apply_option_value_locked(option, pending);
    }
    run_callbacks(pending);
}

void Config::apply_option_value(const std::string& id) {
    PendingCallbacks pending;
    {
        std::lock_guard lock{mutex_};
        auto index = find_index_locked(id);
        if (!index) {
            return;
        }
        ConfigOption option = schema_.options[*index];
        apply_option_value_locked(option, pending);
        modified_options_.erase(*index);
    }
    run_callbacks(pending);
}

void Config::revert_temp_config() {
    PendingCallbacks pending;
    {
        std::lock_guard lock{mutex_};
        if (!requires_apply_) {
            return;
        }
        modified_options_.clear();
        for (size_t index = 0; index < schema_.options.size(); ++index) {
            const std::string& id = schema_.options[index].id;
            ConfigValueVariant previous = value_from_storage_locked(id, temp_storage_);
            ConfigValueVariant stored = value_from_storage_locked(id, storage_);
            temp_storage_.value_map[id] = stored;
            queue_callback_locked(index, stored, previous, OptionChangeContext::Temporary, pending);
        }
        for (size_t index = 0; index < schema_.options.size(); ++index) {
            report_locked(index, ConfigOptionUpdateType::Value);
        }
        derive_all_locked();
    }
    run_callbacks(pending);
}

} // namespace recomp::config
