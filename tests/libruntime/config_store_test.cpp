#include "recomp/config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

using recomp::config::Config;
using recomp::config::ConfigOption;
using recomp::config::ConfigOptionEnum;
using recomp::config::ConfigOptionEnumOption;
using recomp::config::ConfigOptionNumber;
using recomp::config::ConfigOptionType;
using recomp::config::ConfigOptionUpdateContext;
using recomp::config::ConfigOptionUpdateType;
using recomp::config::ConfigValueVariant;
using recomp::config::OptionChangeContext;

enum class Mode : uint8_t { Windowed = 0, Fullscreen = 1, Borderless = 7 };

struct Call {
    ConfigValueVariant new_value;
    ConfigValueVariant old_value;
    OptionChangeContext context;
    friend bool operator==(const Call& a, const Call& b) {
        // Compared by alternative and bits so that a recorded NaN matches itself.
        auto same = [](const ConfigValueVariant& x, const ConfigValueVariant& y) {
            if (x.index() != y.index()) {
                return false;
            }
            if (const double* dx = std::get_if<double>(&x)) {
                double dy = std::get<double>(y);
                return (std::isnan(*dx) && std::isnan(dy)) || *dx == dy;
            }
            return x == y;
        };
        return same(a.new_value, b.new_value) && same(a.old_value, b.old_value) && a.context == b.context;
    }
};

// Records every call of the option's change callback.
std::shared_ptr<std::vector<Call>> record_calls(Config& config, const std::string& id) {
    auto calls = std::make_shared<std::vector<Call>>();
    config.add_option_change_callback(id, [calls](ConfigValueVariant n, ConfigValueVariant o, OptionChangeContext c) {
        calls->push_back({n, o, c});
    });
    return calls;
}

void add_sample_options(Config& config) {
    config.add_enum_option("mode", "Mode", "Window mode",
                           {{Mode::Windowed, "Windowed"}, {Mode::Fullscreen, "Fullscreen"},
                            {Mode::Borderless, "Borderless", "Borderless window"}},
                           static_cast<uint32_t>(Mode::Fullscreen));
    config.add_number_option("scale", "Scale", "", 0.5, 4.0, 0.5, 1, false, 1.5);
    config.add_string_option("name", "Name", "", "player");
    config.add_bool_option("vsync", "VSync", "", true);
}

TEST(ConfigStore, ConstructionSetsIdentity) {
    Config ordinary{"Graphics", "graphics", true};
    EXPECT_EQ(ordinary.get_name(), "Graphics");
    EXPECT_EQ(ordinary.get_id(), "graphics");
    EXPECT_EQ(ordinary.get_file_name(), "graphics.json");
    EXPECT_TRUE(ordinary.get_requires_apply());
    EXPECT_FALSE(ordinary.is_mod_config());
    EXPECT_FALSE(ordinary.is_loaded());

    Config mod;
    EXPECT_EQ(mod.get_name(), "Mod Config");
    EXPECT_EQ(mod.get_id(), "");
    EXPECT_FALSE(mod.get_requires_apply());
    EXPECT_TRUE(mod.is_mod_config());
    mod.set_id("some_mod");
    mod.set_mod_version("1.2.0");
    EXPECT_EQ(mod.get_file_name(), "some_mod.json");
    EXPECT_EQ(mod.get_mod_version(), "1.2.0");
}

TEST(ConfigStore, RegistrationStoresDefaultsOfEachKind) {
    Config config{"Test", "test", true};
    add_sample_options(config);
    config.add_percent_number_option("volume", "Volume", "", 80.0);
    config.add_option(ConfigOption{"kindless", "Kindless", "", false, static_cast<ConfigOptionType>(9),
                                   ConfigOptionNumber{}});

    const std::pair<const char*, ConfigValueVariant> defaults[] = {
        {"mode", uint32_t{1}},  {"scale", 1.5},           {"name", std::string("player")},
        {"vsync", true},        {"volume", 80.0},         {"kindless", std::monostate{}},
        {"missing", std::monostate{}},
    };
    for (const auto& [id, expected] : defaults) {
        SCOPED_TRACE(id);
        EXPECT_EQ(config.get_option_default_value(id), expected);
        EXPECT_EQ(config.get_option_value(id), expected);
        EXPECT_EQ(config.get_temp_option_value(id), expected);
    }

    auto volume = std::get<ConfigOptionNumber>(config.get_option("volume").variant);
    EXPECT_EQ(volume.min, 0.0);
    EXPECT_EQ(volume.max, 100.0);
    EXPECT_EQ(volume.step, 1.0);
    EXPECT_EQ(volume.precision, 0);
    EXPECT_TRUE(volume.percent);

    auto mode = std::get<ConfigOptionEnum>(config.get_option(size_t{0}).variant);
    ASSERT_EQ(mode.options.size(), 3u);
    EXPECT_EQ(mode.options[2].value, 7u);
    EXPECT_EQ(mode.options[2].key, "Borderless");
    EXPECT_EQ(mode.options[2].name, "Borderless window");
    EXPECT_EQ(mode.options[0].name, "Windowed");
}

