#include "manifest_fixtures.hpp"

#include "recomp/mods/config_schema.hpp"

#include <gtest/gtest.h>

namespace {

using mods_test::edited;
using mods_test::parse;
using mods_test::unset_param;
using mods_test::with_options;
using nlohmann::json;
using recomp::config::Config;
using recomp::config::ConfigOptionType;
using recomp::config::ConfigValueVariant;
using recomp::mods::ModOpenError;

json enum_option(const std::string& id, json entries) {
    return json{{"id", id}, {"name", id}, {"type", "Enum"}, {"options", std::move(entries)}};
}

json typed_option(const std::string& id, const std::string& type) {
    return json{{"id", id}, {"name", id}, {"type", type}};
}

json with(json option, const std::string& key, json value) {
    option[key] = std::move(value);
    return option;
}

json rule(const std::string& source, json matches) {
    return json{{"id", source}, {"matches", std::move(matches)}};
}

struct SchemaCase {
    std::string name;
    std::string text;
    ModOpenError code;
    std::string param;
};

std::vector<SchemaCase> refused_schemas() {
    using E = ModOpenError;
    json number = typed_option("n", "Number");
    json flag = typed_option("b", "Bool");
    json level = enum_option("level", json::array({"Low", "Mid", "High"}));
    return {
        {"schema without options", edited([](json& m) { m["config_schema"] = json::object(); }),
         E::MissingConfigSchemaField, "options"},
        {"options not an array", edited([](json& m) { m["config_schema"] = json{{"options", json::object()}}; }),
         E::IncorrectManifestFieldType, "options"},
        {"option not an object", with_options(json::array({3})), E::MissingConfigSchemaField, "id"},
        {"option without id", with_options(json::array({json{{"name", "x"}, {"type", "Bool"}}})),
         E::MissingConfigSchemaField, "id"},
        {"option without name", with_options(json::array({json{{"id", "x"}, {"type", "Bool"}}})),
         E::MissingConfigSchemaField, "name"},
        {"option without type", with_options(json::array({json{{"id", "x"}, {"name", "x"}}})),
         E::MissingConfigSchemaField, "type"},
        {"name as a number", with_options(json::array({with(flag, "name", 4)})), E::IncorrectConfigSchemaType,
         "name"},
        {"description as a number", with_options(json::array({with(flag, "description", 4)})),
         E::IncorrectConfigSchemaType, "description"},
        {"type in lower case", with_options(json::array({typed_option("x", "enum")})), E::IncorrectConfigSchemaType,
         "type"},
        {"type as a number", with_options(json::array({with(flag, "type", 1)})), E::IncorrectConfigSchemaType,
         "type"},
        {"enum entries differing only in case", with_options(json::array({enum_option("e", {"A", "a"})})),
         E::DuplicateEnumStrings, "options"},
        {"enum entries not an array", with_options(json::array({enum_option("e", "A")})),
         E::IncorrectConfigSchemaType, "options"},
        {"enum entry a number", with_options(json::array({enum_option("e", json::array({"A", 2}))})),
         E::IncorrectConfigSchemaType, "options"},
        {"enum without entries but with a default",
         with_options(json::array({with(typed_option("e", "Enum"), "default", "A")})), E::InvalidConfigSchemaDefault,
         "default"},
        {"enum default naming no entry", with_options(json::array({with(level, "default", "Ultra")})),
         E::InvalidConfigSchemaDefault, "default"},
        {"enum default as a number", with_options(json::array({with(level, "default", 0)})),
         E::IncorrectConfigSchemaType, "default"},
        {"precision 2.0", with_options(json::array({with(number, "precision", 2.0)})), E::IncorrectConfigSchemaType,
         "precision"},
        {"min as text, max too: min is read first",
         with_options(json::array({with(with(number, "max", "9"), "min", "0")})), E::IncorrectConfigSchemaType,
         "min"},
        {"step as a boolean", with_options(json::array({with(number, "step", true)})), E::IncorrectConfigSchemaType,
         "step"},
        {"percent as a number", with_options(json::array({with(number, "percent", 1)})), E::IncorrectConfigSchemaType,
         "percent"},
        {"number default as text", with_options(json::array({with(number, "default", "1")})),
         E::IncorrectConfigSchemaType, "default"},
        {"string default as a number", with_options(json::array({with(typed_option("s", "String"), "default", 1)})),
         E::IncorrectConfigSchemaType, "default"},
        {"bool default as text", with_options(json::array({with(flag, "default", "true")})),
         E::IncorrectConfigSchemaType, "default"},
        {"disabled_from naming a Number option",
         with_options(json::array({number, with(flag, "disabled_from", rule("n", 1))})),
         E::InvalidDisableOptionDependency, "disabled_from"},
        {"hidden_from naming a Number option",
         with_options(json::array({number, with(flag, "hidden_from", rule("n", 1))})),
         E::InvalidHiddenOptionDependency, "hidden_from"},
        {"disabled_from naming a String option",
         with_options(json::array({typed_option("s", "String"), with(flag, "disabled_from", rule("s", "x"))})),
         E::InvalidDisableOptionDependency, "disabled_from"},
        {"disabled_from not an object", with_options(json::array({level, with(flag, "disabled_from", "level")})),
         E::InvalidDisableOptionDependency, "disabled_from"},
        {"rule without id",
         with_options(json::array({level, with(flag, "hidden_from", json{{"matches", json::array({"Low"})}})})),
         E::InvalidHiddenOptionDependency, "hidden_from"},
        {"rule naming an unknown option",
         with_options(json::array({level, with(flag, "disabled_from", rule("nope", json::array({"Low"})))})),
         E::InvalidDisableOptionDependency, "disabled_from"},
        {"rule without matches",
         with_options(json::array({level, with(flag, "disabled_from", json{{"id", "level"}})})),
         E::InvalidDisableOptionDependency, "disabled_from"},
        {"enum rule whose first text names no entry",
         with_options(json::array({level, with(flag, "disabled_from", rule("level", json::array({"Ultra", "Low"})))})),
         E::InvalidDisableOptionDependency, "disabled_from"},
        {"enum rule with matches as one string",
         with_options(json::array({level, with(flag, "disabled_from", rule("level", "Low"))})),
         E::InvalidDisableOptionDependency, "disabled_from"},
        {"bool rule with matches as text",
         with_options(json::array({flag, with(number, "hidden_from", rule("b", "true"))})),
         E::InvalidHiddenOptionDependency, "hidden_from"},
        {"a broken hidden rule after a good disable rule",
         with_options(json::array({flag, with(with(number, "disabled_from", rule("b", true)), "hidden_from", 7)})),
         E::InvalidHiddenOptionDependency, "hidden_from"},
    };
}

TEST(ConfigSchema, RefusedSchemas) {
    for (const SchemaCase& c : refused_schemas()) {
        SCOPED_TRACE(c.name);
        Config config;
        auto parsed = parse(c.text, &config);
        EXPECT_EQ(parsed.code, c.code);
        EXPECT_EQ(parsed.error_param, c.param);

        // Without a configuration the options are still validated, but rules are not read.
        bool rule_failure =
            c.code == ModOpenError::InvalidDisableOptionDependency || c.code == ModOpenError::InvalidHiddenOptionDependency;
        auto validated = parse(c.text, nullptr);
        EXPECT_EQ(validated.code, rule_failure ? ModOpenError::Good : c.code);
        EXPECT_EQ(validated.error_param, rule_failure ? unset_param : c.param);
    }
}

TEST(ConfigSchema, OptionsCarryTheirKindDataAndDefaults) {
    json options = json::array({
        with(with(enum_option("quality", json::array({"Low", "Mid", "High"})), "default", "hIGH"), "description",
             "How good"),
        enum_option("empty_enum", json::array()),
        json{{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}, {"min", -2}, {"max", 10.5}, {"step", 0.25},
             {"precision", 2}, {"percent", true}, {"default", 3}},
        json{{"id", "wrap"}, {"name", "Wrap"}, {"type", "Number"}, {"precision", 4294967298u}},
        json{{"id", "neg"}, {"name", "Neg"}, {"type", "Number"}, {"precision", -1}},
        with(typed_option("title", "String"), "default", "Hello"),
        typed_option("plain", "String"),
        with(typed_option("on", "Bool"), "default", true),
        // Keys of other kinds are ignored.
        with(with(typed_option("off", "Bool"), "min", "not a number"), "options", 5),
    });
    Config config;
    auto parsed = parse(with_options(options), &config);
    ASSERT_EQ(parsed.code, ModOpenError::Good) << parsed.error_param;
    ASSERT_EQ(config.get_option_count(), 9u);

    auto quality = config.get_option("quality");
    EXPECT_EQ(quality.name, "quality");
    EXPECT_EQ(quality.description, "How good");
    EXPECT_FALSE(quality.hidden);
    ASSERT_EQ(quality.type, ConfigOptionType::Enum);
    const auto& entries = std::get<recomp::config::ConfigOptionEnum>(quality.variant);
    ASSERT_EQ(entries.options.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries.options[i].value, i);
        EXPECT_EQ(entries.options[i].key, entries.options[i].name);
    }
    EXPECT_EQ(entries.options[2].key, "High");
    EXPECT_EQ(entries.default_value, 2u) << "a default in another case selects its entry";
    EXPECT_EQ(config.get_option_value("quality"), ConfigValueVariant{uint32_t{2}});

