// Enabling mods with their required dependencies, the rule while a game runs, which changes ask
// for a save, and moving mods in the load order.
#include "opened_mods.hpp"
#include "registry_access.hpp"
#include "saver_fixtures.hpp"

#include "recomp/config_path.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using recomp::Version;
using recomp::mods::DeprecationStatus;
using recomp::mods::ModContentType;
using recomp::mods::ModContentTypeId;
using recomp::mods::ModContext;
using recomp::mods::ModHandle;
using recomp::mods::ModRegistry;
using mods_test::add_mod;
using Access = recomp::mods::ModRegistryTestAccess;
using Strings = std::vector<std::string>;
using StringSet = std::unordered_set<std::string>;

// What the content handlers saw, in order; handlers are plain function pointers.
Strings handler_log;

void log_enabled(ModContext&, const ModHandle& mod) {
    handler_log.push_back("enabled " + mod.manifest.mod_id);
}
void log_disabled(ModContext&, const ModHandle& mod) {
    handler_log.push_back("disabled " + mod.manifest.mod_id);
}
void log_reordered(ModContext&) {
    handler_log.push_back("reordered");
}

class ModEnablement : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<dwg::test::TempFolder>("mods-enable");
        recomp::register_config_path(folder_->path());
        handler_log.clear();
    }

    // The saver's clock never moves: whatever a registry asked for is written when it ends.
    std::unique_ptr<ModRegistry> make_registry() {
        auto registry = std::make_unique<ModRegistry>(clock_.timing(std::chrono::milliseconds(20)));
        registry->set_mods_config_path(folder_->path() / "mods.json");
        return registry;
    }

    // "mods.json" writes made by `registry` from here to its end.
    size_t saves_until_end(std::unique_ptr<ModRegistry>& registry, const std::function<void()>& action) {
        mods_test::WriteRecorder recorder;
        action();
        registry.reset();
        return recorder.count("mods.json");
    }

    std::unique_ptr<dwg::test::TempFolder> folder_;
    mods_test::ManualClock clock_;
};

