#include "recomp/mods/config_schema.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace recomp::mods {

namespace {

using nlohmann::json;
using config::ConfigOption;
using config::ConfigOptionType;
using config::ConfigValueVariant;

// The "type" texts, matched exactly (case included).
constexpr std::array<std::pair<std::string_view, ConfigOptionType>, 4> config_option_map = {{
    {"Enum", ConfigOptionType::Enum},
    {"Number", ConfigOptionType::Number},
    {"String", ConfigOptionType::String},
    {"Bool", ConfigOptionType::Bool},
}};

std::optional<ConfigOptionType> option_type_from_text(const std::string& text) {
    for (const auto& [name, type] : config_option_map) {
        if (name == text) {
            return type;
        }
    }
    return std::nullopt;
}

ModOpenError fail(std::string& error_param, const char* key, ModOpenError code) {
    error_param = key;
    return code;
}

// A string member of an option object: 9 when required and absent, 10 when of another JSON type.
ModOpenError read_string(const json& option, const char* key, bool required, std::string& target,
                         std::string& error_param) {
    auto found = option.find(key);
    if (found == option.end()) {
        return required ? fail(error_param, key, ModOpenError::MissingConfigSchemaField) : ModOpenError::Good;
    }
    if (!found->is_string()) {
        return fail(error_param, key, ModOpenError::IncorrectConfigSchemaType);
    }
    target = found->get<std::string>();
    return ModOpenError::Good;
}

// An optional member whose JSON type `accepts` tests; `read` takes its value.
template <typename Accepts, typename Read>
ModOpenError read_optional(const json& option, const char* key, std::string& error_param, Accepts accepts,
                           Read read) {
    auto found = option.find(key);
    if (found == option.end()) {
        return ModOpenError::Good;
    }
    if (!accepts(*found)) {
        return fail(error_param, key, ModOpenError::IncorrectConfigSchemaType);
    }
    read(*found);
    return ModOpenError::Good;
}

bool is_number(const json& value) {
    return value.is_number();
}

ModOpenError read_enum(const json& option, config::ConfigOptionEnum& kind, std::string& error_param) {
    if (auto found = option.find("options"); found != option.end()) {
        std::vector<std::string> keys;
        if (!found->is_array()) {
            return fail(error_param, "options", ModOpenError::IncorrectConfigSchemaType);
        }
        for (const json& entry : *found) {
            if (!entry.is_string()) {
                return fail(error_param, "options", ModOpenError::IncorrectConfigSchemaType);
            }
        }
        uint32_t value = 0;
        for (const json& entry : *found) {
            const auto& key = entry.get_ref<const std::string&>();
            if (!kind.can_add_option(key, value)) {
                return fail(error_param, "options", ModOpenError::DuplicateEnumStrings);
            }
            kind.options.emplace_back(value, key, key);
            ++value;
        }
    }
    if (auto found = option.find("default"); found != option.end()) {
        if (!found->is_string()) {
            return fail(error_param, "default", ModOpenError::IncorrectConfigSchemaType);
        }
        auto entry = kind.find_option_from_string(found->get<std::string>());
        if (entry == kind.options.end()) {
            return fail(error_param, "default", ModOpenError::InvalidConfigSchemaDefault);
        }
        kind.default_value = entry->value;
    }
    return ModOpenError::Good;
}

// The low 32 bits of a JSON integer, whichever of the signed and unsigned forms it is stored in.
int32_t low_32_bits(const json& value) {
    uint64_t bits = value.is_number_unsigned() ? value.get<uint64_t>() : static_cast<uint64_t>(value.get<int64_t>());
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

ModOpenError read_number(const json& option, config::ConfigOptionNumber& kind, std::string& error_param) {
    auto to_double = [](double& target) { return [&target](const json& value) { target = value.get<double>(); }; };
    ModOpenError result = read_optional(option, "min", error_param, is_number, to_double(kind.min));
    if (result == ModOpenError::Good) {
        result = read_optional(option, "max", error_param, is_number, to_double(kind.max));
    }
    if (result == ModOpenError::Good) {
        result = read_optional(option, "step", error_param, is_number, to_double(kind.step));
    }
    if (result == ModOpenError::Good) {
        result = read_optional(
            option, "precision", error_param, [](const json& value) { return value.is_number_integer(); },
            [&kind](const json& value) { kind.precision = low_32_bits(value); });
    }
    if (result == ModOpenError::Good) {
        result = read_optional(
            option, "percent", error_param, [](const json& value) { return value.is_boolean(); },
            [&kind](const json& value) { kind.percent = value.get<bool>(); });
    }
    if (result == ModOpenError::Good) {
        result = read_optional(option, "default", error_param, is_number, to_double(kind.default_value));
    }
    return result;
}

ModOpenError read_kind(const json& option, ConfigOption& built, std::string& error_param) {
    switch (built.type) {
    case ConfigOptionType::Enum: {
        config::ConfigOptionEnum kind;
        ModOpenError result = read_enum(option, kind, error_param);
        built.variant = std::move(kind);
        return result;
    }
    case ConfigOptionType::Number: {
        config::ConfigOptionNumber kind;
        ModOpenError result = read_number(option, kind, error_param);
        built.variant = kind;
        return result;
    }
    case ConfigOptionType::String: {
        config::ConfigOptionString kind;
        ModOpenError result = read_string(option, "default", false, kind.default_value, error_param);
        built.variant = std::move(kind);
        return result;
    }
    case ConfigOptionType::Bool: {
        config::ConfigOptionBool kind;
        ModOpenError result = read_optional(
            option, "default", error_param, [](const json& value) { return value.is_boolean(); },
            [&kind](const json& value) { kind.default_value = value.get<bool>(); });
        built.variant = kind;
        return result;
    }
    }
    return fail(error_param, "type", ModOpenError::IncorrectConfigSchemaType);
}

enum class RuleTable { Disable, Hidden };

// One "disabled_from" or "hidden_from" rule of the option `option_id`; false when it is broken.
bool read_rule(const json& option, const char* key, const std::string& option_id, config::Config& config,
               RuleTable table) {
    auto rule = option.find(key);
    if (rule == option.end()) {
        return true;
    }
    if (!rule->is_object()) {
        return false;
    }
    auto source_id = rule->find("id");
    if (source_id == rule->end() || !source_id->is_string() || !config.has_option(source_id->get<std::string>())) {
        return false;
    }
    auto matches = rule->find("matches");
    if (matches == rule->end()) {
        return false;
    }
    const auto& source_name = source_id->get_ref<const std::string&>();
    std::vector<ConfigValueVariant> values =
        parse_config_option_dependency_matches(*matches, config.get_option(source_name));
    if (values.empty()) {
        return false;
    }
    // Both ids are known, so neither call can refuse them.
    if (table == RuleTable::Disable) {
        config.add_option_disable_dependency(option_id, source_name, values);
    } else {
        config.add_option_hidden_dependency(option_id, source_name, values);
    }
    return true;
}

} // namespace

ModOpenError parse_manifest_config_schema_option(const json& option, config::Config* config,
                                                 std::string& error_param) {
    if (!option.is_object()) {
        return fail(error_param, "id", ModOpenError::MissingConfigSchemaField);
    }
    ConfigOption built;
    ModOpenError result = read_string(option, "id", true, built.id, error_param);
    if (result == ModOpenError::Good) {
        result = read_string(option, "name", true, built.name, error_param);
    }
    if (result == ModOpenError::Good) {
        result = read_string(option, "description", false, built.description, error_param);
    }
    std::string type_text;
    if (result == ModOpenError::Good) {
        result = read_string(option, "type", true, type_text, error_param);
    }
    if (result != ModOpenError::Good) {
        return result;
    }
    std::optional<ConfigOptionType> type = option_type_from_text(type_text);
    if (!type) {
        return fail(error_param, "type", ModOpenError::IncorrectConfigSchemaType);
    }
    built.type = *type;
    if (result = read_kind(option, built, error_param); result != ModOpenError::Good) {
        return result;
    }
    if (config != nullptr) {
        config->add_option(built);
    }
    return ModOpenError::Good;
}

ModOpenError parse_config_option_dependencies(const json& option, config::Config& config) {
    // Only called for options that were validated and added, whose "id" is therefore a known string.
    auto id = option.find("id");
    if (id == option.end() || !id->is_string() || !config.has_option(id->get<std::string>())) {
        return ModOpenError::InvalidDisableOptionDependency;
    }
    const auto& option_id = id->get_ref<const std::string&>();
    if (!read_rule(option, "disabled_from", option_id, config, RuleTable::Disable)) {
        return ModOpenError::InvalidDisableOptionDependency;
    }
    if (!read_rule(option, "hidden_from", option_id, config, RuleTable::Hidden)) {
        return ModOpenError::InvalidHiddenOptionDependency;
    }
    return ModOpenError::Good;
}

std::vector<ConfigValueVariant> parse_config_option_dependency_matches(const json& matches,
                                                                       const ConfigOption& source) {
    std::vector<ConfigValueVariant> values;
    if (source.type == ConfigOptionType::Bool) {
        if (matches.is_boolean()) {
            values.emplace_back(matches.get<bool>());
        }
        return values;
    }
    if (source.type != ConfigOptionType::Enum || !matches.is_array()) {
        return values;
    }
    for (const json& text : matches) {
        if (!text.is_string()) {
            return {};
        }
    }
    const auto& kind = std::get<config::ConfigOptionEnum>(source.variant);
    for (const json& text : matches) {
        auto entry = kind.find_option_from_string(text.get<std::string>());
        if (entry == kind.options.end()) {
            break;
        }
        values.emplace_back(entry->value);
    }
    return values;
}

ModOpenError parse_config_schema(const json& schema, config::Config* config, std::string& error_param) {
    auto options = schema.find("options");
    if (options == schema.end()) {
        return fail(error_param, "options", ModOpenError::MissingConfigSchemaField);
    }
    if (!options->is_array()) {
        return fail(error_param, "options", ModOpenError::IncorrectManifestFieldType);
    }
    for (const json& option : *options) {
        if (auto result = parse_manifest_config_schema_option(option, config, error_param);
            result != ModOpenError::Good) {
            return result;
        }
    }
    if (config == nullptr) {
        return ModOpenError::Good;
    }
    // Rules are read once every option exists, so a rule may name an option declared after it.
    for (const json& option : *options) {
        ModOpenError result = parse_config_option_dependencies(option, *config);
        if (result == ModOpenError::InvalidDisableOptionDependency) {
            return fail(error_param, "disabled_from", result);
        }
        if (result == ModOpenError::InvalidHiddenOptionDependency) {
            return fail(error_param, "hidden_from", result);
        }
    }
    return ModOpenError::Good;
}

} // namespace recomp::mods
