#include "manifest_fixtures.hpp"

#include "recomp/mods/manifest.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using mods_test::edited;
using mods_test::parse;
using mods_test::unset_param;
using nlohmann::json;
using recomp::Version;
using recomp::mods::Dependency;
using recomp::mods::ModManifest;
using recomp::mods::ModOpenError;

struct ManifestCase {
    std::string name;
    std::string text;
    ModOpenError code;
    std::string param;                                    // unset_param: the reader leaves it alone
    std::function<void(const ModManifest&)> check = {}; // fields of an accepted manifest
};

void expect_dependency(const Dependency& dependency, const std::string& id, const Version& version, bool optional) {
    EXPECT_EQ(dependency.mod_id, id);
    EXPECT_EQ(dependency.version, version);
    EXPECT_EQ(dependency.optional, optional);
}

std::vector<ManifestCase> manifest_cases() {
    using E = ModOpenError;
    const std::string good = unset_param;
    return {
        {"empty file", "", E::FailedToParseManifest, good},
        {"line comment", "// made by hand\n" + edited([](json&) {}), E::FailedToParseManifest, good},
        {"block comment", edited([](json&) {}) + "/* end */", E::FailedToParseManifest, good},
        {"top-level array", "[]", E::InvalidManifestSchema, good},
        {"top-level string", "\"mod\"", E::InvalidManifestSchema, good},
        {"no game_id comes before every other key", "{\"id\": 5, \"version\": \"x\"}", E::MissingManifestField,
         "game_id"},
        {"game_id without id", edited([](json& m) { m.erase("id"); }), E::MissingManifestField, "id"},
        {"game_id as an array", edited([](json& m) { m["game_id"] = json::array({"mm"}); }),
         E::IncorrectManifestFieldType, "game_id"},
        {"game_id as null", edited([](json& m) { m["game_id"] = nullptr; }), E::IncorrectManifestFieldType,
         "game_id"},
        {"display_name missing", edited([](json& m) { m.erase("display_name"); }), E::MissingManifestField,
         "display_name"},
        {"description of another type is checked before the version",
         edited([](json& m) {
             m["description"] = 3;
             m["version"] = "bad";
         }),
         E::IncorrectManifestFieldType, "description"},
        {"accepted base with its fields", edited([](json& m) {
             m["description"] = "Long text";
             m["short_description"] = "Short";
             m["unknown_key"] = json::array({1, 2});
         }),
         E::Good, good,
         [](const ModManifest& m) {
             EXPECT_EQ(m.mod_game_ids, std::vector<std::string>{"mm"});
             EXPECT_EQ(m.mod_id, "test_mod");
             EXPECT_EQ(m.display_name, "Test Mod");
             EXPECT_EQ(m.description, "Long text");
             EXPECT_EQ(m.short_description, "Short");
             EXPECT_EQ(m.authors, std::vector<std::string>{"Ann"});
             EXPECT_EQ(m.version, (Version{1, 2, 3, ""}));
             EXPECT_EQ(m.minimum_recomp_version, (Version{0, 3, 0, ""}));
             EXPECT_TRUE(m.dependencies.empty());
             EXPECT_TRUE(m.dependencies_by_id.empty());
             EXPECT_TRUE(m.native_libraries.empty());
             EXPECT_TRUE(m.mod_root_path.empty());
             EXPECT_EQ(m.file_handle, nullptr);
         }},
        {"optional texts absent are empty, flags take their defaults", edited([](json&) {}), E::Good, good,
         [](const ModManifest& m) {
             EXPECT_EQ(m.description, "");
             EXPECT_EQ(m.short_description, "");
             EXPECT_TRUE(m.enabled_by_default);
             EXPECT_FALSE(m.custom_gamemode);
         }},
        {"flags given", edited([](json& m) {
             m["enabled_by_default"] = false;
             m["custom_gamemode"] = true;
         }),
         E::Good, good,
         [](const ModManifest& m) {
             EXPECT_FALSE(m.enabled_by_default);
             EXPECT_TRUE(m.custom_gamemode);
         }},
        {"enabled_by_default as the number 1", edited([](json& m) { m["enabled_by_default"] = 1; }),
         E::IncorrectManifestFieldType, "enabled_by_default"},
        {"custom_gamemode as a string", edited([](json& m) { m["custom_gamemode"] = "true"; }),
         E::IncorrectManifestFieldType, "custom_gamemode"},
        {"version with two numbers", edited([](json& m) { m["version"] = "1.0"; }), E::InvalidVersionString,
         "1.0"},
        {"version with a suffix", edited([](json& m) { m["version"] = "1.0.0-beta"; }), E::Good, good,
         [](const ModManifest& m) { EXPECT_EQ(m.version, (Version{1, 0, 0, "-beta"})); }},
        {"version number above 16 bits", edited([](json& m) { m["version"] = "70000.0.0"; }),
         E::InvalidVersionString, "70000.0.0"},
        {"version as a number", edited([](json& m) { m["version"] = 1; }), E::IncorrectManifestFieldType,
         "version"},
        {"version missing", edited([](json& m) { m.erase("version"); }), E::MissingManifestField, "version"},
        {"bad version is reported before bad authors", edited([](json& m) {
             m["version"] = "v1";
             m["authors"] = 7;
         }),
         E::InvalidVersionString, "v1"},
        {"authors empty", edited([](json& m) { m["authors"] = json::array(); }), E::Good, good,
         [](const ModManifest& m) { EXPECT_TRUE(m.authors.empty()); }},
        {"authors holding a number", edited([](json& m) { m["authors"] = json::array({1}); }),
         E::IncorrectManifestFieldType, "authors"},
        {"authors as one string", edited([](json& m) { m["authors"] = "Ann"; }), E::IncorrectManifestFieldType,
         "authors"},
        {"authors missing", edited([](json& m) { m.erase("authors"); }), E::MissingManifestField, "authors"},
        {"minimum version bad", edited([](json& m) { m["minimum_recomp_version"] = "1.2.3.4"; }),
         E::InvalidMinimumRecompVersionString, "1.2.3.4"},
        {"minimum version with a plus suffix", edited([](json& m) { m["minimum_recomp_version"] = "2.0.1+b7"; }),
         E::Good, good,
         [](const ModManifest& m) { EXPECT_EQ(m.minimum_recomp_version, (Version{2, 0, 1, "+b7"})); }},
        {"dependency ids alone, versions and wildcards",
         edited([](json& m) { m["dependencies"] = json::array({"other", "lib_b:1.2.3-rc1", ".", "*"}); }), E::Good,
         good,
         [](const ModManifest& m) {
             ASSERT_EQ(m.dependencies.size(), 4u);
             expect_dependency(m.dependencies[0], "other", Version{0, 0, 0, ""}, false);
             expect_dependency(m.dependencies[1], "lib_b", Version{1, 2, 3, "-rc1"}, false);
             expect_dependency(m.dependencies[2], ".", Version{0, 0, 0, ""}, false);
             expect_dependency(m.dependencies[3], "*", Version{0, 0, 0, ""}, false);
             EXPECT_EQ(m.dependencies_by_id.at("lib_b"), 1u);
         }},
        {"dependency with nothing after the colon", edited([](json& m) { m["dependencies"] = json::array({"a:"}); }),
         E::InvalidDependencyString, "a:"},
        {"dependency id with a leading digit",
         edited([](json& m) { m["dependencies"] = json::array({"ok", "1mod:1.0.0"}); }), E::InvalidDependencyString,
         "1mod:1.0.0"},
        {"dependency empty", edited([](json& m) { m["dependencies"] = json::array({""}); }),
         E::InvalidDependencyString, ""},
        {"dependency with a bad version", edited([](json& m) { m["dependencies"] = json::array({"a:1.0"}); }),
         E::InvalidDependencyString, "a:1.0"},
        {"dependencies not an array", edited([](json& m) { m["dependencies"] = "a"; }), E::IncorrectManifestFieldType,
         "dependencies"},
        {"optional dependency holding a number",
         edited([](json& m) { m["optional_dependencies"] = json::array({"a", 2}); }), E::IncorrectManifestFieldType,
         "optional_dependencies"},
        {"one id in both lists",
         edited([](json& m) {
             m["dependencies"] = json::array({"shared:1.0.0"});
             m["optional_dependencies"] = json::array({"extra", "shared:2.0.0"});
         }),
         E::Good, good,
         [](const ModManifest& m) {
             ASSERT_EQ(m.dependencies.size(), 3u);
             expect_dependency(m.dependencies[0], "shared", Version{1, 0, 0, ""}, false);
             expect_dependency(m.dependencies[1], "extra", Version{0, 0, 0, ""}, true);
             expect_dependency(m.dependencies[2], "shared", Version{2, 0, 0, ""}, true);
             EXPECT_EQ(m.dependencies_by_id.size(), 2u);
             EXPECT_EQ(m.dependencies_by_id.at("shared"), 0u);
             EXPECT_EQ(m.dependencies_by_id.at("extra"), 1u);
         }},
        {"native libraries in byte order, one without exports",
         edited([](json& m) {
             m["native_libraries"] = json{{"b", json::array({"f1", "f2"})}, {"a", json::array()}, {"B", json::array({"g"})}};
         }),
         E::Good, good,
         [](const ModManifest& m) {
             ASSERT_EQ(m.native_libraries.size(), 3u);
             EXPECT_EQ(m.native_libraries[0].name, "B");
             EXPECT_EQ(m.native_libraries[0].exports, std::vector<std::string>{"g"});
             EXPECT_EQ(m.native_libraries[1].name, "a");
             EXPECT_TRUE(m.native_libraries[1].exports.empty());
             EXPECT_EQ(m.native_libraries[2].name, "b");
             EXPECT_EQ(m.native_libraries[2].exports, (std::vector<std::string>{"f1", "f2"}));
         }},
        {"native libraries as an array", edited([](json& m) { m["native_libraries"] = json::array({"a"}); }),
         E::IncorrectManifestFieldType, "native_libraries"},
        {"native library exports holding a number",
         edited([](json& m) { m["native_libraries"] = json{{"a", json::array({"f", 1})}}; }),
         E::IncorrectManifestFieldType, "native_libraries"},
        {"native library exports as one string", edited([](json& m) { m["native_libraries"] = json{{"a", "f"}}; }),
         E::IncorrectManifestFieldType, "native_libraries"},
        {"config_schema as an array", edited([](json& m) { m["config_schema"] = json::array(); }),
         E::IncorrectManifestFieldType, "config_schema"},
        {"id of another type", edited([](json& m) { m["id"] = 12; }), E::IncorrectManifestFieldType, "id"},
    };
}

