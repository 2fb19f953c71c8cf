#pragma once

// The "config_schema" section of "mod.json": the options a mod offers and the rules that disable or
// hide an option while another option holds given values.

#include "recomp/config.hpp"
#include "recomp/mod_context.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace recomp::mods {

// Reads the whole section (the value of "config_schema"). Every option is validated first; only with
// a `config` are the options added to it and, once all exist, their rules read, so a rule may name
// an option declared after it.
ModOpenError parse_config_schema(const nlohmann::json& schema, config::Config* config, std::string& error_param);

// Validates one option object and, with a `config`, appends it. The option is built so that its kind
// data always matches its type, so Config::add_option cannot refuse it.
ModOpenError parse_manifest_config_schema_option(const nlohmann::json& option, config::Config* config,
                                                 std::string& error_param);

// Records the option's "disabled_from" and "hidden_from" rules in `config`; gives
// InvalidDisableOptionDependency or InvalidHiddenOptionDependency for the first broken one.
ModOpenError parse_config_option_dependencies(const nlohmann::json& option, config::Config& config);

// The source values that trigger a rule: the entries an Enum source's strings name (up to the first
// string that names none), or a Bool source's single boolean. Empty for anything else.
std::vector<config::ConfigValueVariant> parse_config_option_dependency_matches(const nlohmann::json& matches,
                                                                            const config::ConfigOption& source);

} // namespace recomp::mods
