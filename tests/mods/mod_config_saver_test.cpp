// Each mod's configuration file and the saver that writes it: the file's bytes against Python's
// json module, stored files that are refused, and the saver's batches on a clock the test moves.
#include "opened_mods.hpp"
#include "registry_access.hpp"
#include "saver_fixtures.hpp"

#include "recomp/config_path.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/version.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using recomp::config::Config;
using recomp::config::ConfigValueVariant;
using recomp::mods::ModRegistry;
using mods_test::add_mod;
using mods_test::python_dumps;
using Access = recomp::mods::ModRegistryTestAccess;
using Strings = std::vector<std::string>;

constexpr std::chrono::milliseconds period{20};

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A mod configuration with one option of every kind.
std::shared_ptr<Config> options_config(const std::string& mod_id) {
    auto config = std::make_shared<Config>();
    config->set_id(mod_id);
    config->set_mod_version("1.2.3-beta");
    config->add_enum_option("mode", "Mode", "", {{0u, "Off"}, {1u, "On"}, {2u, "Loud"}}, 0);
    config->add_number_option("speed", "Speed", "", 0, 100, 1, 0, false, 1);
    config->add_number_option("scale", "Scale", "", 0, 10, 0.25, 2, false, 1.0);
    config->add_string_option("name", "Name", "", "anon");
    config->add_bool_option("flag", "Flag", "", false);
    return config;
}

class ModConfigSaver : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<dwg::test::TempFolder>("mods-saver");
        recomp::register_config_path(folder_->path());
        fs::create_directories(folder_->path() / "mod_config");
        saved_version_ = recomp::get_project_version();
        recomp::get_project_version() = recomp::Version{0, 3, 176, "-test"};
    }
    void TearDown() override { recomp::get_project_version() = saved_version_; }

    std::unique_ptr<ModRegistry> make_registry(recomp::mods::SaverTiming timing) {
        auto registry = std::make_unique<ModRegistry>(std::move(timing));
        registry->set_mods_config_path(folder_->path() / "mods.json");
        return registry;
    }
    std::unique_ptr<ModRegistry> make_registry() { return make_registry(clock_.timing(period)); }

    fs::path mod_file(const std::string& mod_id) const { return folder_->path() / "mod_config" / (mod_id + ".json"); }

    // Returns once the saver has taken every request and looked at the clock twice since: it is
    // then waiting for the deadline that the last request set.
    void settle(const ModRegistry& registry) {
        for (int i = 0; i < 20000 && Access::queued_saver_requests(registry) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(Access::queued_saver_requests(registry), 0u);
        clock_.mark();
        ASSERT_TRUE(clock_.wait_for_reads(2));
    }

    std::unique_ptr<dwg::test::TempFolder> folder_;
    mods_test::ManualClock clock_;
    recomp::Version saved_version_;
};

TEST_F(ModConfigSaver, FileBytesMatchPythonAndReadBack) {
    auto registry = make_registry();
    add_mod(*registry, {.id = "cfg"}, options_config("cfg"));
    registry->set_mod_config_value("cfg", "mode", ConfigValueVariant{uint32_t{2}});
    registry->set_mod_config_value("cfg", "speed", ConfigValueVariant{7.0});
    registry->set_mod_config_value("cfg", "scale", ConfigValueVariant{2.5});
    registry->set_mod_config_value(size_t{0}, "name", ConfigValueVariant{std::string("Zoë \"q\"\n")});
    registry->set_mod_config_value(size_t{0}, "flag", ConfigValueVariant{true});
    // Values the option cannot hold are refused and change nothing.
    registry->set_mod_config_value("cfg", "speed", ConfigValueVariant{std::string("fast")});
    registry->set_mod_config_value("cfg", "mode", ConfigValueVariant{uint32_t{9}});
    registry->set_mod_config_value("cfg", "flag", ConfigValueVariant{1.0});
    EXPECT_EQ(registry->get_mod_config_value("cfg", "speed"), ConfigValueVariant{7.0});
    EXPECT_EQ(registry->get_mod_config_value("cfg", "mode"), ConfigValueVariant{uint32_t{2}});
    registry.reset();

    const json expected{{"mod_id", "cfg"},
                        {"mod_version", "1.2.3-beta"},
                        {"recomp_version", "0.3.176-test"},
                        {"storage", {{"mode", "Loud"}, {"speed", 7}, {"scale", 2.5}, {"name", "Zoë \"q\"\n"},
                                     {"flag", true}}}};
    EXPECT_EQ(dwg::test::read_file_text(mod_file("cfg")), python_dumps(expected));

    auto fresh = options_config("cfg");
    EXPECT_TRUE(recomp::mods::parse_mod_config_storage("cfg", *fresh));
    EXPECT_EQ(fresh->get_option_value("mode"), ConfigValueVariant{uint32_t{2}});
    EXPECT_EQ(fresh->get_option_value("speed"), ConfigValueVariant{7.0});
    EXPECT_EQ(fresh->get_option_value("scale"), ConfigValueVariant{2.5});
    EXPECT_EQ(fresh->get_option_value("name"), ConfigValueVariant{std::string("Zoë \"q\"\n")});
    EXPECT_EQ(fresh->get_option_value("flag"), ConfigValueVariant{true});

    // The free writer makes the same document from a storage object of the caller's.
    auto other = options_config("cfg");
    ASSERT_TRUE(recomp::mods::save_mod_config_storage("cfg", recomp::Version{1, 2, 3, "-beta"}, other.get(),
                                                      expected["storage"]));
    EXPECT_EQ(dwg::test::read_file_text(mod_file("cfg")), python_dumps(expected));
}