TEST(Manifest, TableOfTexts) {
    for (const ManifestCase& c : manifest_cases()) {
        SCOPED_TRACE(c.name);
        recomp::config::Config config;
        auto parsed = parse(c.text, &config);
        EXPECT_EQ(parsed.code, c.code);
        EXPECT_EQ(parsed.error_param, c.param);
        if (c.code == ModOpenError::Good && c.check) {
            c.check(parsed.manifest);
        }
        // Reading without a configuration gives the same verdict.
        auto without_config = parse(c.text, nullptr);
        EXPECT_EQ(without_config.code, c.code);
        EXPECT_EQ(without_config.error_param, c.param);
    }
}

// The id becomes "mod_config/<id>.json" and a save folder, so it must be one harmless path component.
TEST(Manifest, IdMustBeOneSafePathComponent) {
    struct IdCase {
        std::string id;
        bool accepted;
    };
    const std::vector<IdCase> cases = {
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"x/..", false},
        {"/abs", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"del\x7F", false},
        {"c1\xC2\x85", false},
        // Ids that the dependency rule would refuse are still valid manifest ids.
        {"1mod", true},
        {"...", true},
        {"..x", true},
        {"x..y", true},
        {"mod.name-v2", true},
        {"with space", true},
        {"caf\xC3\xA9", true},
        {"\xC2\xA0nbsp", true},
        {"*", true},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(json(c.id).dump());
        std::string text = edited([&c](json& m) {
            m["id"] = c.id;
            // Anything after "id" that is wrong shows that the id check comes first.
            m["display_name"] = 5;
        });
        auto parsed = parse(text, nullptr);
        if (c.accepted) {
            EXPECT_EQ(parsed.code, ModOpenError::IncorrectManifestFieldType);
            EXPECT_EQ(parsed.error_param, "display_name");
            EXPECT_EQ(parsed.manifest.mod_id, c.id);
        } else {
            EXPECT_EQ(parsed.code, ModOpenError::InvalidManifestSchema);
            EXPECT_EQ(parsed.error_param, "id");
        }
        EXPECT_EQ(recomp::mods::is_safe_mod_id(c.id), c.accepted);
    }
}

