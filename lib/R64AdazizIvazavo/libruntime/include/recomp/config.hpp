#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

// The configuration store: named sets of user settings with their schema, values, change callbacks,
// presentation state for the menus and the JSON file each set lives in.
//
// Every Config guards its state with its own mutex, because the menus change values while the guest,
// audio and graphics threads read them. Change callbacks, custom JSON readers and writers and the
// load, save and migrate hooks always run with no lock held, so they may call back into the Config.
namespace recomp::config {

// Alternatives in this order: empty, unsigned 32-bit, double, text, boolean. std::variant's equality
// is the store's: same alternative and equal contents (a NaN never equals anything).
using ConfigValueVariant = std::variant<std::monostate, uint32_t, double, std::string, bool>;

enum class ConfigOptionType : uint32_t {
    Enum = 1,
    Number = 2,
    String = 3,
    Bool = 4,
};

template <typename T>
concept EnumValueType = std::is_enum_v<T> || std::is_integral_v<T>;

struct ConfigOptionEnumOption {
    uint32_t value = 0;
    std::string key;  // the form written to and matched in the file
    std::string name; // shown to the user

    ConfigOptionEnumOption() = default;
    template <EnumValueType E>
    ConfigOptionEnumOption(E value_, std::string key_and_name)
        : value(to_underlying(value_)), key(key_and_name), name(std::move(key_and_name)) {}
    template <EnumValueType E>
    ConfigOptionEnumOption(E value_, std::string key_, std::string name_)
        : value(to_underlying(value_)), key(std::move(key_)), name(std::move(name_)) {}

private:
    template <EnumValueType E>
    static uint32_t to_underlying(E value_) {
        if constexpr (std::is_enum_v<E>) {
            return static_cast<uint32_t>(static_cast<std::underlying_type_t<E>>(value_));
        } else {
            return static_cast<uint32_t>(value_);
        }
    }
};

struct ConfigOptionEnum {
    std::vector<ConfigOptionEnumOption> options;
    uint32_t default_value = 0;

    std::vector<ConfigOptionEnumOption>::const_iterator find_option_from_value(uint32_t value) const;
    // Keys match under ASCII case folding.
    std::vector<ConfigOptionEnumOption>::const_iterator find_option_from_string(const std::string& key) const;
    // False when an entry has the same key (ASCII case folded) or the same value.
    bool can_add_option(const std::string& key, uint32_t value) const;
};

struct ConfigOptionNumber {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    int32_t precision = 0; // decimal places shown; 0 means whole numbers
    bool percent = false;
    double default_value = 0.0;
};

struct ConfigOptionString {
    std::string default_value;
};

struct ConfigOptionBool {
    bool default_value = false;
};

using ConfigOptionVariant = std::variant<ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool>;

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    bool hidden = false;
    ConfigOptionType type = ConfigOptionType::Enum;
    ConfigOptionVariant variant;
};

// Dependents are switched on (disabled or hidden) while their source holds one of their trigger values.
// Each dependent has one trigger list per table: a later dependency replaces it for every source.
struct ConfigOptionDependency {
    std::unordered_map<size_t, std::unordered_set<size_t>> dependents;
    std::unordered_map<size_t, std::vector<ConfigValueVariant>> trigger_values;

    void add_option_dependency(size_t dependent_index, size_t source_index, const std::vector<ConfigValueVariant>& values);
    std::unordered_map<size_t, bool> check_option_dependencies(size_t source_index, const ConfigValueVariant& value) const;
};

struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::unordered_map<std::string, size_t> option_index;
    ConfigOptionDependency disable_dependencies;
    ConfigOptionDependency hidden_dependencies;
};

struct ConfigStorage {
    std::unordered_map<std::string, ConfigValueVariant> value_map;
};

enum class OptionChangeContext {
    Load = 0,
    Temporary = 1,
    Permanent = 2,
};

enum class ConfigOptionUpdateType {
    Disabled = 0,
    Hidden = 1,
    EnumDetails = 2,
    EnumDisabled = 3,
    Value = 4,
    Description = 5,
};

struct ConfigOptionUpdateContext {
    size_t option_index = 0;
    std::vector<ConfigOptionUpdateType> updates;

