#include "config_test_support.hpp"

#include "recomp/backup_files.hpp"
#include "recomp/config.hpp"
#include "recomp/version.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using config_test::read_file;
using config_test::TempConfigFolder;
using config_test::write_file;
using recomp::config::Config;
using recomp::config::ConfigOption;
using recomp::config::ConfigOptionNumber;
using recomp::config::ConfigOptionType;
using recomp::config::ConfigValueVariant;
using recomp::config::OptionChangeContext;
using nlohmann::json;

const std::filesystem::path golden_dir = CONFIG_GOLDEN_DIR;

// Sets the program version for one test and puts the previous one back.
class ProjectVersionScope {
public:
    explicit ProjectVersionScope(recomp::Version version) : saved_(recomp::get_project_version()) {
        recomp::get_project_version() = std::move(version);
    }
    ~ProjectVersionScope() { recomp::get_project_version() = saved_; }

private:
    recomp::Version saved_;
};

TEST(ConfigFiles, SavedBytesEqualTheIndependentlyGeneratedGoldenFiles) {
    TempConfigFolder folder;
    ProjectVersionScope version{{0, 3, 176, "-test"}};

    Config ordinary{"Ordinary", "ordinary"};
    // Registration order differs from the key order on purpose.
    ordinary.add_enum_option("zeta_mode", "Mode", "", {{0u, "Windowed"}, {7u, "Borderless", "Borderless window"}}, 0);
    ordinary.add_number_option("alpha_volume", "Volume", "", 0, 10, 1, 0, false, 0.0);
    ordinary.add_number_option("Alpha_scale", "Scale", "", 0, 10, 0.01, 2, false, 0.0);
    ordinary.add_number_option("_tiny", "Tiny", "", 0, 1, 0, 6, false, 0.0);
    ordinary.add_number_option("huge", "Huge", "", 0, 1e20, 1, 1, false, 0.0);
    ordinary.add_number_option("offset", "Offset", "", -10, 10, 1, 0, false, 0.0);
    ordinary.add_number_option("clamped", "Clamped", "", 0, 1e13, 1, 0, false, 0.0);
    ordinary.add_string_option("player", "Player", "", "");
    ordinary.add_bool_option("\xC3\xBC_last", "Last", "", false);
    ordinary.add_bool_option("vsync", "VSync", "", true);
    ordinary.add_number_option("whole_double", "Whole", "", 0, 10, 1, 1, false, 0.0);
    ordinary.add_enum_option("orphan", "Orphan", "", {{1u, "One"}}, 5);
    ordinary.set_option_value("zeta_mode", uint32_t{7});
    ordinary.set_option_value("alpha_volume", 2.7);
    ordinary.set_option_value("Alpha_scale", 2.7);
    ordinary.set_option_value("_tiny", 1e-05);
    ordinary.set_option_value("huge", 1e16);
    ordinary.set_option_value("offset", -3.9);
    ordinary.set_option_value("clamped", 1e12);
    ordinary.set_option_value("player", std::string("Spieler \xE2\x98\x83 \xC3\xBC \"quoted\" back\\slash\ttab\nline\x01"));
    ordinary.set_option_value("\xC3\xBC_last", true);
    ordinary.set_option_value("vsync", false);
    ordinary.set_option_value("whole_double", 3.0);

    Config empty{"Empty", "empty"};

    Config mod;
    mod.set_id("speed_mod");
    mod.set_mod_version("1.4.2");
    mod.add_number_option("speed", "Speed", "", 0, 4, 0.5, 1, false, 1.5);
    mod.add_bool_option("enabled", "Enabled", "", true);
    mod.add_string_option("label", "Label", "", "fast");

    Config mod_empty;
    mod_empty.set_id("empty_mod");
    mod_empty.set_mod_version("0.0.1");

    const std::pair<Config*, std::filesystem::path> cases[] = {
        {&ordinary, folder.file("ordinary.json")},
        {&empty, folder.file("empty.json")},
        {&mod, folder.path() / "mod_config" / "speed_mod.json"},
        {&mod_empty, folder.path() / "mod_config" / "empty_mod.json"},
    };
    const char* golden_names[] = {"ordinary.json", "empty.json", "mod.json", "mod_empty.json"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(golden_names[i]);
        ASSERT_TRUE(cases[i].first->save_config());
        EXPECT_EQ(read_file(cases[i].second), read_file(golden_dir / golden_names[i]));
        EXPECT_FALSE(std::filesystem::exists(cases[i].second.string() + ".temp"));
    }
}

