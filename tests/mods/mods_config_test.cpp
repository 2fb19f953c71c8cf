// "mods.json": its bytes against Python's json module, reading it with every kind of bad member,
// applying it after a scan, and writes that must not replace it with a partial file.
#include "opened_mods.hpp"
#include "registry_access.hpp"
#include "saver_fixtures.hpp"

#include "recomp/config_path.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using recomp::mods::ModRegistry;
using recomp::mods::parse_mods_config;
using recomp::mods::save_mods_config;
using mods_test::add_mod;
using mods_test::python_dumps;
using Access = recomp::mods::ModRegistryTestAccess;
using Strings = std::vector<std::string>;
using StringSet = std::unordered_set<std::string>;

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

Strings order_ids(const ModRegistry& registry) {
    Strings ids;
    for (size_t index : Access::order(registry)) {
        ids.push_back(registry.get_mod_id(index));
    }
    return ids;
}

StringSet enabled_ids(const ModRegistry& registry, const Strings& candidates) {
    StringSet ids;
    for (const std::string& id : candidates) {
        if (registry.is_mod_enabled(id)) {
            ids.insert(id);
        }
    }
    return ids;
}

TEST(ModsConfigFile, BytesMatchPythonsJsonDumps) {
    dwg::test::TempFolder folder("mods-json");
    const fs::path path = folder.path() / "mods.json";
    struct Case {
        std::string name;
        StringSet enabled;
        Strings order;
        std::string latest;
    };
    const std::vector<Case> cases = {
        {"typical", {"alpha", "beta", "日本語", "é"}, {"beta", "é", "alpha", "日本語", "gamma"}, "mode_1"},
        {"empty", {}, {}, ""},
        {"escapes", {"a\"b"}, {"back\\slash"}, "tab\t nl\n ctl\x01 del\x7f ✓ 😀 \u2028"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_mods_config(path, c.latest, c.enabled, c.order));
        // The set's own iteration order is what the file lists; Python is given that order.
        json expected{{"enabled_mods", json::array()}, {"latest_game_mode", c.latest}, {"mod_order", c.order}};
        for (const std::string& id : c.enabled) {
            expected["enabled_mods"].push_back(id);
        }
        EXPECT_EQ(dwg::test::read_file_text(path), python_dumps(expected));
        EXPECT_FALSE(fs::exists(folder.path() / "mods.json.temp"));

        std::string latest;
        StringSet enabled;
        Strings order;
        ASSERT_TRUE(parse_mods_config(path, latest, enabled, order));
        EXPECT_EQ(latest, c.latest);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(order, c.order);
    }
    // Each write kept the previous file as the backup.
    std::string latest;
    StringSet enabled;
    Strings order;
    fs::remove(path);
    ASSERT_TRUE(parse_mods_config(path, latest, enabled, order));
    EXPECT_EQ(latest, "") << "the backup holds the second case";
}

TEST(ModsConfigFile, TextThatIsNotUtf8IsRefusedBeforeAnyFileIsTouched) {
    dwg::test::TempFolder folder("mods-json");
    const fs::path path = folder.path() / "mods.json";
    ASSERT_TRUE(save_mods_config(path, "first", {"a"}, {"a"}));
    const std::string before = dwg::test::read_file_text(path);
    EXPECT_FALSE(save_mods_config(path, "bad \xff\xfe", {"a"}, {"a"}));
    EXPECT_EQ(dwg::test::read_file_text(path), before);
    EXPECT_FALSE(fs::exists(folder.path() / "mods.json.bak"));
    EXPECT_FALSE(fs::exists(folder.path() / "mods.json.temp"));
}