TEST_F(ModEnablement, RequiredDependenciesAreEnabledTransitivelyAndRecomputedOnDisabling) {
    auto registry = make_registry();
    registry->register_deprecated_mod("retired", DeprecationStatus::Integrated, Version{1, 0, 0, {}});
    add_mod(*registry, {.id = "A", .required = {"B"}, .optional = {"D"}});
    add_mod(*registry, {.id = "B", .required = {"C"}});
    add_mod(*registry, {.id = "C"});
    add_mod(*registry, {.id = "D"});
    add_mod(*registry, {.id = "E", .required = {"B", "ghost", "retired:1.0.0", "kept:2.0.0"}});
    registry->register_deprecated_mod("kept", DeprecationStatus::VersionHasIssues, Version{1, 5, 0, {}});

    struct Step {
        std::string id;
        bool enable;
        StringSet enabled;
        StringSet auto_enabled;
    };
    const std::vector<Step> steps = {
        {"A", true, {"A"}, {"B", "C"}},
        // Not installed mods are listed too; a dependency deprecated at the version it names is not.
        {"E", true, {"A", "E"}, {"B", "C", "ghost", "kept"}},
        {"A", false, {"E"}, {"B", "C", "ghost", "kept"}},
        {"E", false, {}, {}},
        {"B", true, {"B"}, {"C"}},
        {"A", true, {"A", "B"}, {"B", "C"}},
        {"B", false, {"A"}, {"B", "C"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE((step.enable ? "enable " : "disable ") + step.id);
        registry->enable_mod(step.id, step.enable, false);
        EXPECT_EQ(Access::enabled(*registry), step.enabled);
        EXPECT_EQ(Access::auto_enabled(*registry), step.auto_enabled);
    }

    // Disabling a mod that is not enabled leaves the auto-enabled set as it is.
    Access::auto_enable(*registry, "stale");
    registry->enable_mod("E", false, false);
    EXPECT_TRUE(registry->is_mod_auto_enabled("stale"));
    EXPECT_TRUE(handler_log.empty()) << "no game runs: no handlers";
}

TEST_F(ModEnablement, WhichCallsAskForASave) {
    struct Case {
        std::string name;
        std::function<void(ModRegistry&)> action;
        size_t saves;
        bool old_enabled;
    };
    const std::vector<Case> cases = {
        {"enabling", [](ModRegistry& r) { r.enable_mod("fresh", true, true); }, 1, false},
        {"re-enabling an enabled mod", [](ModRegistry& r) { r.enable_mod("on", true, true); }, 1, false},
        {"disabling a disabled mod", [](ModRegistry& r) { r.enable_mod("fresh", false, true); }, 1, false},
        {"without trigger_save", [](ModRegistry& r) { r.enable_mod("fresh", true, false); }, 0, false},
        {"a burst of toggles", [](ModRegistry& r) {
             for (int i = 0; i < 5; ++i) {
                 r.enable_mod("fresh", i % 2 == 0, true);
             }
         }, 1, false},
        {"a deprecated mod", [](ModRegistry& r) { r.enable_mod("old", true, true); }, 0, false},
        {"disabling a deprecated mod", [](ModRegistry& r) { r.enable_mod("old", false, true); }, 0, true},
        {"an unknown id", [](ModRegistry& r) { r.enable_mod("absent", true, true); }, 0, false},
        {"refused while a game runs", [](ModRegistry& r) {
             Access::set_active_game(r, 1); // a game "fresh" is not made for
             r.enable_mod("fresh", true, true);
         }, 0, false},
        {"moving a mod", [](ModRegistry& r) { r.set_mod_index("", "fresh", 0); }, 1, false},
        {"moving an unknown mod", [](ModRegistry& r) { r.set_mod_index("", "absent", 0); }, 0, false},
        {"recording the game mode", [](ModRegistry& r) { r.set_latest_game_mode_id("m"); }, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_->path() / "mods.json");
        auto registry = make_registry();
        registry->register_game("g");
        add_mod(*registry, {.id = "on", .games = {0}, .enabled_by_default = false});
        add_mod(*registry, {.id = "fresh", .games = {0}, .enabled_by_default = false});
        add_mod(*registry, {.id = "old", .games = {0}, .enabled_by_default = false});
        registry->load_mods_config();
        registry->enable_mod("on", true, false);
        if (c.old_enabled) {
            Access::enable(*registry, "old");
        }
        registry->register_deprecated_mod("old", DeprecationStatus::ModHasIssues, Version{-1, -1, -1, {}});
        EXPECT_EQ(saves_until_end(registry, [&] { c.action(*registry); }), c.saves);
    }
}

TEST_F(ModEnablement, WhileAGameRunsOnlyToggleableModsOfThatGameChangeAndHandlersRun) {
    auto registry = make_registry();
    registry->register_game("g");
    registry->register_game("h");
    ModContentTypeId live =
        registry->register_content_type(ModContentType{"live.bin", true, &log_enabled, &log_disabled});
    ModContentTypeId quiet = registry->register_content_type(ModContentType{"quiet.bin", true});
    add_mod(*registry, {.id = "toggle", .games = {0}, .content = {live, quiet}, .required = {"dep", "absent"}});
    add_mod(*registry, {.id = "dep", .games = {0}, .content = {live}});
    add_mod(*registry, {.id = "other_game", .games = {1}, .content = {live}});
    add_mod(*registry, {.id = "code", .games = {0}, .content = {ModContentTypeId{0}, live}});
    add_mod(*registry, {.id = "plain", .games = {0}});
    Access::set_active_game(*registry, 0);

    registry->enable_mod("other_game", true, true);
    registry->enable_mod("code", true, true);
    EXPECT_FALSE(registry->is_mod_enabled("other_game"));
    EXPECT_FALSE(registry->is_mod_enabled("code"));
    EXPECT_TRUE(handler_log.empty());

    registry->enable_mod("toggle", true, true);
    EXPECT_EQ(handler_log, (Strings{"enabled toggle", "enabled dep"}));
    EXPECT_EQ(Access::auto_enabled(*registry), (StringSet{"dep", "absent"}));
    registry->enable_mod("plain", true, true);
    EXPECT_TRUE(registry->is_mod_enabled("plain")) << "toggleable with no content at all";

    handler_log.clear();
    registry->enable_mod("toggle", false, true);
    EXPECT_EQ(handler_log, (Strings{"disabled toggle", "disabled dep"}));
    EXPECT_TRUE(Access::auto_enabled(*registry).empty());

    // A mod enabled by the user as well as required loses only its auto-enabled standing, yet its
    // handlers hear of it.
    handler_log.clear();
    registry->enable_mod("dep", true, true);
    registry->enable_mod("toggle", true, true);
    handler_log.clear();
    registry->enable_mod("toggle", false, true);
    EXPECT_EQ(handler_log, (Strings{"disabled toggle", "disabled dep"}));
    EXPECT_TRUE(registry->is_mod_enabled("dep"));
}

// Orders are written as letters; every mod is made for game 0 ("G") except X, made for game 1.
struct OrderCase {
    std::string order;
    std::string game_mode;
    char moved;
    size_t index;
    std::string expected;
};

TEST_F(ModEnablement, MovingAModAmongTheModsOfAGameMode) {
    const std::vector<OrderCase> cases = {
        {"ABCD", "", 'B', 2, "ACBD"},
        {"ABCD", "", 'B', 0, "BACD"},
        {"ABCD", "", 'B', 9, "ACDB"},
        {"ABCD", "", 'D', 0, "DABC"},
        {"ABCD", "", 'A', 3, "BCDA"},
        {"ABCD", "", 'C', 1, "ACBD"},
        {"ABXC", "G", 'B', 2, "AXCB"},
        {"ABXCD", "G", 'B', 2, "AXCBD"},
        {"AXB", "G", 'B', 0, "BAX"},
        {"AXB", "G", 'A', 0, "AXB"},
        {"AXB", "G", 'A', 1, "XBA"},
        // X is not listed for G: wherever it goes, it stands once.
        {"AXB", "G", 'X', 0, "XAB"},
        {"AXB", "G", 'X', 5, "ABX"},
        // An unregistered game mode lists nothing: the mod goes last.
        {"ABC", "nowhere", 'A', 0, "BCA"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.order + " " + c.game_mode + " " + c.moved + " to " + std::to_string(c.index));
        handler_log.clear();
        auto registry = make_registry();
        registry->register_game("G");
        registry->register_game("H");
        ModContentTypeId reorder =
            registry->register_content_type(ModContentType{"order.bin", true, nullptr, nullptr, &log_reordered});
        std::vector<size_t> order;
        for (char letter : c.order) {
            order.push_back(add_mod(*registry, {.id = std::string(1, letter),
                                                .games = {letter == 'X' ? size_t{1} : size_t{0}},
                                                .content = {reorder}}));
        }
        Access::set_order(*registry, order);
        registry->rebuild_mod_order_lookup();

        registry->set_mod_index(c.game_mode, std::string(1, c.moved), c.index);
        std::string result;
        for (size_t index : Access::order(*registry)) {
            result += registry->get_mod_id(index);
        }
        EXPECT_EQ(result, c.expected);
        for (size_t position = 0; position < result.size(); ++position) {
            EXPECT_EQ(registry->get_mod_order_index(std::string(1, result[position])), position);
        }
        EXPECT_EQ(handler_log, Strings{"reordered"});
    }
}

} // namespace