TEST(Manifest, GameIdIsAppendedToTheCallersList) {
    ModManifest manifest;
    manifest.mod_game_ids.push_back("earlier");
    std::string text = edited([](json&) {});
    std::vector<char> bytes(text.begin(), text.end());
    std::string error_param;
    EXPECT_EQ(recomp::mods::parse_manifest(manifest, bytes, error_param, nullptr), ModOpenError::Good);
    EXPECT_EQ(manifest.mod_game_ids, (std::vector<std::string>{"earlier", "mm"}));
}

class CountingHandle : public recomp::mods::ModFileHandle {
public:
    explicit CountingHandle(int& destroyed) : destroyed_(destroyed) {}
    ~CountingHandle() override { ++destroyed_; }
    std::vector<char> read_file(const std::string& filepath, bool& exists) const override {
        exists = filepath == "mod.json";
        return exists ? std::vector<char>{'{', '}'} : std::vector<char>{};
    }
    bool file_exists(const std::string& filepath) const override { return filepath == "mod.json"; }

private:
    int& destroyed_;
};

TEST(Manifest, FreshManifestAndOwnershipOfTheFileHandle) {
    static_assert(!std::is_copy_constructible_v<ModManifest>);
    static_assert(!std::is_copy_assignable_v<ModManifest>);
    static_assert(std::is_nothrow_move_constructible_v<ModManifest>);

    ModManifest fresh;
    EXPECT_EQ(fresh.version, (Version{-1, -1, -1, ""}));
    EXPECT_EQ(fresh.minimum_recomp_version, (Version{-1, -1, -1, ""}));
    EXPECT_FALSE(fresh.enabled_by_default);
    EXPECT_FALSE(fresh.custom_gamemode);
    EXPECT_TRUE(fresh.mod_id.empty());
    EXPECT_EQ(fresh.file_handle, nullptr);

    int destroyed = 0;
    {
        ModManifest first;
        first.file_handle = std::make_unique<CountingHandle>(destroyed);
        ModManifest second = std::move(first);
        EXPECT_EQ(first.file_handle, nullptr);
        ASSERT_NE(second.file_handle, nullptr);
        bool exists = false;
        EXPECT_EQ(second.file_handle->read_file("mod.json", exists).size(), 2u);
        EXPECT_TRUE(exists);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1) << "the manifest destroys the handle it owns exactly once";
}