TEST(ConfigStore, OddRegistrations) {
    Config config{"Test", "test"};
    // An enum default that matches no entry is accepted as it is.
    config.add_enum_option("odd", "Odd", "", {{0, "Zero"}}, 42);
    EXPECT_EQ(config.get_option_value("odd"), ConfigValueVariant{uint32_t{42}});

    // A second registration of an id shadows the first one.
    config.add_bool_option("twice", "First", "", false);
    config.add_string_option("twice", "Second", "", "text");
    EXPECT_EQ(config.get_option_count(), 3u);
    EXPECT_EQ(config.get_option("twice").name, "Second");
    EXPECT_EQ(config.get_option(size_t{1}).name, "First");
    EXPECT_EQ(config.get_option_value("twice"), ConfigValueVariant{std::string("text")});

    // Data that contradicts a known type is refused at registration.
    ConfigOption mismatched{"bad", "Bad", "", false, ConfigOptionType::Bool, ConfigOptionNumber{}};
    EXPECT_THROW(config.add_option(mismatched), std::invalid_argument);
    EXPECT_FALSE(config.has_option("bad"));
}

TEST(ConfigStore, LookupFailures) {
    Config config{"Test", "test"};
    for (int i = 0; i < 5; ++i) {
        config.add_bool_option("b" + std::to_string(i), "B", "", false);
    }
    try {
        config.get_option(size_t{5});
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Option index out of range: 5");
    }
    try {
        config.get_option("nope");
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Option ID not found: nope");
    }

    // Operations given an unregistered id change nothing and never register it.
    config.set_option_value("nope", true);
    config.update_option_value("nope", true);
    config.apply_option_value("nope");
    config.update_option_disabled("nope", true);
    config.update_option_hidden("nope", true);
    config.update_enum_option_disabled("nope", 1, true);
    config.update_option_enum_details("nope", "x");
    config.update_option_description("nope", "x");
    EXPECT_THROW(config.add_option_change_callback("nope", {}), std::invalid_argument);
    EXPECT_THROW(config.add_option_disable_dependency("nope", "b0", {true}), std::invalid_argument);
    EXPECT_FALSE(config.has_option("nope"));
    EXPECT_EQ(config.get_option_value("nope"), ConfigValueVariant{});
    EXPECT_TRUE(config.get_option_updates().empty());
    EXPECT_TRUE(config.get_config_storage().value_map.count("nope") == 0);
}

struct RuleCase {
    const char* what;
    ConfigValueVariant initial;
    ConfigValueVariant next;
    bool expect_call;
};