struct Files {
    std::optional<std::string> main;
    std::optional<std::string> backup;
};

enum class Source { Main, Backup, Defaults };

struct LoadCase {
    const char* what;
    bool is_mod;
    Files files;
    Source expected;
};

std::string ordinary_doc(int level) {
    return R"({"level": )" + std::to_string(level) + R"(, "mode": "fast"})";
}

std::string mod_doc(int level) {
    return R"({"mod_id": "m", "mod_version": "1", "recomp_version": "0.0.0", "storage": {"level": )" +
           std::to_string(level) + R"(, "mode": "fast"}})";
}

TEST(ConfigFiles, LoadOrderMainThenBackupThenDefaults) {
    const LoadCase cases[] = {
        {"main and backup", false, {ordinary_doc(1), ordinary_doc(2)}, Source::Main},
        {"main missing", false, {std::nullopt, ordinary_doc(2)}, Source::Backup},
        {"main invalid", false, {"{\"level\": ", ordinary_doc(2)}, Source::Backup},
        {"main empty", false, {"", ordinary_doc(2)}, Source::Backup},
        {"main root is a string", false, {"\"text\"", ordinary_doc(2)}, Source::Backup},
        {"main root is an array", false, {"[1, 2]", ordinary_doc(2)}, Source::Backup},
        {"main number overflows", false, {R"({"level": 1e999})", ordinary_doc(2)}, Source::Backup},
        {"main has a comment", false, {"// hi\n" + ordinary_doc(1), ordinary_doc(2)}, Source::Backup},
        {"text after the value is ignored", false, {ordinary_doc(1) + " trailing {", ordinary_doc(2)}, Source::Main},
        {"nothing at all", false, {std::nullopt, std::nullopt}, Source::Defaults},
        {"both invalid", false, {"{", "nul"}, Source::Defaults},
        {"mod main and backup", true, {mod_doc(1), mod_doc(2)}, Source::Main},
        {"mod storage is a string", true, {R"({"storage": "x"})", mod_doc(2)}, Source::Backup},
        {"mod root is a number", true, {"12", mod_doc(2)}, Source::Backup},
        {"mod nothing at all", true, {std::nullopt, std::nullopt}, Source::Defaults},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempConfigFolder folder;
        std::filesystem::path path = c.is_mod ? folder.path() / "mod_config" / "opts.json" : folder.file("opts.json");
        std::filesystem::path backup = path.string() + ".bak";
        if (c.files.main) {
            write_file(path, *c.files.main);
        }
        if (c.files.backup) {
            write_file(backup, *c.files.backup);
        }

        Config config = c.is_mod ? Config{} : Config{"Opts", "opts"};
        if (c.is_mod) {
            config.set_id("opts");
        }
        config.add_number_option("level", "Level", "", 0, 10, 1, 0, false, 5.0);
        config.add_enum_option("mode", "Mode", "", {{0u, "slow"}, {1u, "fast"}}, 0);
        std::vector<std::pair<ConfigValueVariant, OptionChangeContext>> calls;
        config.add_option_change_callback("level", [&](ConfigValueVariant n, ConfigValueVariant o, auto context) {
            EXPECT_EQ(n, o);
            calls.emplace_back(n, context);
        });
        int load_callbacks = 0;
        config.set_load_callback([&] { ++load_callbacks; });
        config.add_option_disable_dependency("mode", "level", {1.0});
        config.add_option_hidden_dependency("mode", "level", {5.0});
        config.report_config_option_update(0, recomp::config::ConfigOptionUpdateType::Value);

        ASSERT_TRUE(config.load_config());
        EXPECT_TRUE(config.is_loaded());
        const double expected_level = c.expected == Source::Main ? 1.0 : c.expected == Source::Backup ? 2.0 : 5.0;
        const uint32_t expected_mode = c.expected == Source::Defaults ? 0u : 1u;
        EXPECT_EQ(config.get_option_value("level"), ConfigValueVariant{expected_level});
        EXPECT_EQ(config.get_option_value("mode"), ConfigValueVariant{expected_mode});
        // Every outcome derives the dependencies from the values it filled in, then forgets the reports.
        EXPECT_EQ(config.is_config_option_disabled(1), expected_level == 1.0);
        EXPECT_EQ(config.is_config_option_hidden(1), expected_level == 5.0);
        EXPECT_TRUE(config.get_option_updates().empty());

        if (c.expected == Source::Defaults) {
            EXPECT_TRUE(calls.empty()) << "defaults run no callback";
            EXPECT_EQ(load_callbacks, 0);
            if (c.is_mod) {
                EXPECT_EQ(std::filesystem::exists(path), c.files.main.has_value()) << "mod Configs write nothing";
            } else {
                EXPECT_EQ(read_file(path), config.get_json_config().dump(4)) << "defaults are written";
                EXPECT_EQ(std::filesystem::exists(backup), c.files.backup.has_value()) << "no backup of nothing";
            }
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].first, ConfigValueVariant{expected_level});
            EXPECT_EQ(calls[0].second, OptionChangeContext::Load);
            EXPECT_EQ(load_callbacks, 1);
            // Reading never writes.
            if (c.files.main) {
                EXPECT_EQ(read_file(path), *c.files.main);
            } else {
                EXPECT_FALSE(std::filesystem::exists(path));
            }
        }
    }
}