TEST(ManifestKeyReaders, TryGetStringsAndBooleans) {
    json object = {{"text", "value"}, {"flag", true}, {"null", nullptr}, {"number", 3}};
    std::string error_param;
    std::string text = "before";
    EXPECT_EQ(recomp::mods::try_get(text, object, "text", true, error_param), ModOpenError::Good);
    EXPECT_EQ(text, "value");
    EXPECT_EQ(recomp::mods::try_get(text, object, "absent", false, error_param, "fallback"), ModOpenError::Good);
    EXPECT_EQ(text, "fallback");
    EXPECT_EQ(error_param, "");
    EXPECT_EQ(recomp::mods::try_get(text, object, "absent", true, error_param), ModOpenError::MissingManifestField);
    EXPECT_EQ(error_param, "absent");
    EXPECT_EQ(recomp::mods::try_get(text, object, "null", false, error_param),
              ModOpenError::IncorrectManifestFieldType);
    EXPECT_EQ(error_param, "null");
    EXPECT_EQ(recomp::mods::try_get(text, object, "flag", false, error_param),
              ModOpenError::IncorrectManifestFieldType);
    EXPECT_EQ(text, "fallback") << "a refused value leaves the target alone";

    bool flag = false;
    EXPECT_EQ(recomp::mods::try_get(flag, object, "flag", true, error_param), ModOpenError::Good);
    EXPECT_TRUE(flag);
    EXPECT_EQ(recomp::mods::try_get(flag, object, "absent", false, error_param, false), ModOpenError::Good);
    EXPECT_FALSE(flag);
    EXPECT_EQ(recomp::mods::try_get(flag, object, "number", false, error_param),
              ModOpenError::IncorrectManifestFieldType);
    EXPECT_EQ(error_param, "number");
}