    auto empty_enum = config.get_option("empty_enum");
    EXPECT_TRUE(std::get<recomp::config::ConfigOptionEnum>(empty_enum.variant).options.empty());
    EXPECT_EQ(config.get_option_value("empty_enum"), ConfigValueVariant{uint32_t{0}});
    EXPECT_EQ(empty_enum.description, "");

    auto speed = std::get<recomp::config::ConfigOptionNumber>(config.get_option("speed").variant);
    EXPECT_EQ(speed.min, -2.0);
    EXPECT_EQ(speed.max, 10.5);
    EXPECT_EQ(speed.step, 0.25);
    EXPECT_EQ(speed.precision, 2);
    EXPECT_TRUE(speed.percent);
    EXPECT_EQ(speed.default_value, 3.0);
    EXPECT_EQ(config.get_option_value("speed"), ConfigValueVariant{3.0});
    EXPECT_EQ(std::get<recomp::config::ConfigOptionNumber>(config.get_option("wrap").variant).precision, 2)
        << "precision keeps the low 32 bits";
    EXPECT_EQ(std::get<recomp::config::ConfigOptionNumber>(config.get_option("neg").variant).precision, -1);
    auto absent_number = std::get<recomp::config::ConfigOptionNumber>(config.get_option("wrap").variant);
    EXPECT_EQ(absent_number.min, 0.0);
    EXPECT_EQ(absent_number.max, 0.0);
    EXPECT_EQ(absent_number.step, 0.0);
    EXPECT_FALSE(absent_number.percent);
    EXPECT_EQ(absent_number.default_value, 0.0);