TEST_F(ModConfigSaver, AnEmptySchemaWritesNullStorageWhichIsRefusedOnReading) {
    auto registry = make_registry();
    add_mod(*registry, {.id = "bare", .version = {2, 0, 0, {}}});
    registry->set_mod_config_value("bare", "anything", ConfigValueVariant{true});
    registry.reset();
    const json expected{
        {"mod_id", "bare"}, {"mod_version", "2.0.0"}, {"recomp_version", "0.3.176-test"}, {"storage", nullptr}};
    EXPECT_EQ(dwg::test::read_file_text(mod_file("bare")), python_dumps(expected));

    Config config;
    config.set_id("bare");
    EXPECT_FALSE(recomp::mods::parse_mod_config_storage("bare", config));
}

TEST_F(ModConfigSaver, StoredFilesThatAreRefusedLeaveTheDefaults) {
    struct Case {
        std::string name;
        json file;
        bool accepted; // its values were taken
        bool result;
        ConfigValueVariant speed;
    };
    const std::vector<Case> cases = {
        {"this mod's file", json{{"mod_id", "m"}, {"storage", {{"speed", 5}}}}, true, true, 5.0},
        {"an option missing from storage", json{{"mod_id", "m"}, {"storage", json::object()}}, true, true, 1.0},
        {"another mod's file", json{{"mod_id", "other"}, {"storage", {{"speed", 5}}}}, false, false, 1.0},
        {"an id that is no string", json{{"mod_id", 5}, {"storage", {{"speed", 5}}}}, false, false, 1.0},
        {"no id", json{{"storage", {{"speed", 5}}}}, false, false, 1.0},
        {"storage null", json{{"mod_id", "m"}, {"storage", nullptr}}, false, false, 1.0},
        {"no storage", json{{"mod_id", "m"}}, false, false, 1.0},
        // The configuration store cannot read values from these at all and treats the file as
        // unreadable (no backup here): defaults, and true, before the check is reached.
        {"storage an array", json{{"mod_id", "m"}, {"storage", json::array({5})}}, false, true, 1.0},
        {"storage a string", json{{"mod_id", "m"}, {"storage", "speed"}}, false, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(mod_file("m"), c.file.dump());
        auto config = options_config("m");
        config->set_option_value("name", std::string("changed before reading"));
        EXPECT_EQ(recomp::mods::parse_mod_config_storage("m", *config), c.result);
        EXPECT_EQ(config->get_option_value("speed"), c.speed);
        EXPECT_EQ(config->get_option_value("name"),
                  ConfigValueVariant{std::string(c.accepted ? "anon" : "changed before reading")})
            << "a refused file changes no value";
    }
    fs::remove(mod_file("m"));
    auto config = options_config("m");
    EXPECT_TRUE(recomp::mods::parse_mod_config_storage("m", *config)) << "no file: the defaults, and true";
    EXPECT_FALSE(fs::exists(mod_file("m"))) << "nothing is written for a missing file";
}

TEST_F(ModConfigSaver, ABurstWritesEachFileOnceConfigurationsFirst) {
    auto registry = make_registry();
    add_mod(*registry, {.id = "one"}, options_config("one"));
    add_mod(*registry, {.id = "two"}, options_config("two"));
    add_mod(*registry, {.id = "three", .enabled_by_default = false});
    registry->load_mods_config();
    mods_test::WriteRecorder recorder;

    registry->set_mod_config_value("one", "speed", ConfigValueVariant{3.0});
    registry->set_mod_config_value("two", "flag", ConfigValueVariant{true});
    registry->enable_mod("three", true, true);
    registry->set_mod_config_value("one", "speed", ConfigValueVariant{4.0});
    registry->set_mod_index("", "three", 0);
    settle(*registry);

    clock_.advance(period * 9 / 10);
    ASSERT_TRUE(clock_.wait_for_reads(3)) << "the saver stopped looking at the clock: it wrote early";
    EXPECT_TRUE(recorder.names().empty());

    clock_.advance(period * 2 / 10);
    ASSERT_TRUE(recorder.wait_for("mods.json"));
    Strings names = recorder.names();
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names.back(), "mods.json");
    EXPECT_EQ(recorder.count("one.json"), 1u);
    EXPECT_EQ(recorder.count("two.json"), 1u);
    EXPECT_EQ(json::parse(dwg::test::read_file_text(mod_file("one")))["storage"]["speed"], 4);

    registry.reset();
    EXPECT_EQ(recorder.names(), names) << "nothing was left for the end";
    std::string latest;
    std::unordered_set<std::string> enabled;
    Strings order;
    ASSERT_TRUE(recomp::mods::parse_mods_config(folder_->path() / "mods.json", latest, enabled, order));
    EXPECT_TRUE(enabled.contains("three"));
    EXPECT_EQ(order, (Strings{"three", "one", "two"}));
}