TEST(ConfigStore, ChangeCallbackRuleOnPermanentChanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RuleCase cases[] = {
        {"same number", 2.0, 2.0, false},
        {"other number", 2.0, 3.0, true},
        {"NaN never equals", nan, nan, true},
        {"same text", std::string("a"), std::string("a"), false},
        {"other alternative with equal number", uint32_t{1}, 1.0, true},
        {"empty to empty", std::monostate{}, std::monostate{}, false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Config config{"Test", "test"};
        config.add_number_option("n", "N", "", 0, 10, 1, 2, false, 0.0);
        config.set_option_value("n", c.initial);
        auto calls = record_calls(config, "n");
        config.set_option_value("n", c.next);
        if (c.expect_call) {
            ASSERT_EQ(calls->size(), 1u);
            EXPECT_EQ((*calls)[0], (Call{c.next, c.initial, OptionChangeContext::Permanent}));
        } else {
            EXPECT_TRUE(calls->empty());
        }
        EXPECT_EQ(config.get_option_value("n").index(), c.next.index());
        EXPECT_TRUE(config.get_option_updates().empty()) << "set_option_value reports nothing";
    }
}

TEST(ConfigStore, TemporaryEditsApplyAndRevert) {
    Config config{"Graphics", "graphics", true};
    add_sample_options(config);
    auto calls = record_calls(config, "scale");
    auto vsync_calls = record_calls(config, "vsync");

    config.set_option_value("scale", 2.5);
    EXPECT_EQ(config.get_option_value("scale"), ConfigValueVariant{1.5});
    EXPECT_EQ(config.get_temp_option_value("scale"), ConfigValueVariant{2.5});
    EXPECT_TRUE(config.is_dirty());
    EXPECT_EQ(*calls, (std::vector<Call>{{2.5, 1.5, OptionChangeContext::Temporary}}));

    config.set_option_value("scale", 1.5);
    EXPECT_FALSE(config.is_dirty());

    config.set_option_value("scale", 3.0);
    config.apply_option_value("scale");
    EXPECT_EQ(config.get_option_value("scale"), ConfigValueVariant{3.0});
    EXPECT_FALSE(config.is_dirty());
    EXPECT_EQ(calls->back(), (Call{3.0, 1.5, OptionChangeContext::Permanent}));

    calls->clear();
    config.set_option_value("scale", 0.5);
    EXPECT_TRUE(config.is_dirty());
    config.revert_temp_config();
    EXPECT_FALSE(config.is_dirty());
    EXPECT_EQ(config.get_temp_option_value("scale"), ConfigValueVariant{3.0});
    // Callbacks only where the temporary value differed; Value reports for every option in order.
    EXPECT_EQ(*calls, (std::vector<Call>{{0.5, 3.0, OptionChangeContext::Temporary},
                                        {3.0, 0.5, OptionChangeContext::Temporary}}));
    EXPECT_TRUE(vsync_calls->empty());
    std::vector<ConfigOptionUpdateContext> expected;
    for (size_t i = 0; i < 4; ++i) {
        expected.push_back({i, {ConfigOptionUpdateType::Value}});
    }
    EXPECT_EQ(config.get_option_updates(), expected);
}

TEST(ConfigStore, WithoutRequiresApplyRevertAndApplyDoNothing) {
    Config config{"Sound", "sound"};
    add_sample_options(config);
    auto calls = record_calls(config, "scale");
    config.set_option_value("scale", 2.0);
    calls->clear();
    config.revert_temp_config();
    config.apply_option_value("scale");
    EXPECT_TRUE(calls->empty());
    EXPECT_TRUE(config.get_option_updates().empty());
    EXPECT_EQ(config.get_option_value("scale"), ConfigValueVariant{2.0});
    EXPECT_EQ(config.get_temp_option_value("scale"), ConfigValueVariant{1.5}) << "temporary storage stays empty";
}

TEST(ConfigStore, CallbacksReplaceRunUnlockedAndPropagateFailures) {
    Config config{"Test", "test"};
    add_sample_options(config);

    int first = 0;
    int second = 0;
    config.add_option_change_callback("vsync", [&](auto, auto, auto) { ++first; });
    // The replacement reads the Config from inside the callback: no lock is held while it runs.
    config.add_option_change_callback("vsync", [&](auto, auto, auto) {
        ++second;
        EXPECT_EQ(config.get_option_value("vsync"), ConfigValueVariant{false});
        config.set_option_value("name", std::string("from callback"));
    });
    config.set_option_value("vsync", false);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(config.get_option_value("name"), ConfigValueVariant{std::string("from callback")});

    config.add_option_change_callback("scale", {});
    EXPECT_THROW(config.set_option_value("scale", 3.0), std::bad_function_call);
    EXPECT_EQ(config.get_option_value("scale"), ConfigValueVariant{3.0});

    config.add_option_change_callback("name", [](auto, auto, auto) { throw std::runtime_error("refused"); });
    EXPECT_THROW(config.set_option_value("name", std::string("x")), std::runtime_error);
    EXPECT_EQ(config.get_option_value("name"), ConfigValueVariant{std::string("x")});
}

TEST(ConfigStore, UpdateOptionValueReportsValueAndMoveKeepsState) {
    Config config{"Test", "test"};
    add_sample_options(config);
    auto calls = record_calls(config, "mode");
    config.update_option_value("mode", uint32_t{7});
    EXPECT_EQ(config.get_option_updates(),
              (std::vector<ConfigOptionUpdateContext>{{0, {ConfigOptionUpdateType::Value}}}));
    EXPECT_EQ(calls->size(), 1u);

    Config moved{std::move(config)};
    EXPECT_EQ(moved.get_option_value("mode"), ConfigValueVariant{uint32_t{7}});
    moved.set_option_value("mode", uint32_t{0});
    EXPECT_EQ(calls->size(), 2u) << "callbacks move with the Config";
    Config assigned{"Other", "other"};
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get_id(), "test");
    EXPECT_EQ(assigned.take_option_updates().size(), 1u);
    EXPECT_TRUE(assigned.get_option_updates().empty());
}

TEST(ConfigEnumEntries, LookupsFoldAsciiCaseOnly) {
    ConfigOptionEnum kind{{{1u, "Native"}, {2u, "Stretch"}, {3u, "\xC3\xA9t\xC3\xA9"}}, 1};
    EXPECT_EQ(kind.find_option_from_value(2)->key, "Stretch");
    EXPECT_EQ(kind.find_option_from_value(9), kind.options.end());
    EXPECT_EQ(kind.find_option_from_string("STRETCH")->value, 2u);
    EXPECT_EQ(kind.find_option_from_string("native")->value, 1u);
    EXPECT_EQ(kind.find_option_from_string("Stretc"), kind.options.end());
    EXPECT_EQ(kind.find_option_from_string("\xC3\xA9T\xC3\xA9")->value, 3u);
    EXPECT_EQ(kind.find_option_from_string("\xC3\x89t\xC3\xA9"), kind.options.end()) << "non-ASCII case differs";

    EXPECT_FALSE(kind.can_add_option("NATIVE", 5));
    EXPECT_FALSE(kind.can_add_option("Other", 2));
    EXPECT_TRUE(kind.can_add_option("Other", 5));
    EXPECT_TRUE(ConfigOptionEnum{}.can_add_option("Native", 1));
}

TEST(ConfigEnumEntries, BoolTexts) {
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"TRUE", true}, {"On", true},    {"yes", true},  {"yEs", true},  {"false", false},
        {"off", false}, {"no", false},  {"", false},     {"1", false},   {"yes ", false}, {"enabled", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(recomp::config::check_config_option_bool_string(text), expected);
    }
}

} // namespace