TEST(ModsConfigFile, ReadingMembersOfEveryShapeAndTheBackup) {
    dwg::test::TempFolder folder("mods-json");
    struct Case {
        std::string name;
        std::optional<std::string> main;
        std::optional<std::string> backup;
        bool read;
        std::string latest;
        StringSet enabled;
        Strings order;
    };
    // Every case starts from these outputs, so "left as it was" shows.
    const std::string latest0 = "before";
    const StringSet enabled0 = {"pre"};
    const Strings order0 = {"pre_order"};
    const std::string full = R"({"enabled_mods": ["A", "B"], "latest_game_mode": "m", "mod_order": ["B", "A"]})";
    const std::vector<Case> cases = {
        {"full", full, std::nullopt, true, "m", {"pre", "A", "B"}, {"B", "A"}},
        {"enabled with a number", R"({"enabled_mods": ["A", 5]})", std::nullopt, true, latest0, enabled0, order0},
        {"enabled not an array", R"({"enabled_mods": "A"})", std::nullopt, true, latest0, enabled0, order0},
        {"order with a number", R"({"mod_order": ["A", 5]})", std::nullopt, true, latest0, enabled0, {}},
        {"order not an array", R"({"mod_order": "A"})", std::nullopt, true, latest0, enabled0, order0},
        {"latest a number", R"({"latest_game_mode": 3})", std::nullopt, true, "", enabled0, order0},
        {"no members", "{}", std::nullopt, true, latest0, enabled0, order0},
        {"unknown members ignored", R"({"extra": 1, "latest_game_mode": "x"})", std::nullopt, true, "x", enabled0,
         order0},
        {"syntax error falls back", R"({"latest_game_mode": )", full, true, "m", {"pre", "A", "B"}, {"B", "A"}},
        {"empty file falls back", "", full, true, "m", {"pre", "A", "B"}, {"B", "A"}},
        {"missing file falls back", std::nullopt, full, true, "m", {"pre", "A", "B"}, {"B", "A"}},
        {"not an object: read, no members", "[1, 2]", full, true, latest0, enabled0, order0},
        {"both broken", "{", "[", false, latest0, enabled0, order0},
        {"neither there", std::nullopt, std::nullopt, false, latest0, enabled0, order0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder.path() / std::to_string(n++) / "mods.json";
        fs::create_directories(path.parent_path());
        if (c.main) {
            write_text(path, *c.main);
        }
        if (c.backup) {
            write_text(fs::path(path.string() + ".bak"), *c.backup);
        }
        std::string latest = latest0;
        StringSet enabled = enabled0;
        Strings order = order0;
        EXPECT_EQ(parse_mods_config(path, latest, enabled, order), c.read);
        EXPECT_EQ(latest, c.latest);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(order, c.order);
    }
}

class ModsConfigApply : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<dwg::test::TempFolder>("mods-apply");
        path_ = folder_->path() / "mods.json";
        recomp::register_config_path(folder_->path());
    }

    std::unique_ptr<ModRegistry> make_registry() {
        auto registry = std::make_unique<ModRegistry>(clock_.timing(std::chrono::milliseconds(20)));
        registry->set_mods_config_path(path_);
        return registry;
    }

    void write_mods_json(const json& document) { write_text(path_, document.dump()); }

    std::unique_ptr<dwg::test::TempFolder> folder_;
    fs::path path_;
    mods_test::ManualClock clock_; // never advanced: only the end of a registry writes
};