TEST(ConfigFiles, BadMembersReadAsDefaults) {
    TempConfigFolder folder;
    write_file(folder.file("opts.json"), R"({
        "enum_number": 1, "enum_case": "ONE", "enum_unknown": "three",
        "num_string": "3", "num_bool": true, "num_int": 3, "num_unsigned": 4000000000, "num_float": -2.5,
        "str_number": 5, "str_ok": "hello",
        "bool_string": "true", "bool_number": 1, "bool_ok": true,
        "kindless": 7, "custom": 41, "unknown_key": [1, 2, 3]
    })");
    Config config{"Opts", "opts"};
    for (const char* id : {"enum_number", "enum_case", "enum_unknown"}) {
        config.add_enum_option(id, id, "", {{0u, "Zero"}, {1u, "One"}}, 0);
    }
    for (const char* id : {"num_string", "num_bool", "num_int", "num_unsigned", "num_float", "num_missing"}) {
        config.add_number_option(id, id, "", 0, 10, 1, 1, false, 9.0);
    }
    config.add_string_option("str_number", "", "", "def");
    config.add_string_option("str_ok", "", "", "def");
    config.add_bool_option("bool_string", "", "", false);
    config.add_bool_option("bool_number", "", "", false);
    config.add_bool_option("bool_ok", "", "", false);
    config.add_option(ConfigOption{"kindless", "", "", false, static_cast<ConfigOptionType>(0), ConfigOptionNumber{}});
    config.add_number_option("custom", "", "", 0, 100, 1, 0, false, 0.0);
    config.add_number_option("custom_missing", "", "", 0, 100, 1, 0, false, 0.0);
    std::vector<json> seen;
    auto reader = [&seen](const json& value) -> ConfigValueVariant {
        seen.push_back(value);
        return value.is_number() ? ConfigValueVariant{value.get<double>() + 1} : ConfigValueVariant{-1.0};
    };
    config.set_option_json_reader("custom", reader);
    config.set_option_json_reader("custom_missing", reader);

    ASSERT_TRUE(config.load_config());
    const std::pair<const char*, ConfigValueVariant> expected[] = {
        {"enum_number", uint32_t{0}},      {"enum_case", uint32_t{1}},        {"enum_unknown", uint32_t{0}},
        {"num_string", 9.0},               {"num_bool", 9.0},                 {"num_int", 3.0},
        {"num_unsigned", 4000000000.0},    {"num_float", -2.5},               {"num_missing", 9.0},
        {"str_number", std::string("def")}, {"str_ok", std::string("hello")}, {"bool_string", false},
        {"bool_number", false},            {"bool_ok", true},                 {"kindless", std::monostate{}},
        {"custom", 42.0},                  {"custom_missing", -1.0},
    };
    for (const auto& [id, value] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(config.get_option_value(id), value);
    }
    EXPECT_EQ(seen, (std::vector<json>{41, nullptr}));

    // Unknown members are dropped at the next save; the kindless option is never written.
    ASSERT_TRUE(config.save_config());
    json saved = json::parse(read_file(folder.file("opts.json")));
    EXPECT_FALSE(saved.contains("unknown_key"));
    EXPECT_FALSE(saved.contains("kindless"));
    EXPECT_EQ(saved["enum_case"], "One");
    EXPECT_EQ(saved["enum_unknown"], "three");
}

