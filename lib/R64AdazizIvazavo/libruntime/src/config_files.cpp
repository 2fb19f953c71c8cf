// The configuration file of a Config: its JSON layout, loading with fallback to the backup and to
// defaults, and saving through the temp-and-backup protocol.
#include "recomp/backup_files.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "recomp/version.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace recomp::config {

using nlohmann::json;

namespace {

std::filesystem::path get_path_to_config(bool is_mod) {
    std::filesystem::path folder = recomp::get_config_path();
    return is_mod ? folder / "mod_config" : folder;
}

// The node holding the option values, or nullptr when there is none; never throws.
const json* find_storage_root(const json& document, bool is_mod) {
    if (!is_mod) {
        return &document;
    }
    if (!document.is_object()) {
        return nullptr;
    }
    auto found = document.find("storage");
    return found == document.end() ? nullptr : &*found;
}

bool is_usable_root(const json& document, bool is_mod) {
    if (!document.is_object() && !document.is_null()) {
        return false;
    }
    const json* root = find_storage_root(document, is_mod);
    return root == nullptr || root->is_object() || root->is_null();
}

// One JSON value from the stream whose layout the Config can read. Syntax errors, numbers that
// overflow a double and roots of the wrong type all make the file unusable, so the caller moves on
// to the backup and then to defaults instead of failing start-up.
std::optional<json> read_config_document(std::istream& stream, bool is_mod) {
    json document;
    try {
        stream >> document;
    } catch (const json::exception&) {
        return std::nullopt;
    }
    if (!is_usable_root(document, is_mod)) {
        return std::nullopt;
    }
    return document;
}

std::optional<json> read_config_file(const std::filesystem::path& file, bool is_mod) {
    std::ifstream stream{file};
    if (!stream.good()) {
        return std::nullopt;
    }
    return read_config_document(stream, is_mod);
}

json write_number(const ConfigOptionNumber& number, double value) {
    if (number.precision != 0 || std::isnan(value)) {
        return value;
    }
    // Whole numbers are written as signed 32-bit integers; values beyond that range saturate.
    double whole = std::trunc(value);
    whole = std::fmax(whole, static_cast<double>(std::numeric_limits<int32_t>::min()));
    whole = std::fmin(whole, static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(whole);
}

struct StorageSnapshot {
    std::vector<ConfigOption> options;
    std::vector<ConfigValueVariant> values;
    std::unordered_map<std::string, OptionJsonWriter> writers;
    std::unordered_map<std::string, std::string> kept_enum_texts; // written in place of the value
};

json build_storage_json(const StorageSnapshot& snapshot) {
    json document;
    for (size_t i = 0; i < snapshot.options.size(); ++i) {
        const ConfigOption& option = snapshot.options[i];
        const ConfigValueVariant& value = snapshot.values[i];
        if (auto writer = snapshot.writers.find(option.id); writer != snapshot.writers.end()) {
            document[option.id] = writer->second(value);
            continue;
        }
        if (auto kept = snapshot.kept_enum_texts.find(option.id); kept != snapshot.kept_enum_texts.end()) {
            document[option.id] = kept->second;
            continue;
        }
        // A value of the wrong alternative throws std::bad_variant_access: nothing gets written.
        switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& kind = std::get<ConfigOptionEnum>(option.variant);
            auto entry = kind.find_option_from_value(std::get<uint32_t>(value));
            if (entry != kind.options.end()) {
                document[option.id] = entry->key;
            }
            break;
        }
        case ConfigOptionType::Number:
            document[option.id] = write_number(std::get<ConfigOptionNumber>(option.variant), std::get<double>(value));
            break;
        case ConfigOptionType::String:
            document[option.id] = std::get<std::string>(value);
            break;
        case ConfigOptionType::Bool:
            document[option.id] = std::get<bool>(value);
            break;
        }
    }
    return document;
}