    EXPECT_EQ(config.get_option("title").type, ConfigOptionType::String);
    EXPECT_EQ(config.get_option_value("title"), ConfigValueVariant{std::string("Hello")});
    EXPECT_EQ(config.get_option_value("plain"), ConfigValueVariant{std::string()});
    EXPECT_EQ(config.get_option("on").type, ConfigOptionType::Bool);
    EXPECT_EQ(config.get_option_value("on"), ConfigValueVariant{true});
    EXPECT_EQ(config.get_option_value("off"), ConfigValueVariant{false});

    // Validation alone stores nothing.
    Config untouched;
    EXPECT_EQ(parse(with_options(options), nullptr).code, ModOpenError::Good);
    EXPECT_EQ(untouched.get_option_count(), 0u);
}

TEST(ConfigSchema, OptionsBeforeAFailureStayInTheConfig) {
    Config config;
    auto parsed = parse(with_options(json::array({typed_option("first", "Bool"), typed_option("second", "bool")})),
                        &config);
    EXPECT_EQ(parsed.code, ModOpenError::IncorrectConfigSchemaType);
    EXPECT_EQ(config.get_option_count(), 1u);
    EXPECT_TRUE(config.has_option("first"));
}

// Options: 0 level (Enum Low/Mid/High), 1 flag (Bool), 2 target (Bool) carrying the rule under test.
struct RuleOutcome {
    ModOpenError code;
    Config config;
};

RuleOutcome parse_rule(const std::string& key, json the_rule) {
    RuleOutcome outcome{ModOpenError::Good, Config{}};
    json options = json::array({enum_option("level", json::array({"Low", "Mid", "High"})), typed_option("flag", "Bool"),
                                with(typed_option("target", "Bool"), key, std::move(the_rule))});
    outcome.code = parse(with_options(options), &outcome.config).code;
    return outcome;
}