// A value a newer build wrote: named on standard error, the default used, and the file's text saved
// back while the option still holds the default; another value replaces it.
TEST(ConfigFiles, AnUnknownEnumTextIsNamedAndKeptWhileTheOptionHoldsTheValueUsedForIt) {
    TempConfigFolder folder;
    write_file(folder.file("opts.json"), R"({"mode": "Turbo", "known": "slow", "custom": "Turbo"})");
    Config config{"Opts", "opts"};
    for (const char* id : {"mode", "known", "custom"}) {
        config.add_enum_option(id, id, "", {{0u, "Slow"}, {1u, "Fast"}}, 1);
    }
    // An option read by a function of its own decides for itself.
    config.set_option_json_reader("custom", [](const json&) -> ConfigValueVariant { return uint32_t{1}; });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Config opts.json: option \"mode\" has the unknown value \"Turbo\"; \"Fast\" is used in its place, and "
              "the file keeps \"Turbo\" while the option is \"Fast\"\n");
    EXPECT_EQ(config.get_option_value("mode"), ConfigValueVariant{uint32_t{1}});

    ASSERT_TRUE(config.save_config());
    json saved = json::parse(read_file(folder.file("opts.json")));
    EXPECT_EQ(saved["mode"], "Turbo");
    EXPECT_EQ(saved["known"], "Slow");
    EXPECT_EQ(saved["custom"], "Fast");

    config.set_option_value("mode", uint32_t{0});
    ASSERT_TRUE(config.save_config());
    saved = json::parse(read_file(folder.file("opts.json")));
    EXPECT_EQ(saved["mode"], "Slow");
}

TEST(ConfigFiles, WrittenForms) {
    TempConfigFolder folder;
    Config config{"Forms", "forms"};
    config.add_number_option("p0", "", "", 0, 10, 1, 0, false, 2.7);
    config.add_number_option("p0_negative", "", "", -10, 10, 1, 0, false, -2.7);
    config.add_number_option("p0_low", "", "", -1e13, 0, 1, 0, false, -1e12);
    config.add_number_option("p2", "", "", 0, 10, 1, 2, false, 2.7);
    config.add_number_option("custom", "", "", 0, 10, 1, 2, false, 4.0);
    config.set_option_json_writer("custom", [](const ConfigValueVariant& value) {
        return json{{"wrapped", std::get<double>(value)}};
    });
    ASSERT_TRUE(config.save_config());
    std::string text = read_file(folder.file("forms.json"));
    EXPECT_EQ(text, "{\n    \"custom\": {\n        \"wrapped\": 4.0\n    },\n    \"p0\": 2,\n    \"p0_low\": -2147483648,\n"
                    "    \"p0_negative\": -2,\n    \"p2\": 2.7\n}");
}

TEST(ConfigFiles, ANullFileIsReadAsAllDefaultsWithLoadCallbacks) {
    TempConfigFolder folder;
    write_file(folder.file("opts.json"), "null");
    write_file(folder.file("opts.json.bak"), R"({"level": 2})");
    Config config{"Opts", "opts"};
    config.add_number_option("level", "", "", 0, 10, 1, 0, false, 5.0);
    std::vector<OptionChangeContext> contexts;
    config.add_option_change_callback("level", [&](auto, auto, OptionChangeContext c) { contexts.push_back(c); });
    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("level"), ConfigValueVariant{5.0});
    EXPECT_EQ(contexts, std::vector<OptionChangeContext>{OptionChangeContext::Load});
    EXPECT_EQ(read_file(folder.file("opts.json")), "null");
}