ConfigValueVariant parse_value_by_kind(const json& value, const ConfigOption& option) {
    switch (option.type) {
    case ConfigOptionType::Enum: {
        const auto& kind = std::get<ConfigOptionEnum>(option.variant);
        if (value.is_string()) {
            auto entry = kind.find_option_from_string(value.get<std::string>());
            if (entry != kind.options.end()) {
                return entry->value;
            }
        }
        return kind.default_value;
    }
    case ConfigOptionType::Number: {
        const auto& kind = std::get<ConfigOptionNumber>(option.variant);
        return value.is_number() ? value.get<double>() : kind.default_value;
    }
    case ConfigOptionType::String: {
        const auto& kind = std::get<ConfigOptionString>(option.variant);
        return value.is_string() ? value.get<std::string>() : kind.default_value;
    }
    case ConfigOptionType::Bool: {
        const auto& kind = std::get<ConfigOptionBool>(option.variant);
        return value.is_boolean() ? value.get<bool>() : kind.default_value;
    }
    }
    return std::monostate{};
}

// The file's text of an enum option when this build knows no value by that name (a newer build's).
std::optional<std::string> unknown_enum_text(const json& member, const ConfigOption& option) {
    if (option.type != ConfigOptionType::Enum || !member.is_string()) return std::nullopt;
    const auto& kind = std::get<ConfigOptionEnum>(option.variant);
    std::string text = member.get<std::string>();
    if (kind.find_option_from_string(text) != kind.options.end()) return std::nullopt;
    return text;
}

void report_unknown_enum_text(const std::filesystem::path& path, const ConfigOption& option, const std::string& text,
                              uint32_t used) {
    const auto& kind = std::get<ConfigOptionEnum>(option.variant);
    const auto entry = kind.find_option_from_value(used);
    const std::string used_text = entry != kind.options.end() ? entry->key : std::to_string(used);
    std::fprintf(stderr,
                 "Config %s: option \"%s\" has the unknown value \"%s\"; \"%s\" is used in its place, and the file "
                 "keeps \"%s\" while the option is \"%s\"\n",
                 path.filename().string().c_str(), option.id.c_str(), text.c_str(), used_text.c_str(), text.c_str(),
                 used_text.c_str());
}

} // namespace

std::filesystem::path Config::config_file_path_locked() const {
    return get_path_to_config(is_mod_config_) / file_name_;
}

json Config::get_storage_json() const {
    StorageSnapshot snapshot;
    {
        std::lock_guard lock{mutex_};
        snapshot.options = schema_.options;
        for (const ConfigOption& option : schema_.options) {
            snapshot.values.push_back(value_from_storage_locked(option.id, storage_));
            const auto unknown = unknown_enum_texts_.find(option.id);
            const auto* value = std::get_if<uint32_t>(&snapshot.values.back());
            if (unknown != unknown_enum_texts_.end() && value != nullptr && *value == unknown->second.loaded_value) {
                snapshot.kept_enum_texts.emplace(option.id, unknown->second.text);
            }
        }
        snapshot.writers = option_json_writers_;
    }
    return build_storage_json(snapshot);
}

json Config::get_json_config() const {
    std::string id;
    std::string mod_version;
    bool is_mod;
    {
        std::lock_guard lock{mutex_};
        id = id_;
        mod_version = mod_version_;
        is_mod = is_mod_config_;
    }
    json storage = get_storage_json();
    if (!is_mod) {
        return storage;
    }
    json document = json::object();
    document["mod_id"] = id;
    document["mod_version"] = mod_version;
    document["recomp_version"] = recomp::get_project_version().to_string();
    document["storage"] = std::move(storage);
    return document;
}

json* Config::get_config_storage_root(json* document) const {
    if (is_mod_config()) {
        return &(*document)["storage"];
    }
    return document;
}

ConfigValueVariant Config::parse_config_option_json_value(const json& value, const ConfigOption& option) const {
    OptionJsonReader reader;
    bool has_reader = false;
    {
        std::lock_guard lock{mutex_};
        if (auto found = option_json_readers_.find(option.id); found != option_json_readers_.end()) {
            reader = found->second;
            has_reader = true;
        }
    }
    if (has_reader) {
        return reader(value);
    }
    return parse_value_by_kind(value, option);
}

