#include "manifest_fixtures.hpp"
#include "opened_mods.hpp"
#include "registry_access.hpp"

#include "recomp/game.hpp"
#include "recomp/mods/mod_registry.hpp"

#include <MipsXlat/context.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using recomp::Version;
using recomp::config::Config;
using recomp::config::ConfigValueVariant;
using recomp::mods::DependencyState;
using recomp::mods::DeprecationStatus;
using recomp::mods::ModContentType;
using recomp::mods::ModContentTypeId;
using recomp::mods::ModManifest;
using recomp::mods::ModRegistry;
using recomp::mods::no_index;
using Access = recomp::mods::ModRegistryTestAccess;

using mods_test::add_mod;

TEST(ModRegistryTables, FreshContextHasTheTwoContentTypesAndThePackageExtension) {
    ModRegistry registry;
    const auto& types = Access::content_types(registry);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].content_filename, "mod_syms.bin");
    EXPECT_EQ(types[0].on_enabled, &ModRegistry::on_code_mod_enabled);
    EXPECT_EQ(types[0].on_disabled, nullptr);
    EXPECT_FALSE(types[0].allow_runtime_toggle);
    EXPECT_EQ(types[1].content_filename, "patch.bps");
    EXPECT_EQ(types[1].on_enabled, nullptr);
    EXPECT_FALSE(registry.is_content_runtime_toggleable(ModContentTypeId{1}));
    const auto& containers = Access::container_types(registry);
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_TRUE(containers.at(".nrm").supported_content_types.empty());
    EXPECT_TRUE(containers.at(".nrm").requires_manifest);
    EXPECT_EQ(registry.num_opened_mods(), 0u);
    EXPECT_TRUE(registry.get_all_mod_details("").empty());
    EXPECT_EQ(registry.game_mode_count("", true), 0u);
    EXPECT_EQ(registry.get_latest_game_mode_id(), "");
}

TEST(ModRegistryTables, ContainerAndContentTypeRegistration) {
    ModRegistry registry;
    struct Case {
        std::string extension;
        std::vector<ModContentTypeId> types;
        bool registered;
    };
    const std::vector<Case> cases = {
        {"nrm", {}, false},                       // already there
        {".pak", {}, false},                      // leading dot
        {"tar.gz", {}, false},                    // dot inside
        {"pak", {ModContentTypeId{2}}, false},    // unknown content type
        {"zip", {ModContentTypeId{0}}, true},
        {"zip", {}, false},                       // now taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(registry.register_container_type(c.extension, c.types, false), c.registered);
    }
    const auto& containers = Access::container_types(registry);
    EXPECT_EQ(containers.size(), 2u);
    ASSERT_TRUE(containers.contains(".zip"));
    EXPECT_EQ(containers.at(".zip").supported_content_types, std::vector<ModContentTypeId>{ModContentTypeId{0}});
    EXPECT_FALSE(containers.at(".zip").requires_manifest);

    ModContentType extra{"extra.bin", true};
    EXPECT_EQ(registry.register_content_type(extra), ModContentTypeId{2});
    EXPECT_EQ(registry.register_content_type(extra), ModContentTypeId{3});
    EXPECT_TRUE(registry.is_content_runtime_toggleable(ModContentTypeId{3}));
    EXPECT_TRUE(registry.register_container_type("pak", {ModContentTypeId{3}}, true));
}

TEST(ModRegistryTables, GamesDeprecationsAndTheirSurvivalOfCloseMods) {
    ModRegistry registry;
    registry.register_game("A");
    registry.register_game("B");
    registry.register_game("A");
    EXPECT_EQ(Access::game_ids(registry), (std::unordered_map<std::string, size_t>{{"A", 0}, {"B", 1}}));

    registry.register_deprecated_mod("old", DeprecationStatus::Integrated, Version{1, 0, 0, "-x"});
    registry.register_deprecated_mod("old", DeprecationStatus::VersionHasIssues, Version{1, 2, 3, {}});
    EXPECT_EQ(registry.get_mod_deprecation_status("old"), DeprecationStatus::VersionHasIssues);
    EXPECT_EQ(registry.get_mod_deprecation_version("old"), (Version{1, 2, 3, {}}));

    add_mod(registry, {"kept", {1}});
    Access::enable(registry, "kept");
    Access::auto_enable(registry, "other");
    registry.close_mods();
    EXPECT_EQ(registry.num_opened_mods(), 0u);
    EXPECT_FALSE(registry.is_mod_enabled("kept"));
    EXPECT_FALSE(registry.is_mod_auto_enabled("other"));
    EXPECT_FALSE(registry.get_details_for_mod("kept").has_value());
    EXPECT_EQ(Access::game_ids(registry).size(), 2u);
    EXPECT_EQ(registry.get_mod_deprecation_status("old"), DeprecationStatus::VersionHasIssues);
    EXPECT_TRUE(registry.is_mod_deprecated("old", Version{1, 0, 0, {}}));
    // A mod added after closing gets index 0 again.
    EXPECT_EQ(add_mod(registry, {"again"}), 0u);
}