TEST(ConfigFiles, LoadFillsTemporaryValuesToo) {
    TempConfigFolder folder;
    write_file(folder.file("graphics.json"), R"({"level": 3})");
    Config config{"Graphics", "graphics", true};
    config.add_number_option("level", "", "", 0, 10, 1, 0, false, 5.0);
    config.set_option_value("level", 9.0);
    ASSERT_TRUE(config.is_dirty());
    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("level"), ConfigValueVariant{3.0});
    EXPECT_EQ(config.get_temp_option_value("level"), ConfigValueVariant{3.0});
    EXPECT_FALSE(config.is_dirty());
}

TEST(ConfigFiles, StorageRoots) {
    Config ordinary{"Opts", "opts"};
    json document = {{"a", 1}};
    EXPECT_EQ(ordinary.get_config_storage_root(&document), &document);

    Config mod;
    json mod_document = {{"mod_id", "m"}};
    json* root = mod.get_config_storage_root(&mod_document);
    EXPECT_TRUE(root->is_null());
    EXPECT_TRUE(mod_document.contains("storage")) << "created when absent";
    EXPECT_EQ(root, &mod_document["storage"]);
}

TEST(ConfigFiles, MigrateSeesTheDocumentAndCanRefuse) {
    TempConfigFolder folder;
    write_file(folder.file("opts.json"), R"({"old_level": 3})");
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        Config config{"Opts", "opts"};
        config.add_number_option("level", "", "", 0, 10, 1, 0, false, 5.0);
        int callbacks = 0;
        config.add_option_change_callback("level", [&](auto, auto, auto) { ++callbacks; });
        bool result = config.load_config([accept](json& document) {
            document["level"] = document["old_level"];
            return accept;
        });
        EXPECT_EQ(result, accept);
        EXPECT_EQ(config.is_loaded(), accept);
        EXPECT_EQ(config.get_option_value("level"), ConfigValueVariant{accept ? 3.0 : 5.0});
        EXPECT_EQ(callbacks, accept ? 1 : 0);
    }
}

TEST(ConfigFiles, SaveAppliesTemporaryEditsThenMovesThePreviousFileToTheBackup) {
    TempConfigFolder folder;
    Config config{"Graphics", "graphics", true};
    config.add_number_option("level", "", "", 0, 10, 1, 0, false, 5.0);
    std::vector<OptionChangeContext> contexts;
    config.add_option_change_callback("level", [&](auto, auto, OptionChangeContext c) { contexts.push_back(c); });
    int saves = 0;
    config.set_save_callback([&] { ++saves; });
    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(saves, 1) << "first start writes the defaults";
    const std::string first = read_file(folder.file("graphics.json"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("graphics.json.bak")));

    config.set_option_value("level", 7.0);
    ASSERT_TRUE(config.is_dirty());
    ASSERT_TRUE(config.save_config());
    EXPECT_FALSE(config.is_dirty());
    EXPECT_EQ(config.get_option_value("level"), ConfigValueVariant{7.0});
    EXPECT_EQ(contexts, (std::vector<OptionChangeContext>{OptionChangeContext::Temporary, OptionChangeContext::Permanent}));
    EXPECT_EQ(read_file(folder.file("graphics.json")), "{\n    \"level\": 7\n}");
    EXPECT_EQ(read_file(folder.file("graphics.json.bak")), first);
    EXPECT_EQ(saves, 2);
}

TEST(ConfigFiles, ValuesTheFileCannotHoldThrowBeforeAnyFileIsTouched) {
    TempConfigFolder folder;
    Config config{"Opts", "opts"};
    config.add_string_option("name", "", "", "ok");
    config.add_bool_option("flag", "", "", false);
    ASSERT_TRUE(config.save_config());
    const std::string before = read_file(folder.file("opts.json"));

    config.set_option_value("name", std::string("bad \xFF utf-8"));
    EXPECT_THROW(config.save_config(), json::type_error);
    config.set_option_value("name", std::string("ok"));
    config.set_option_value("flag", 1.0);
    EXPECT_THROW(config.save_config(), std::bad_variant_access);

    EXPECT_EQ(read_file(folder.file("opts.json")), before);
    EXPECT_FALSE(std::filesystem::exists(folder.file("opts.json.temp")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("opts.json.bak")));
}

} // namespace