TEST(ManifestKeyReaders, VectorsAndVersions) {
    json object = {{"list", json::array({"a", "b"})}, {"mixed", json::array({"a", 1})}, {"scalar", "a"},
                   {"v", "3.2.1-x"}, {"bad_v", "3.2"}};
    std::string error_param;
    std::vector<std::string> list = {"old"};
    EXPECT_EQ(recomp::mods::try_get_vec(list, object, "absent", false, error_param), ModOpenError::Good);
    EXPECT_EQ(list, std::vector<std::string>{"old"}) << "an absent optional list stays untouched";
    EXPECT_EQ(recomp::mods::try_get_vec(list, object, "absent", true, error_param),
              ModOpenError::MissingManifestField);
    EXPECT_EQ(error_param, "absent");
    EXPECT_EQ(recomp::mods::try_get_vec(list, object, "list", true, error_param), ModOpenError::Good);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(recomp::mods::try_get_vec(list, object, "mixed", true, error_param),
              ModOpenError::IncorrectManifestFieldType);
    EXPECT_EQ(error_param, "mixed");

    std::vector<std::string> target = {"keep"};
    EXPECT_FALSE(recomp::mods::get_to_vec(object["scalar"], target));
    EXPECT_EQ(target, std::vector<std::string>{"keep"}) << "no array: the list is untouched";
    EXPECT_FALSE(recomp::mods::get_to_vec(object["mixed"], target));
    EXPECT_TRUE(target.empty()) << "a non-string element empties the list";
    EXPECT_TRUE(recomp::mods::get_to_vec(json::array(), target));

    Version version;
    EXPECT_EQ(recomp::mods::try_get_version(version, object, "v", error_param, ModOpenError::InvalidVersionString),
              ModOpenError::Good);
    EXPECT_EQ(version, (Version{3, 2, 1, "-x"}));
    EXPECT_EQ(recomp::mods::try_get_version(version, object, "bad_v", error_param,
                                            ModOpenError::InvalidMinimumRecompVersionString),
              ModOpenError::InvalidMinimumRecompVersionString);
    EXPECT_EQ(error_param, "3.2");
    EXPECT_EQ(recomp::mods::try_get_version(version, object, "list", error_param, ModOpenError::InvalidVersionString),
              ModOpenError::IncorrectManifestFieldType);
    EXPECT_EQ(error_param, "list");
    EXPECT_EQ(recomp::mods::try_get_version(version, object, "none", error_param, ModOpenError::InvalidVersionString),
              ModOpenError::MissingManifestField);
    EXPECT_EQ(version, (Version{3, 2, 1, "-x"}));
}

TEST(ManifestKeyReaders, ParseDependencyLeavesTheTargetAloneOnFailure) {
    Dependency out{"previous", Version{9, 9, 9, "-p"}, true};
    for (std::string bad : {"", ":1.0.0", "a:", "a:1.0", "a:x.y.z", "a-b", "1a", "a:1.0.0:2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(recomp::mods::parse_dependency(bad, out));
        expect_dependency(out, "previous", Version{9, 9, 9, "-p"}, true);
    }
    ASSERT_TRUE(recomp::mods::parse_dependency("_x9:0.1.65535+meta", out));
    expect_dependency(out, "_x9", Version{0, 1, 65535, "+meta"}, false);
    ASSERT_TRUE(recomp::mods::parse_dependency("solo", out));
    expect_dependency(out, "solo", Version{0, 0, 0, ""}, false);
}

} // namespace