TEST(ModRegistryTables, LoadOrderLookup) {
    ModRegistry registry;
    for (const char* id : {"m0", "m1", "m2"}) {
        add_mod(registry, {id});
    }
    EXPECT_EQ(Access::order(registry), (std::vector<size_t>{0, 1, 2}));
    EXPECT_TRUE(Access::order_lookup(registry).empty()) << "adding leaves the lookup to the next rebuild";
    EXPECT_EQ(registry.get_mod_order_index("m1"), no_index);
    registry.rebuild_mod_order_lookup();
    EXPECT_EQ(Access::order_lookup(registry), (std::vector<size_t>{0, 1, 2}));

    Access::set_order(registry, {2, 0});
    registry.rebuild_mod_order_lookup();
    EXPECT_EQ(Access::order_lookup(registry), (std::vector<size_t>{1, no_index, 0}));
    EXPECT_EQ(registry.get_mod_order_index(size_t{0}), 1u);
    EXPECT_EQ(registry.get_mod_order_index("m2"), 0u);
    EXPECT_EQ(registry.get_mod_order_index("m1"), no_index);
    EXPECT_EQ(registry.get_mod_order_index("absent"), no_index);
}

TEST(ModRegistryTables, FileNamesAndRuntimeToggling) {
    ModRegistry registry;
    add_mod(registry, {"packaged", {}, {1, 0, 0, {}}, false, "/mods/packaged.nrm", {ModContentTypeId{0}}});
    add_mod(registry, {"folder", {}, {1, 0, 0, {}}, false, "/mods/folder/", {ModContentTypeId{1}}});
    add_mod(registry, {"plain", {}, {1, 0, 0, {}}, false, "/mods/plain"});
    add_mod(registry, {"builtin"});

    EXPECT_EQ(registry.get_mod_id_from_filename("packaged.nrm"), "packaged");
    EXPECT_EQ(registry.get_mod_id_from_filename("/mods/packaged.nrm"), "") << "a whole path is no file name";
    EXPECT_EQ(registry.get_mod_id_from_filename(""), "folder") << "a path ending in a separator files under \"\"";
    EXPECT_EQ(registry.get_mod_filename("packaged"), std::filesystem::path("/mods/packaged.nrm"));
    EXPECT_EQ(registry.get_mod_filename("absent"), std::filesystem::path());
    EXPECT_EQ(registry.get_mod_path(2), std::filesystem::path("/mods/plain"));
    EXPECT_EQ(registry.get_mod_path(3), std::filesystem::path());

    EXPECT_FALSE(registry.get_details_for_mod("packaged")->runtime_toggleable) << "carries code";
    EXPECT_FALSE(registry.get_details_for_mod("folder")->runtime_toggleable) << "carries a ROM patch";
    EXPECT_TRUE(registry.get_details_for_mod("plain")->runtime_toggleable);

    // A content type that allows toggling keeps the mod toggleable.
    ModContentTypeId toggleable = registry.register_content_type(ModContentType{"assets.bin", true});
    add_mod(registry, {"assets", {}, {1, 0, 0, {}}, false, "/mods/assets", {toggleable}});
    EXPECT_TRUE(registry.get_details_for_mod("assets")->runtime_toggleable);
}