    friend bool operator==(const ConfigOptionUpdateContext&, const ConfigOptionUpdateContext&) = default;
};

using OptionChangeCallback = std::function<void(ConfigValueVariant new_value, ConfigValueVariant old_value,
                                                OptionChangeContext context)>;
using OptionJsonReader = std::function<ConfigValueVariant(const nlohmann::json& value)>;
using OptionJsonWriter = std::function<nlohmann::json(const ConfigValueVariant& value)>;
using MigrateFunction = std::function<bool(nlohmann::json& document)>;

// True for "true", "on" and "yes" in any ASCII letter case.
bool check_config_option_bool_string(const std::string& text);

class Config {
public:
    Config(std::string name, std::string id, bool requires_apply = false);
    // A mod configuration; the manifest reader then sets its id and version.
    Config();
    Config(Config&& other) noexcept;
    Config& operator=(Config&& other) noexcept;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    void set_id(const std::string& id);
    void set_mod_version(const std::string& version);
    std::string get_name() const;
    std::string get_id() const;
    std::string get_file_name() const;
    std::string get_mod_version() const;
    bool get_requires_apply() const;
    bool is_mod_config() const;
    bool is_loaded() const;

    // Registration. Registering an id again makes it point to the new option.
    void add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                         const std::vector<ConfigOptionEnumOption>& entries, uint32_t default_value, bool hidden = false);
    void add_number_option(const std::string& id, const std::string& name, const std::string& description, double min,
                           double max, double step, int32_t precision, bool percent, double default_value,
                           bool hidden = false);
    void add_percent_number_option(const std::string& id, const std::string& name, const std::string& description,
                                   double default_value, bool hidden = false);
    void add_string_option(const std::string& id, const std::string& name, const std::string& description,
                           const std::string& default_value, bool hidden = false);
    void add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                         bool default_value, bool hidden = false);
    // Throws std::invalid_argument when a known type does not match the option's kind data.
    void add_option(const ConfigOption& option);
    // Throws std::invalid_argument for an unregistered id.
    void add_option_change_callback(const std::string& id, OptionChangeCallback callback);
    void set_load_callback(std::function<void()> callback);
    void set_save_callback(std::function<void()> callback);
    void set_option_json_reader(const std::string& id, OptionJsonReader reader);
    void set_option_json_writer(const std::string& id, OptionJsonWriter writer);

    // Lookups. Copies rather than references: the schema's descriptions may change on another thread.
    ConfigOption get_option(size_t index) const;
    ConfigOption get_option(const std::string& id) const;
    bool has_option(const std::string& id) const;
    size_t get_option_count() const;
    ConfigValueVariant get_option_default_value(const std::string& id) const;
    ConfigValueVariant get_option_value_from_storage(const std::string& id, const ConfigStorage& storage) const;
    ConfigValueVariant get_option_value(const std::string& id) const;
    ConfigValueVariant get_temp_option_value(const std::string& id) const;
    ConfigSchema get_config_schema() const;
    ConfigStorage get_config_storage() const;
    bool is_dirty() const;

    // Changing values.
    void set_option_value(const std::string& id, ConfigValueVariant value);
    void update_option_value(const std::string& id, ConfigValueVariant value);
    void apply_option_value(const ConfigOption& option);
    void apply_option_value(const std::string& id);
    void revert_temp_config();
    void determine_changed_option(const std::string& id);
    void try_call_option_change_callback(const std::string& id, const ConfigValueVariant& new_value,
                                         const ConfigValueVariant& old_value, OptionChangeContext context);

    // Dependencies and presentation state.
    void add_option_disable_dependency(const std::string& id, const std::string& source_id,
                                       const std::vector<ConfigValueVariant>& values);
    void add_option_hidden_dependency(const std::string& id, const std::string& source_id,
                                      const std::vector<ConfigValueVariant>& values);
    void derive_option_dependencies(size_t option_index);
    void derive_all_config_option_dependencies();
    void update_option_disabled(size_t option_index, bool disabled);
    void update_option_disabled(const std::string& id, bool disabled);
    void update_option_hidden(size_t option_index, bool hidden);
    void update_option_hidden(const std::string& id, bool hidden);
    bool is_config_option_hidden(size_t option_index) const;
    bool is_config_option_disabled(size_t option_index) const;
    void update_enum_option_disabled(const std::string& id, uint32_t value, bool disabled);
    bool get_enum_option_disabled(size_t option_index, uint32_t value) const;
    void update_option_enum_details(const std::string& id, const std::string& details);
    std::string get_enum_option_details(size_t option_index) const;
    void update_option_description(const std::string& id, const std::string& description);
    void report_config_option_update(size_t option_index, ConfigOptionUpdateType type);
    std::vector<ConfigOptionUpdateContext> get_option_updates() const;
    // Hands the pending updates to the menus and empties the list in one step.
    std::vector<ConfigOptionUpdateContext> take_option_updates();

    // Files.
    bool load_config(const MigrateFunction& migrate = {});
    bool save_config();
    bool save_config_json(nlohmann::json document) const;
    nlohmann::json get_json_config() const;
    nlohmann::json get_storage_json() const;
    nlohmann::json* get_config_storage_root(nlohmann::json* document) const;
    ConfigValueVariant parse_config_option_json_value(const nlohmann::json& value, const ConfigOption& option) const;