TEST_F(ModsConfigApply, OrderAndEnabledModsFromTheFile) {
    struct Case {
        std::string name;
        std::optional<json> file;
        std::vector<bool> by_default; // of A, B, C
        Strings order;
        StringSet enabled;
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, {true, true, false}, {"A", "B", "C"}, {"A", "B"}},
        {"listed mods last, in the file's order",
         json{{"mod_order", {"C", "A"}}, {"enabled_mods", {"C"}}},
         {true, true, true},
         {"B", "C", "A"},
         {"B", "C"}},
        {"a new mod only by its manifest",
         json{{"mod_order", {"C", "A"}}, {"enabled_mods", {"A"}}},
         {true, false, true},
         {"B", "C", "A"},
         {"A"}},
        {"an id listed twice takes its later place; unknown ids skipped",
         json{{"mod_order", {"A", "gone", "B", "A"}}, {"enabled_mods", {"gone", "B"}}},
         {false, false, false},
         {"C", "B", "A"},
         {"B"}},
        {"enabled mods with a number enable nothing from the file",
         json{{"mod_order", {"A"}}, {"enabled_mods", {"A", 5}}},
         {true, true, false},
         {"B", "C", "A"},
         {"B"}},
        {"an order with a number counts as empty",
         json{{"mod_order", {"C", 5}}, {"enabled_mods", json::array()}},
         {true, false, false},
         {"A", "B", "C"},
         {"A"}},
        {"an order that is no array counts as empty",
         json{{"mod_order", "C"}},
         {false, false, true},
         {"A", "B", "C"},
         {"C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        if (c.file) {
            write_mods_json(*c.file);
        }
        auto registry = make_registry();
        const Strings ids = {"A", "B", "C"};
        for (size_t i = 0; i < ids.size(); ++i) {
            add_mod(*registry, {.id = ids[i], .enabled_by_default = c.by_default[i]});
        }
        registry->load_mods_config();
        EXPECT_EQ(order_ids(*registry), c.order);
        EXPECT_EQ(enabled_ids(*registry, ids), c.enabled);
        for (size_t position = 0; position < c.order.size(); ++position) {
            EXPECT_EQ(registry->get_mod_order_index(c.order[position]), position);
        }
        const std::string before = c.file ? dwg::test::read_file_text(path_) : "";
        registry.reset();
        EXPECT_EQ(c.file ? dwg::test::read_file_text(path_) : "", before) << "applying the file requests no save";
        EXPECT_EQ(fs::exists(path_), c.file.has_value());
    }
}

TEST_F(ModsConfigApply, LatestGameModeFromTheFileAndDeprecatedModsStayOff) {
    write_mods_json(json{{"latest_game_mode", "stored"}, {"enabled_mods", {"old", "fine"}}});
    auto registry = make_registry();
    registry->register_deprecated_mod("old", recomp::mods::DeprecationStatus::ModHasIssues, {-1, -1, -1, {}});
    add_mod(*registry, {"old"});
    add_mod(*registry, {"fine"});
    registry->load_mods_config();
    EXPECT_EQ(registry->get_latest_game_mode_id(), "stored");
    EXPECT_FALSE(registry->is_mod_enabled("old"));
    EXPECT_TRUE(registry->is_mod_enabled("fine"));

    // A second scan with a file that lacks the member keeps the value; 3 empties it.
    write_mods_json(json{{"enabled_mods", {"fine"}}});
    registry->close_mods();
    add_mod(*registry, {"fine"});
    registry->load_mods_config();
    EXPECT_EQ(registry->get_latest_game_mode_id(), "stored");
    write_mods_json(json{{"latest_game_mode", 3}});
    registry->close_mods();
    registry->load_mods_config();
    EXPECT_EQ(registry->get_latest_game_mode_id(), "");
}

TEST_F(ModsConfigApply, AGameStartBeforeTheFirstScanKeepsTheStoredChoice) {
    const json stored{{"latest_game_mode", "old_mode"}, {"enabled_mods", {"A"}}, {"mod_order", {"B", "A"}}};
    write_mods_json(stored);
    const std::string stored_text = dwg::test::read_file_text(path_);
    {
        // Ended before any scan: its request must not write the empty state over the file.
        auto registry = make_registry();
        registry->set_latest_game_mode_id("new_mode");
    }
    EXPECT_EQ(dwg::test::read_file_text(path_), stored_text);

    auto registry = make_registry();
    registry->set_latest_game_mode_id("new_mode");
    add_mod(*registry, {.id = "A", .enabled_by_default = false});
    add_mod(*registry, {.id = "B", .enabled_by_default = false});
    registry->load_mods_config();
    EXPECT_TRUE(registry->is_mod_enabled("A"));
    EXPECT_EQ(registry->get_latest_game_mode_id(), "new_mode") << "the start is newer than the file";
    registry.reset();

    // The early request is written once the file has been applied.
    std::string latest;
    StringSet enabled;
    Strings order;
    ASSERT_TRUE(parse_mods_config(path_, latest, enabled, order));
    EXPECT_EQ(latest, "new_mode");
    EXPECT_EQ(enabled, StringSet{"A"});
    EXPECT_EQ(order, (Strings{"B", "A"}));
}