TEST(ModQueries, DetailsInLoadOrderAndByGame) {
    ModRegistry registry;
    registry.register_game("first");
    registry.register_game("second");
    add_mod(registry, {"a", {0}});
    add_mod(registry, {"b", {1}, {2, 5, 1, "-rc"}});
    add_mod(registry, {"c", {0, 1}});
    Access::set_order(registry, {2, 0, 1});

    auto ids = [](const std::vector<recomp::mods::ModDetails>& details) {
        std::vector<std::string> result;
        for (const auto& detail : details) {
            result.push_back(detail.mod_id);
        }
        return result;
    };
    EXPECT_EQ(ids(registry.get_all_mod_details("")), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(ids(registry.get_all_mod_details("first")), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(ids(registry.get_all_mod_details("second")), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(registry.get_all_mod_details("unregistered").empty());

    Access::set_order(registry, {1});
    EXPECT_EQ(ids(registry.get_all_mod_details("")), std::vector<std::string>{"b"}) << "outside the order: never listed";

    auto b = registry.get_details_for_mod("b");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->display_name, "Name of b");
    EXPECT_EQ(b->description, "About b");
    EXPECT_EQ(b->short_description, "Short b");
    EXPECT_EQ(b->version, (Version{2, 5, 1, "-rc"}));
    EXPECT_EQ(b->authors, (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_TRUE(b->enabled_by_default);
    EXPECT_FALSE(b->custom_gamemode);
    EXPECT_EQ(registry.get_mod_id(1), "b");
    EXPECT_EQ(registry.get_mod_display_name(1), "Name of b");
    EXPECT_EQ(registry.get_mod_version(1), (Version{2, 5, 1, "-rc"}));
}

TEST(ModQueries, GameModeCountWithAndWithoutDisabledMods) {
    ModRegistry registry;
    registry.register_game("g");
    registry.register_game("h");
    add_mod(registry, {"disabled_mode", {0}, {1, 0, 0, {}}, true});
    add_mod(registry, {"enabled_mode", {0}, {1, 0, 0, {}}, true});
    add_mod(registry, {"auto_mode", {0}, {1, 0, 0, {}}, true});
    add_mod(registry, {"no_mode", {0}});
    add_mod(registry, {"other_game_mode", {1}, {1, 0, 0, {}}, true});
    Access::enable(registry, "enabled_mode");
    Access::enable(registry, "no_mode");
    Access::auto_enable(registry, "auto_mode");

    EXPECT_EQ(registry.game_mode_count("g", false), 2u);
    EXPECT_EQ(registry.game_mode_count("g", true), 3u);
    EXPECT_EQ(registry.game_mode_count("", true), 4u);
    EXPECT_EQ(registry.game_mode_count("", false), 2u);
    EXPECT_EQ(registry.game_mode_count("h", true), 1u);
    EXPECT_EQ(registry.game_mode_count("nowhere", true), 0u);
}

TEST(ModQueries, AbsentIdsGiveEmptyAnswers) {
    ModRegistry registry;
    add_mod(registry, {"present"});
    EXPECT_FALSE(registry.get_details_for_mod("absent").has_value());
    EXPECT_EQ(registry.get_mod_order_index("absent"), no_index);
    EXPECT_TRUE(registry.get_mod_config_schema("absent").options.empty());
    EXPECT_TRUE(registry.get_mod_thumbnail("absent").empty());
    EXPECT_EQ(registry.get_mod_config("absent"), nullptr);
    EXPECT_EQ(registry.get_mod_config_value("absent", "x"), ConfigValueVariant{});
    EXPECT_EQ(registry.get_mod_config_value(size_t{1}, "x"), ConfigValueVariant{}) << "index == num_opened_mods";
    EXPECT_EQ(registry.get_mod_id_from_filename("absent.nrm"), "");
    EXPECT_EQ(registry.get_mod_thumbnail("present"), (std::vector<char>{'T', '0'}));
    EXPECT_NE(registry.get_mod_config("present"), nullptr);
}

TEST(ModQueries, ConfigurationSchemaAndValuesOfAnOpenedMod) {
    ModRegistry registry;
    ModManifest manifest;
    auto config = std::make_shared<Config>();
    std::string text = mods_test::with_options(nlohmann::json::array(
        {nlohmann::json{{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}, {"default", 2.5}}}));
    std::vector<char> bytes(text.begin(), text.end());
    std::string error_param;
    ASSERT_EQ(recomp::mods::parse_manifest(manifest, bytes, error_param, config.get()),
              recomp::mods::ModOpenError::Good);
    registry.add_opened_mod(std::move(manifest), config, {}, {}, {});

    const auto& schema = registry.get_mod_config_schema("test_mod");
    ASSERT_EQ(schema.options.size(), 1u);
    EXPECT_EQ(schema.options[0].id, "speed");
    EXPECT_EQ(registry.get_mod_config("test_mod"), config) << "the registry shares the mod's Config";
    EXPECT_EQ(registry.get_mod_config_value(size_t{0}, "speed"), ConfigValueVariant{2.5}) << "the default";
    config->set_option_value("speed", 7.0);
    EXPECT_EQ(registry.get_mod_config_value("test_mod", "speed"), ConfigValueVariant{7.0});
    EXPECT_EQ(registry.get_mod_config_value("test_mod", "unknown"), ConfigValueVariant{});
}

TEST(ModQueries, Deprecation) {
    ModRegistry registry;
    registry.register_deprecated_mod("x", DeprecationStatus::VersionHasIssues, Version{1, 2, 3, {}});
    registry.register_deprecated_mod("all", DeprecationStatus::Integrated, Version{-1, -1, -1, {}});
    registry.register_deprecated_mod("never", DeprecationStatus::None, Version{-1, -1, -1, {}});
    registry.register_deprecated_mod("suffixed", DeprecationStatus::ModHasIssues, Version{-1, -1, -1, "-x"});
    struct Case {
        std::string id;
        Version version;
        bool deprecated;
    };
    const std::vector<Case> cases = {
        {"x", {1, 2, 3, {}}, true},      {"x", {1, 2, 3, "-beta"}, true}, {"x", {1, 2, 0, {}}, true},
        {"x", {1, 1, 9, {}}, true},      {"x", {0, 9, 0, {}}, true},      {"x", {1, 0, 0, {}}, true},
        {"x", {1, 2, 4, {}}, false},     {"x", {1, 3, 0, {}}, false},     {"x", {2, 0, 0, {}}, false},
        {"all", {0, 0, 0, {}}, true},    {"all", {65535, 1, 1, {}}, true}, {"never", {0, 0, 0, {}}, false},
        {"absent", {0, 0, 0, {}}, false},
        // Only -1.-1.-1 with no suffix means every version; with one it compares as numbers.
        {"suffixed", {0, 0, 0, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.version.to_string());
        EXPECT_EQ(registry.is_mod_deprecated(c.id, c.version), c.deprecated);
    }
    EXPECT_EQ(registry.get_mod_deprecation_status("x"), DeprecationStatus::VersionHasIssues);
    EXPECT_EQ(registry.get_mod_deprecation_status("absent"), DeprecationStatus::None);
    EXPECT_EQ(registry.get_mod_deprecation_version("absent"), (Version{-1, -1, -1, {}}));
}

TEST(ModQueries, DependencyStates) {
    ModRegistry registry;
    size_t asker = add_mod(registry, {"asker", {}, {1, 0, 0, {}}, false, {}, {}, {"lib:1.2.0", "absent_lib"}, {"opt"}});
    size_t lib = add_mod(registry, {"lib", {}, {1, 1, 9, {}}});
    size_t opt = add_mod(registry, {"opt", {}, {0, 0, 1, {}}});
    size_t undeclared = add_mod(registry, {"stranger"});
    Access::mark_loaded(registry, "lib", lib);
    Access::mark_loaded(registry, "opt", opt);
    Access::mark_loaded(registry, "stranger", undeclared);

    EXPECT_EQ(registry.is_dependency_met(asker, "stranger"), DependencyState::NotDeclared);
    EXPECT_EQ(registry.is_dependency_met(asker, "absent_lib"), DependencyState::NotLoaded);
    EXPECT_EQ(registry.is_dependency_met(asker, "lib"), DependencyState::WrongVersion) << "1.1.9 < 1.2.0";
    EXPECT_EQ(registry.is_dependency_met(asker, "opt"), DependencyState::Met) << "optional, any version";

    for (Version loaded : {Version{1, 2, 0, {}}, Version{2, 0, 0, {}}, Version{1, 2, 0, "-old"}}) {
        SCOPED_TRACE(loaded.to_string());
        registry.close_mods();
        asker = add_mod(registry, {"asker", {}, {1, 0, 0, {}}, false, {}, {}, {"lib:1.2.0"}});
        lib = add_mod(registry, {"lib", {}, loaded});
        Access::mark_loaded(registry, "lib", lib);
        EXPECT_EQ(registry.is_dependency_met(asker, "lib"), DependencyState::Met);
    }
}

TEST(ModQueries, ImportInfoNamesTheDependencyAndTheFunction) {
    ModRegistry registry;
    add_mod(registry, {"importer"});
    auto& symbols = const_cast<MipsXlat::Context&>(*Access::handle(registry, 0).recompiler_context);
    symbols.dependencies = {"*", "other_mod"};
    symbols.import_symbols.push_back(MipsXlat::ImportSymbol{"first_func", MipsXlat::SectionImport, 0, true, 1});
    symbols.import_symbols.push_back(MipsXlat::ImportSymbol{"base_func", MipsXlat::SectionImport, 0, true, 0});
    EXPECT_EQ(registry.get_mod_import_info(0, 0), (std::pair<std::string, std::string>{"other_mod", "first_func"}));
    EXPECT_EQ(registry.get_mod_import_info(0, 1), (std::pair<std::string, std::string>{"*", "base_func"}));
}

TEST(ModHandles, ExportAndEventTablesKeepTheFirstIndexOfARepeatedName) {
    ModRegistry registry;
    add_mod(registry, {"exporter"});
    auto& handle = const_cast<recomp::mods::ModHandle&>(Access::handle(registry, 0));
    auto& symbols = *handle.recompiler_context;
    for (const char* name : {"helper", "shared", "unexported", "shared"}) {
        MipsXlat::Function function;
        function.name = name;
        symbols.functions.push_back(function);
    }
    symbols.exported_funcs = {3, 1, 0};
    symbols.add_event_symbol("on_start");
    symbols.add_event_symbol("on_frame");
    symbols.event_symbols.push_back(MipsXlat::EventSymbol{"on_start"});
    EXPECT_EQ(handle.num_exports(), 3u);
    EXPECT_EQ(handle.num_events(), 3u);

    handle.populate_exports();
    handle.populate_events();
    EXPECT_EQ(handle.exports_by_name, (std::unordered_map<std::string, size_t>{{"shared", 3}, {"helper", 0}}));
    EXPECT_EQ(handle.events_by_name, (std::unordered_map<std::string, size_t>{{"on_start", 0}, {"on_frame", 1}}));
}

TEST(ModLoadingSelection, TakesTheEnabledModsOfTheGameAndItsMode) {
    ModRegistry registry;
    registry.register_game("g");
    registry.register_game("h");
    add_mod(registry, {"chosen", {0}});
    add_mod(registry, {"disabled", {0}});
    add_mod(registry, {"other_game", {1}});
    add_mod(registry, {"mode_mod", {0}, {1, 0, 0, {}}, true});
    add_mod(registry, {"auto", {0}});
    Access::enable(registry, "chosen");
    Access::enable(registry, "other_game");
    Access::enable(registry, "mode_mod");
    Access::auto_enable(registry, "auto");

    recomp::GameEntry entry;
    entry.mod_game_id = "g";
    uint32_t ram_used = 99;
    ::testing::internal::CaptureStdout();
    auto failures = registry.load_mods(entry, "not_the_mode", nullptr, 0x81000000, ram_used);
    std::fflush(stdout);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(ram_used, 0u);
    EXPECT_EQ(printed, "Loading mod chosen\nLoading mod auto\n");
    EXPECT_EQ(Access::loaded(registry), (std::unordered_map<std::string, size_t>{{"chosen", 0}, {"auto", 4}}));
    EXPECT_EQ(Access::active_game(registry), 0u);
    Access::unload(registry);
    EXPECT_TRUE(Access::loaded(registry).empty());
    EXPECT_EQ(Access::active_game(registry), no_index);

    // The game mode's own mod is taken only when its mode starts.
    ::testing::internal::CaptureStdout();
    failures = registry.load_mods(entry, "mode_mod", nullptr, 0x81000000, ram_used);
    std::fflush(stdout);
    printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(printed, "Loading mod chosen\nLoading mod mode_mod\nLoading mod auto\n");
    Access::unload(registry);

    entry.mod_game_id = "unregistered";
    failures = registry.load_mods(entry, "", nullptr, 0x81000000, ram_used);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "unregistered");
    EXPECT_EQ(failures[0].error, recomp::mods::ModLoadError::InvalidGame);
    EXPECT_EQ(failures[0].error_param, "");
    EXPECT_EQ(Access::active_game(registry), no_index);
}

TEST(ModRegistryTables, CodeHandlerRecordsOnlyLoadedMods) {
    ModRegistry registry;
    add_mod(registry, {"loaded_one"});
    add_mod(registry, {"not_loaded"});
    Access::mark_loaded(registry, "loaded_one", 0);
    const auto& handler = Access::content_types(registry)[0].on_enabled;
    handler(registry, Access::handle(registry, 1));
    EXPECT_TRUE(Access::loaded_code_mods(registry).empty());
    handler(registry, Access::handle(registry, 0));
    EXPECT_EQ(Access::loaded_code_mods(registry), std::vector<size_t>{0});
}

} // namespace