private:
    // Takes every field of `other`; the caller holds the locks the move needs.
    void move_fields_from(Config& other);

    struct PendingCallback {
        OptionChangeCallback callback;
        ConfigValueVariant new_value;
        ConfigValueVariant old_value;
        OptionChangeContext context;
    };
    using PendingCallbacks = std::vector<PendingCallback>;

    // The *_locked helpers expect `mutex_` to be held by the caller.
    std::optional<size_t> find_index_locked(const std::string& id) const;
    ConfigValueVariant default_value_locked(const std::string& id) const;
    ConfigValueVariant value_from_storage_locked(const std::string& id, const ConfigStorage& storage) const;
    void queue_callback_locked(size_t index, const ConfigValueVariant& new_value, const ConfigValueVariant& old_value,
                               OptionChangeContext context, PendingCallbacks& pending) const;
    void determine_changed_option_locked(const std::string& id);
    void apply_option_value_locked(const ConfigOption& option, PendingCallbacks& pending);
    void add_option_dependency_locked(ConfigOptionDependency& dependencies, const std::string& id,
                                      const std::string& source_id, const std::vector<ConfigValueVariant>& values);
    void derive_option_dependencies_locked(size_t option_index);
    void derive_all_locked();
    void update_option_disabled_locked(size_t option_index, bool disabled);
    void update_option_hidden_locked(size_t option_index, bool hidden);
    void report_locked(size_t option_index, ConfigOptionUpdateType type);
    std::filesystem::path config_file_path_locked() const;
    static void run_callbacks(PendingCallbacks& pending);

    // Everything below is guarded by `mutex_`.
    mutable std::mutex mutex_;
    std::string name_;
    std::string id_;
    bool requires_apply_ = false;
    std::unordered_set<size_t> modified_options_;
    bool loaded_ = false;
    bool is_mod_config_ = false;
    std::string file_name_;
    std::string mod_version_;
    ConfigSchema schema_;
    ConfigStorage storage_;
    ConfigStorage temp_storage_;
    std::unordered_map<size_t, OptionChangeCallback> option_change_callbacks_;
    std::function<void()> load_callback_;
    std::function<void()> save_callback_;
    std::vector<ConfigOptionUpdateContext> option_updates_;
    std::unordered_set<size_t> disabled_options_;
    std::unordered_set<size_t> hidden_options_;
    std::unordered_map<size_t, std::string> enum_option_details_;
    std::unordered_map<size_t, std::unordered_set<uint32_t>> disabled_enum_values_;
    std::unordered_map<std::string, OptionJsonReader> option_json_readers_;
    std::unordered_map<std::string, OptionJsonWriter> option_json_writers_;
    // Enum texts of the loaded file that this build does not know (a newer build's value), with the
    // value used instead: saved back as they were while the option still holds that value.
    struct UnknownEnumText {
        std::string text;
        uint32_t loaded_value = 0;
    };
    std::unordered_map<std::string, UnknownEnumText> unknown_enum_texts_;

    // Serialises reads and writes of this Config's file; taken before `mutex_`, never while holding it.
    mutable std::mutex file_mutex_;
};

} // namespace recomp::config