TEST_F(ModsConfigApply, AnUnwrittenChoiceSurvivesARescan) {
    write_mods_json(json{{"enabled_mods", {"A"}}, {"mod_order", {"A", "B"}}});
    auto registry = make_registry();
    add_mod(*registry, {.id = "A", .enabled_by_default = false});
    add_mod(*registry, {.id = "B", .enabled_by_default = false});
    registry->load_mods_config();
    registry->enable_mod("B", true, true);
    registry->enable_mod("A", false, true);
    registry->set_mod_index("", "B", 0);

    // The saver's clock stands still, so the file still holds the old choice when the folder is
    // scanned again.
    registry->close_mods();
    add_mod(*registry, {.id = "B", .enabled_by_default = false});
    add_mod(*registry, {.id = "A", .enabled_by_default = false});
    add_mod(*registry, {.id = "C", .enabled_by_default = true});
    registry->load_mods_config();
    EXPECT_TRUE(registry->is_mod_enabled("B"));
    EXPECT_FALSE(registry->is_mod_enabled("A"));
    EXPECT_TRUE(registry->is_mod_enabled("C")) << "new, enabled by its manifest";
    EXPECT_EQ(order_ids(*registry), (Strings{"C", "B", "A"}));
    registry.reset();

    std::string latest;
    StringSet enabled;
    Strings order;
    ASSERT_TRUE(parse_mods_config(path_, latest, enabled, order));
    EXPECT_EQ(enabled, (StringSet{"B", "C"}));
    EXPECT_EQ(order, (Strings{"C", "B", "A"}));
}

// A write cut short by the file size limit must leave "mods.json" and its backup as they were; the
// limit applies to the forked child only.
TEST(ModsConfigFile, AWriteCutShortReplacesNothing) {
    dwg::test::TempFolder folder("mods-json");
    const fs::path path = folder.path() / "mods.json";
    write_text(path, R"({"enabled_mods": [], "latest_game_mode": "current", "mod_order": []})");
    write_text(fs::path(path.string() + ".bak"), R"({"latest_game_mode": "backup"})");
    const std::string main_before = dwg::test::read_file_text(path);
    const std::string backup_before = dwg::test::read_file_text(fs::path(path.string() + ".bak"));

    Strings order;
    for (int i = 0; i < 2000; ++i) {
        order.push_back("a_mod_with_a_rather_long_identifier_" + std::to_string(i));
    }
    auto child = dwg::test::run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::_Exit(3);
        }
        std::_Exit(save_mods_config(path, "new", {}, order) ? 1 : 0);
    });
    EXPECT_TRUE(child.exited) << "signal " << child.status;
    EXPECT_EQ(child.status, 0) << "1: reported success" << child.err;
    EXPECT_EQ(dwg::test::read_file_text(path), main_before);
    EXPECT_EQ(dwg::test::read_file_text(fs::path(path.string() + ".bak")), backup_before);
    EXPECT_FALSE(fs::exists(folder.path() / "mods.json.temp"));

    // The same write without the limit goes through.
    EXPECT_TRUE(save_mods_config(path, "new", {}, order));
    EXPECT_EQ(dwg::test::read_file_text(fs::path(path.string() + ".bak")), main_before);
}

} // namespace
