#pragma once

// Opened mods made without files, as the open path would add them, for the registry's tests.

#include "recomp/mods/mod_registry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mods_test {

struct ModSpec {
    std::string id;
    std::vector<size_t> games;
    recomp::Version version{1, 0, 0, {}};
    bool gamemode = false;
    std::filesystem::path root;
    std::vector<recomp::mods::ModContentTypeId> content;
    std::vector<std::string> required; // dependency texts, "<id>" or "<id>:<version>"
    std::vector<std::string> optional;
    bool enabled_by_default = true;
    std::string display_name; // empty: "Name of <id>"
    recomp::Version minimum_recomp_version{-1, -1, -1, {}};
};

// Adds an opened mod with `config` (a fresh one when null); returns its index.
inline size_t add_mod(recomp::mods::ModRegistry& registry, const ModSpec& spec,
                      std::shared_ptr<recomp::config::Config> config = nullptr) {
    recomp::mods::ModManifest manifest;
    manifest.mod_id = spec.id;
    manifest.display_name = spec.display_name.empty() ? "Name of " + spec.id : spec.display_name;
    manifest.minimum_recomp_version = spec.minimum_recomp_version;
    manifest.description = "About " + spec.id;
    manifest.short_description = "Short " + spec.id;
    manifest.authors = {"Ann", "Bo"};
    manifest.version = spec.version;
    manifest.custom_gamemode = spec.gamemode;
    manifest.enabled_by_default = spec.enabled_by_default;
    manifest.mod_root_path = spec.root;
    for (const auto& [texts, optional] : {std::pair{spec.required, false}, std::pair{spec.optional, true}}) {
        for (const std::string& text : texts) {
            recomp::mods::Dependency dependency;
            EXPECT_TRUE(recomp::mods::parse_dependency(text, dependency)) << text;
            dependency.optional = optional;
            manifest.dependencies_by_id.try_emplace(dependency.mod_id, manifest.dependencies.size());
            manifest.dependencies.push_back(dependency);
        }
    }
    if (!config) {
        config = std::make_shared<recomp::config::Config>();
        config->set_id(spec.id);
        config->set_mod_version(spec.version.to_string());
    }
    size_t index = registry.num_opened_mods();
    auto games = spec.games;
    auto content = spec.content;
    registry.add_opened_mod(std::move(manifest), std::move(config), std::move(games), std::move(content),
                            {'T', static_cast<char>('0' + index)});
    return index;
}

} // namespace mods_test