TEST(ConfigSchema, EnumRuleKeepsTheValuesBeforeTheFirstUnknownText) {
    for (const std::string key : {"disabled_from", "hidden_from"}) {
        SCOPED_TRACE(key);
        auto outcome = parse_rule(key, rule("level", json::array({"low", "Ultra", "High"})));
        ASSERT_EQ(outcome.code, ModOpenError::Good);
        auto schema = outcome.config.get_config_schema();
        const auto& table = key == "disabled_from" ? schema.disable_dependencies : schema.hidden_dependencies;
        const auto& other = key == "disabled_from" ? schema.hidden_dependencies : schema.disable_dependencies;
        EXPECT_EQ(table.trigger_values.at(2), std::vector<ConfigValueVariant>{uint32_t{0}});
        EXPECT_TRUE(table.dependents.at(0).contains(2));
        EXPECT_TRUE(other.trigger_values.empty());

        auto affected = [&] {
            return key == "disabled_from" ? outcome.config.is_config_option_disabled(2)
                                          : outcome.config.is_config_option_hidden(2);
        };
        outcome.config.set_option_value("level", uint32_t{2});
        EXPECT_FALSE(affected()) << "High came after the unknown text and is no trigger";
        outcome.config.set_option_value("level", uint32_t{0});
        EXPECT_TRUE(affected());
    }
}

TEST(ConfigSchema, BoolRuleFollowsItsSource) {
    auto outcome = parse_rule("hidden_from", rule("flag", true));
    ASSERT_EQ(outcome.code, ModOpenError::Good);
    outcome.config.set_option_value("flag", true);
    EXPECT_TRUE(outcome.config.is_config_option_hidden(2));
    EXPECT_FALSE(outcome.config.is_config_option_disabled(2));
    outcome.config.set_option_value("flag", false);
    EXPECT_FALSE(outcome.config.is_config_option_hidden(2));

    auto disabled_when_false = parse_rule("disabled_from", rule("flag", false));
    ASSERT_EQ(disabled_when_false.code, ModOpenError::Good);
    disabled_when_false.config.set_option_value("flag", true);
    EXPECT_FALSE(disabled_when_false.config.is_config_option_disabled(2));
    disabled_when_false.config.set_option_value("flag", false);
    EXPECT_TRUE(disabled_when_false.config.is_config_option_disabled(2));
}

TEST(ConfigSchema, RuleMayNameAnOptionDeclaredAfterIt) {
    json options = json::array({with(typed_option("early", "Bool"), "disabled_from", rule("late", true)),
                                typed_option("late", "Bool"),
                                // An option may even depend on itself.
                                with(typed_option("self", "Bool"), "hidden_from", rule("self", true))});
    Config config;
    auto parsed = parse(with_options(options), &config);
    ASSERT_EQ(parsed.code, ModOpenError::Good) << parsed.error_param;
    config.set_option_value("late", true);
    EXPECT_TRUE(config.is_config_option_disabled(0));
    config.set_option_value("self", true);
    EXPECT_TRUE(config.is_config_option_hidden(2));
}

TEST(ConfigSchema, BrokenRulePassesWithoutAConfig) {
    std::string text = with_options(json::array({with(typed_option("x", "Bool"), "disabled_from", "garbage")}));
    EXPECT_EQ(parse(text, nullptr).code, ModOpenError::Good);
    Config config;
    EXPECT_EQ(parse(text, &config).code, ModOpenError::InvalidDisableOptionDependency);
}

TEST(ConfigSchema, DependencyMatchesByKindOfSource) {
    recomp::config::ConfigOption source;
    source.type = ConfigOptionType::Enum;
    source.variant = recomp::config::ConfigOptionEnum{{{0u, "Zero"}, {1u, "One"}, {2u, "Two"}}, 0};
    using Values = std::vector<ConfigValueVariant>;
    EXPECT_EQ(recomp::mods::parse_config_option_dependency_matches(json::array({"two", "ZERO"}), source),
              (Values{uint32_t{2}, uint32_t{0}}));
    EXPECT_EQ(recomp::mods::parse_config_option_dependency_matches(json::array({"One", 1}), source), Values{})
        << "matches of an Enum source must all be strings";
    EXPECT_EQ(recomp::mods::parse_config_option_dependency_matches(json(true), source), Values{});

    source.type = ConfigOptionType::Bool;
    source.variant = recomp::config::ConfigOptionBool{};
    EXPECT_EQ(recomp::mods::parse_config_option_dependency_matches(json(false), source), Values{false});
    EXPECT_EQ(recomp::mods::parse_config_option_dependency_matches(json::array({true}), source), Values{});

    source.type = ConfigOptionType::Number;
    source.variant = recomp::config::ConfigOptionNumber{};
    EXPECT_EQ(recomp::mods::parse_config_option_dependency_matches(json(1), source), Values{});
}

} // namespace