TEST_F(ModConfigSaver, EachRequestRestartsTheQuietPeriod) {
    auto registry = make_registry();
    add_mod(*registry, {.id = "slider"}, options_config("slider"));
    mods_test::WriteRecorder recorder;
    for (double value : {10.0, 20.0, 30.0}) {
        registry->set_mod_config_value("slider", "speed", ConfigValueVariant{value});
        settle(*registry);
        clock_.advance(period / 2);
        ASSERT_TRUE(clock_.wait_for_reads(3));
        EXPECT_TRUE(recorder.names().empty()) << value;
    }
    clock_.advance(period * 4 / 10);
    ASSERT_TRUE(clock_.wait_for_reads(3));
    EXPECT_TRUE(recorder.names().empty()) << "nine tenths of a period after the last change";
    clock_.advance(period * 2 / 10);
    ASSERT_TRUE(recorder.wait_for("slider.json"));
    registry.reset();
    EXPECT_EQ(recorder.names(), Strings{"slider.json"});
    EXPECT_EQ(json::parse(dwg::test::read_file_text(mod_file("slider")))["storage"]["speed"], 30);
}

TEST_F(ModConfigSaver, ARequestForAModThatARescanRemovedWritesNothing) {
    auto registry = make_registry();
    add_mod(*registry, {.id = "gone"}, options_config("gone"));
    add_mod(*registry, {.id = "kept"}, options_config("kept"));
    mods_test::WriteRecorder recorder;
    registry->set_mod_config_value("gone", "speed", ConfigValueVariant{5.0});
    registry->set_mod_config_value("kept", "speed", ConfigValueVariant{6.0});
    registry->close_mods();
    auto reopened = options_config("kept");
    reopened->set_option_value("speed", 8.0);
    add_mod(*registry, {.id = "kept"}, reopened);
    registry.reset();
    EXPECT_EQ(recorder.names(), Strings{"kept.json"});
    EXPECT_FALSE(fs::exists(mod_file("gone")));
    EXPECT_EQ(json::parse(dwg::test::read_file_text(mod_file("kept")))["storage"]["speed"], 8)
        << "the mod as it is opened now";
}

TEST_F(ModConfigSaver, AChangeFollowedAtOnceByTheEndIsOnDisk) {
    // The real clock and period: the end comes long before the second is over.
    auto registry = make_registry(recomp::mods::SaverTiming{});
    add_mod(*registry, {.id = "quick", .enabled_by_default = false}, options_config("quick"));
    add_mod(*registry, {.id = "toggled", .enabled_by_default = false});
    registry->load_mods_config();
    registry->set_mod_config_value("quick", "speed", ConfigValueVariant{42.0});
    registry->enable_mod("toggled", true, true);
    registry.reset();
    EXPECT_EQ(json::parse(dwg::test::read_file_text(mod_file("quick")))["storage"]["speed"], 42);
    std::string latest;
    std::unordered_set<std::string> enabled;
    Strings order;
    ASSERT_TRUE(recomp::mods::parse_mods_config(folder_->path() / "mods.json", latest, enabled, order));
    EXPECT_EQ(enabled, std::unordered_set<std::string>{"toggled"});
}

TEST_F(ModConfigSaver, AnIdleSaverEndsWithoutWriting) {
    mods_test::WriteRecorder recorder;
    {
        ModRegistry registry;
        registry.set_mods_config_path(folder_->path() / "mods.json");
        add_mod(registry, {.id = "idle"}, options_config("idle"));
        registry.load_mods_config();
    }
    EXPECT_TRUE(recorder.names().empty());
    EXPECT_FALSE(fs::exists(folder_->path() / "mods.json"));
}

} // namespace