bool Config::load_config(const MigrateFunction& migrate) {
    std::filesystem::path path;
    bool is_mod;
    {
        std::lock_guard lock{mutex_};
        path = config_file_path_locked();
        is_mod = is_mod_config_;
    }

    std::optional<json> document;
    {
        std::lock_guard file_lock{file_mutex_};
        document = read_config_file(path, is_mod);
        if (!document) {
            std::ifstream backup = open_input_backup_file(path, std::ios_base::in);
            if (backup.good()) {
                document = read_config_document(backup, is_mod);
            }
        }
    }

    if (!document) {
        revert_temp_config();
        if (!is_mod) {
            save_config();
        }
        std::lock_guard lock{mutex_};
        unknown_enum_texts_.clear();
        derive_all_locked();
        option_updates_.clear();
        loaded_ = true;
        return true;
    }

    if (migrate && !migrate(*document)) {
        return false;
    }

    // Values are converted with no lock held (custom readers are outside code), then stored at once.
    std::vector<ConfigOption> options;
    std::unordered_set<std::string> custom_forms; // options read or written by their own functions
    {
        std::lock_guard lock{mutex_};
        options = schema_.options;
        for (const auto& [id, reader] : option_json_readers_) custom_forms.insert(id);
        for (const auto& [id, writer] : option_json_writers_) custom_forms.insert(id);
    }
    const json* root = find_storage_root(*document, is_mod);
    std::vector<ConfigValueVariant> values;
    values.reserve(options.size());
    std::unordered_map<std::string, UnknownEnumText> unknown_enum_texts;
    for (const ConfigOption& option : options) {
        json member = nullptr;
        if (root != nullptr && root->is_object()) {
            if (auto found = root->find(option.id); found != root->end()) {
                member = *found;
            }
        }
        values.push_back(parse_config_option_json_value(member, option));
        if (custom_forms.contains(option.id)) continue;
        if (std::optional<std::string> text = unknown_enum_text(member, option)) {
            const uint32_t used = std::get<uint32_t>(values.back());
            report_unknown_enum_text(path, option, *text, used);
            unknown_enum_texts.emplace(option.id, UnknownEnumText{std::move(*text), used});
        }
    }

    PendingCallbacks pending;
    std::function<void()> load_callback;
    {
        std::lock_guard lock{mutex_};
        for (size_t i = 0; i < options.size(); ++i) {
            const std::string& id = options[i].id;
            storage_.value_map[id] = values[i];
            if (requires_apply_) {
                temp_storage_.value_map[id] = values[i];
            }
            queue_callback_locked(i, values[i], values[i], OptionChangeContext::Load, pending);
        }
        modified_options_.clear();
        unknown_enum_texts_ = std::move(unknown_enum_texts);
        derive_all_locked();
        option_updates_.clear();
        loaded_ = true;
        load_callback = load_callback_;
    }
    run_callbacks(pending);
    if (load_callback) {
        load_callback();
    }
    return true;
}

bool Config::save_config() {
    PendingCallbacks pending;
    {
        std::lock_guard lock{mutex_};
        if (requires_apply_) {
            for (const ConfigOption& option : schema_.options) {
                apply_option_value_locked(option, pending);
            }
            modified_options_.clear();
        }
    }
    run_callbacks(pending);
    return save_config_json(get_json_config());
}

bool Config::save_config_json(json document) const {
    std::filesystem::path path;
    bool is_mod;
    std::function<void()> save_callback;
    {
        std::lock_guard lock{mutex_};
        path = config_file_path_locked();
        is_mod = is_mod_config_;
        save_callback = save_callback_;
    }

    // Text that the JSON library cannot write (invalid UTF-8) throws here, before any file is touched.
    const std::string text = document.dump(4);

    bool committed = false;
    {
        std::lock_guard file_lock{file_mutex_};
        std::ofstream output = open_output_file_with_backup(path, std::ios_base::out);
        if (output.good()) {
            output.write(text.data(), static_cast<std::streamsize>(text.size()));
            output.close();
            // A temporary file that was not written completely must never replace the current one.
            if (!output.fail()) {
                committed = finalize_output_file_with_backup(
                    path, [is_mod](const std::filesystem::path& current) {
                        return read_config_file(current, is_mod).has_value();
                    });
            }
        } else {
            output.close();
        }
    }

    if (save_callback) {
        save_callback();
    }
    return committed;
}

} // namespace recomp::config
