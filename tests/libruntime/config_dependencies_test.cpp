#include "config_test_support.hpp"

#include "recomp/config.hpp"

#include <gtest/gtest.h>

namespace {

using recomp::config::Config;
using recomp::config::ConfigOptionDependency;
using recomp::config::ConfigOptionUpdateContext;
using recomp::config::ConfigValueVariant;
using Update = recomp::config::ConfigOptionUpdateType;
using Updates = std::vector<ConfigOptionUpdateContext>;

// Options: 0 "a" (enum), 1 "b" (bool), 2 "c" (enum), 3 "locked" (bool, hidden by its own flag).
void add_options(Config& config) {
    config.add_enum_option("a", "A", "", {{0u, "Zero"}, {1u, "One"}, {2u, "Two"}}, 0);
    config.add_bool_option("b", "B", "", false);
    config.add_enum_option("c", "C", "", {{0u, "Zero"}, {1u, "One"}}, 0);
    config.add_bool_option("locked", "Locked", "", false, true);
}

TEST(ConfigDependencies, DisableFollowsTheSourceAndReportsOnlyChanges) {
    Config config{"Test", "test"};
    add_options(config);
    config.add_option_disable_dependency("b", "a", {uint32_t{1}});

    config.set_option_value("a", uint32_t{1});
    EXPECT_TRUE(config.is_config_option_disabled(1));
    EXPECT_EQ(config.take_option_updates(), (Updates{{1, {Update::Disabled}}}));

    config.set_option_value("a", uint32_t{1});
    EXPECT_TRUE(config.get_option_updates().empty());

    config.set_option_value("a", uint32_t{2});
    EXPECT_FALSE(config.is_config_option_disabled(1));
    EXPECT_EQ(config.take_option_updates(), (Updates{{1, {Update::Disabled}}}));

    // A trigger of another alternative never matches, however equal the numbers look.
    config.add_option_disable_dependency("c", "a", {2.0});
    config.set_option_value("a", uint32_t{0});
    config.set_option_value("a", uint32_t{2});
    EXPECT_FALSE(config.is_config_option_disabled(2));
}

TEST(ConfigDependencies, HiddenRespectsOwnFlagAndLastTriggerList) {
    Config config{"Test", "test"};
    add_options(config);
    config.add_option_hidden_dependency("locked", "a", {uint32_t{1}});
    // Two sources for "b": the list given last applies to both.
    config.add_option_hidden_dependency("b", "a", {uint32_t{1}});
    config.add_option_hidden_dependency("b", "c", {uint32_t{2}, uint32_t{0}});

    config.set_option_value("a", uint32_t{1});
    EXPECT_FALSE(config.is_config_option_hidden(1)) << "1 is no longer a trigger of b";
    EXPECT_TRUE(config.is_config_option_hidden(3));
    EXPECT_TRUE(config.get_option_updates().empty()) << "an option hidden by its own flag reports nothing";

    config.set_option_value("a", uint32_t{2});
    EXPECT_TRUE(config.is_config_option_hidden(1));
    config.set_option_value("a", uint32_t{0});
    config.set_option_value("c", uint32_t{1});
    EXPECT_FALSE(config.is_config_option_hidden(1));
    config.set_option_value("c", uint32_t{0});
    EXPECT_TRUE(config.is_config_option_hidden(1));
    EXPECT_EQ(config.take_option_updates(), (Updates{{1, {Update::Hidden, Update::Hidden, Update::Hidden}}}));

    // A manual change lasts until the source is derived again.
    config.update_option_hidden("b", false);
    EXPECT_FALSE(config.is_config_option_hidden(1));
    config.derive_option_dependencies(2);
    EXPECT_TRUE(config.is_config_option_hidden(1));
}

TEST(ConfigDependencies, TemporaryEditsSwitchDependentsAndRevertSwitchesBack) {
    Config config{"Graphics", "graphics", true};
    add_options(config);
    config.add_option_disable_dependency("b", "a", {uint32_t{2}});
    config.set_option_value("a", uint32_t{2});
    EXPECT_TRUE(config.is_config_option_disabled(1));
    EXPECT_EQ(config.get_option_value("a"), ConfigValueVariant{uint32_t{0}});
    config.revert_temp_config();
    EXPECT_FALSE(config.is_config_option_disabled(1));
}

TEST(ConfigDependencies, PresentationTextsAndEnumEntries) {
    Config config{"Test", "test"};
    add_options(config);
    EXPECT_EQ(config.get_enum_option_details(0), "");
    EXPECT_FALSE(config.get_enum_option_disabled(0, 1));

    config.update_enum_option_disabled("a", 1, true);
    config.update_enum_option_disabled("a", 1, true);
    EXPECT_TRUE(config.get_enum_option_disabled(0, 1));
    EXPECT_FALSE(config.get_enum_option_disabled(0, 2));
    config.update_option_enum_details("a", "details");
    config.update_option_enum_details("a", "details");
    EXPECT_EQ(config.get_enum_option_details(0), "details");
    config.update_option_description("c", "new words");
    config.update_option_description("c", "new words");
    EXPECT_EQ(config.get_option("c").description, "new words");
    config.update_enum_option_disabled("a", 1, false);
    EXPECT_FALSE(config.get_enum_option_disabled(0, 1));

    EXPECT_EQ(config.get_option_updates(),
              (Updates{{0, {Update::EnumDisabled, Update::EnumDisabled, Update::EnumDetails, Update::EnumDetails,
                            Update::EnumDisabled}},
                       {2, {Update::Description, Update::Description}}}));
}

TEST(ConfigDependencies, ReportsGroupPerOptionInFirstReportOrder) {
    Config config{"Test", "test"};
    add_options(config);
    config.report_config_option_update(2, Update::Value);
    config.report_config_option_update(0, Update::Hidden);
    config.report_config_option_update(2, Update::Disabled);
    EXPECT_EQ(config.get_option_updates(),
              (Updates{{2, {Update::Value, Update::Disabled}}, {0, {Update::Hidden}}}));
}

TEST(ConfigDependencies, TableCheck) {
    ConfigOptionDependency table;
    EXPECT_TRUE(table.check_option_dependencies(0, uint32_t{1}).empty());
    table.add_option_dependency(1, 0, {std::monostate{}, std::string("x")});
    table.add_option_dependency(2, 0, {true});
    using Result = std::unordered_map<size_t, bool>;
    EXPECT_EQ(table.check_option_dependencies(0, std::monostate{}), (Result{{1, true}, {2, false}}));
    EXPECT_EQ(table.check_option_dependencies(0, std::string("x")), (Result{{1, true}, {2, false}}));
    EXPECT_EQ(table.check_option_dependencies(0, true), (Result{{1, false}, {2, true}}));
}

TEST(ConfigDependencies, LoadDerivesEverythingAndEmptiesTheUpdates) {
    config_test::TempConfigFolder folder;
    config_test::write_file(folder.file("test.json"), R"({"a": "two", "c": "One"})");
    Config config{"Test", "test"};
    add_options(config);
    config.add_option_disable_dependency("b", "a", {uint32_t{2}});
    config.report_config_option_update(3, Update::Value);
    ASSERT_TRUE(config.load_config());
    EXPECT_TRUE(config.is_config_option_disabled(1));
    EXPECT_TRUE(config.get_option_updates().empty());

    // Added after loading: no effect until the source changes.
    config.add_option_hidden_dependency("b", "c", {uint32_t{1}});
    EXPECT_FALSE(config.is_config_option_hidden(1));
    config.set_option_value("c", uint32_t{1});
    EXPECT_TRUE(config.is_config_option_hidden(1));
}

} // namespace
