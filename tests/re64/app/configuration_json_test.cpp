#include "re64/app/configuration_json.hpp"

#include "configuration_records.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

namespace {

using C = RE64::UserConfiguration;
using RE64::ConfigurationJSON;

std::string golden(const char* name) {
    return dwg::test::read_file_text(std::string(RE64_CONFIG_GOLDEN_DIR) + "/" + name);
}

std::string written(const C& record) {
    std::ostringstream stream;
    EXPECT_TRUE(ConfigurationJSON::write(record, stream));
    return stream.str();
}

TEST(ConfigurationJSON, WrittenFilesMatchTheGoldens) {
    EXPECT_EQ(written(C()), golden("default.json"));
    EXPECT_EQ(written(re64_test::changedConfiguration()), golden("changed.json"));
}

TEST(ConfigurationJSON, WrittenFilesReadBackEqual) {
    for (const C& record : {C(), re64_test::changedConfiguration()}) {
        std::istringstream stream(written(record));
        C read = re64_test::changedConfiguration();
        read.developerMode = !record.developerMode;
        EXPECT_TRUE(ConfigurationJSON::read(read, stream));
        EXPECT_EQ(read, record);
    }
}

TEST(ConfigurationJSON, ValuesOutsideTheTablesWriteTheFirstText) {
    C record;
    record.lightingMode = C::LightingMode(2);
    record.antialiasing = C::Antialiasing(4);
    record.graphicsAPI = C::GraphicsAPI(-1);
    record.upscale2D = C::Upscale2D(9);
    nlohmann::json document = nlohmann::json::parse(written(record));
    const nlohmann::json& configuration = document.at("configuration");
    EXPECT_EQ(configuration.at("lightingMode"), "Original");
    EXPECT_EQ(configuration.at("antialiasing"), "None");
    EXPECT_EQ(configuration.at("graphicsAPI"), "D3D12");
    EXPECT_EQ(configuration.at("upscale2D"), "Original");
    EXPECT_EQ(configuration.size(), 20u);
    EXPECT_EQ(document.size(), 1u);
}

TEST(ConfigurationJSON, AFailingStreamIsReported) {
    std::ostringstream stream;
    stream.setstate(std::ios::badbit);
    EXPECT_FALSE(ConfigurationJSON::write(C(), stream));
}

struct ReadCase {
    std::string name;
    std::string text;
    bool result;
    bool message;
    std::function<void(C&)> expect; // applied to a default record: what the read gives
    std::function<void(C&)> validated = nullptr; // then applied to that: what validation gives
};

TEST(ConfigurationJSON, ReadTable) {
    using A = C::GraphicsAPI;
    auto none = [](C&) {};
    const ReadCase cases[] = {
        {"empty file", "", false, true, none},
        {"empty array", "[]", false, true, none},
        {"null", "null", false, true, none},
        {"a number", "42", false, true, none},
        {"syntax error", R"({"configuration": {"developerMode": true)", false, true, none},
        {"empty object", "{}", true, false, none},
        {"configuration not an object", R"({"configuration": []})", false, true, none},
        {"configuration null", R"({"configuration": null})", false, true, none},
        {"only refreshRate", R"({"configuration": {"refreshRate": "Manual"}})", true, false,
         [](C& c) { c.refreshRate = C::RefreshRate::Manual; }},
        {"lower-case vulkan", R"({"configuration": {"graphicsAPI": "vulkan"}})", true, false,
         [](C& c) { c.graphicsAPI = A::D3D12; }, [](C& c) { c.graphicsAPI = A::Automatic; }},
        {"Vulkan", R"({"configuration": {"graphicsAPI": "Vulkan"}})", true, false,
         [](C& c) { c.graphicsAPI = A::Vulkan; }},
        {"filtering as a number", R"({"configuration": {"filtering": 2}})", true, false,
         [](C& c) { c.filtering = C::Filtering::Nearest; }},
        {"unknown upscale text", R"({"configuration": {"upscale2D": "Everything"}})", true, false,
         [](C& c) { c.upscale2D = C::Upscale2D::Original; }},
        {"null colour format", R"({"configuration": {"internalColorFormat": null}})", true, false,
         [](C& c) { c.internalColorFormat = C::InternalColorFormat::Standard; }},
        {"resolve as an object", R"({"configuration": {"hardwareResolve": {"a": 1}}})", true, false,
         [](C& c) { c.hardwareResolve = C::HardwareResolve::Disabled; }},
        {"refresh target true", R"({"configuration": {"refreshRateTarget": true}})", true, false,
         [](C& c) { c.refreshRateTarget = 1; }, [](C& c) { c.refreshRateTarget = 10; }},
        {"refresh target 59.9", R"({"configuration": {"refreshRateTarget": 59.9}})", true, false,
         [](C& c) { c.refreshRateTarget = 59; }},
        {"refresh target -59.9", R"({"configuration": {"refreshRateTarget": -59.9}})", true, false,
         [](C& c) { c.refreshRateTarget = -59; }, [](C& c) { c.refreshRateTarget = 10; }},
        {"refresh target 1e12", R"({"configuration": {"refreshRateTarget": 1e12}})", true, false,
         [](C& c) { c.refreshRateTarget = 2147483647; }, [](C& c) { c.refreshRateTarget = 1000; }},
        {"refresh target 2^63", R"({"configuration": {"refreshRateTarget": 9223372036854775808}})", true, false,
         [](C& c) { c.refreshRateTarget = 2147483647; }, [](C& c) { c.refreshRateTarget = 1000; }},
        {"refresh target -2^40", R"({"configuration": {"refreshRateTarget": -1099511627776}})", true, false,
         [](C& c) { c.refreshRateTarget = -2147483647 - 1; }, [](C& c) { c.refreshRateTarget = 10; }},
        {"refresh target text", R"({"configuration": {"refreshRateTarget": "60"}})", false, true, none},
        {"downsample false", R"({"configuration": {"downsampleMultiplier": false}})", true, false,
         [](C& c) { c.downsampleMultiplier = 0; }, [](C& c) { c.downsampleMultiplier = 1; }},
        {"buffering 1.7", R"({"configuration": {"displayBuffering": 1.7}})", true, false,
         [](C& c) { c.displayBuffering = C::DisplayBuffering::Triple; }},
        {"buffering true", R"({"configuration": {"graphicsAPI": "Vulkan", "displayBuffering": true}})", false, true,
         [](C& c) { c.graphicsAPI = A::Vulkan; }},
        {"multiplier 40", R"({"configuration": {"resolutionMultiplier": 40}})", true, false,
         [](C& c) { c.resolutionMultiplier = 40.0; }, [](C& c) { c.resolutionMultiplier = 32.0; }},
        {"aspect true", R"({"configuration": {"aspectTarget": true}})", false, true, none},
        {"developer mode 1", R"({"configuration": {"developerMode": 1}})", false, true, none},
        {"unknown keys", R"({"version": 3, "configuration": {"future": [1, 2], "lightingMode": "Modern"}})", true,
         false, [](C& c) { c.lightingMode = C::LightingMode::Modern; }},
        {"trailing text", "{\"configuration\": {\"developerMode\": true}} and then {\"junk\"", true, false,
         [](C& c) { c.developerMode = true; }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts far from the defaults: a read replaces the whole record.
        C record = re64_test::changedConfiguration();
        std::istringstream stream(c.text);
        testing::internal::CaptureStderr();
        bool result = ConfigurationJSON::read(record, stream);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        if (c.message) {
            EXPECT_EQ(errors.rfind("JSON parsing error: ", 0), 0u) << errors;
            EXPECT_EQ(errors.back(), '\n');
            EXPECT_EQ(errors.find('\n'), errors.size() - 1);
        } else {
            EXPECT_EQ(errors, "");
        }
        C expected;
        c.expect(expected);
        EXPECT_EQ(record, expected);

        record.validate();
        if (c.validated) {
            c.validated(expected);
        }
        EXPECT_EQ(record, expected);
    }
}

TEST(ConfigurationJSON, AMemberOfTheWrongTypeCostsOnlyItsOwnValue) {
    const C changed = re64_test::changedConfiguration();
    for (const re64_test::BadMember& bad : re64_test::badMembers()) {
        SCOPED_TRACE(bad.key);
        std::istringstream stream(re64_test::withBadMember(changed, bad));
        C record;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ConfigurationJSON::read(record, stream));
        std::string errors = testing::internal::GetCapturedStderr();
        // One line, naming the member.
        EXPECT_EQ(errors.rfind(std::string("JSON parsing error: \"") + bad.key + "\": ", 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        C expected = changed;
        bad.reset(expected);
        EXPECT_EQ(record, expected);
    }

    // Every bad member at once: a line each, the enumerations still read.
    nlohmann::json document;
    document["configuration"] = changed;
    C expected = changed;
    for (const re64_test::BadMember& bad : re64_test::badMembers()) {
        document["configuration"][bad.key] = nlohmann::json::parse(bad.value);
        bad.reset(expected);
    }
    std::istringstream stream(document.dump());
    C record;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ConfigurationJSON::read(record, stream));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(size_t(std::count(errors.begin(), errors.end(), '\n')), re64_test::badMembers().size()) << errors;
    EXPECT_EQ(record, expected);
}

TEST(ConfigurationJSON, FromJsonMissingMembersTakeTheDefaultsNotThePreviousValues) {
    C record = re64_test::changedConfiguration();
    RE64::from_json(nlohmann::json::parse(R"({"refreshRateTarget": 75})"), record);
    C expected;
    expected.refreshRateTarget = 75;
    EXPECT_EQ(record, expected);

    // A type error leaves the record as it was.
    C kept = re64_test::changedConfiguration();
    EXPECT_THROW(RE64::from_json(nlohmann::json::parse(R"({"graphicsAPI": "Vulkan", "idleWorkActive": 0})"), kept),
                 nlohmann::json::type_error);
    EXPECT_EQ(kept, re64_test::changedConfiguration());

    nlohmann::json converted = re64_test::changedConfiguration();
    EXPECT_EQ(converted.get<C>(), re64_test::changedConfiguration());
}

} // namespace
