#include "re64/common/user_configuration.hpp"

#include "configuration_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using C = RE64::UserConfiguration;

TEST(UserConfiguration, Defaults) {
    C c;
    EXPECT_EQ(c.graphicsAPI, C::GraphicsAPI::Automatic);
    EXPECT_EQ(c.resolution, C::Resolution::WindowIntegerScale);
    EXPECT_EQ(int32_t(c.displayBuffering), 0);
    EXPECT_EQ(c.antialiasing, C::Antialiasing::None);
    EXPECT_EQ(c.resolutionMultiplier, 2.0);
    EXPECT_EQ(c.downsampleMultiplier, 1);
    EXPECT_EQ(c.filtering, C::Filtering::AntiAliasedPixelScaling);
    EXPECT_EQ(c.aspectRatio, C::AspectRatio::Original);
    EXPECT_EQ(c.aspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.extAspectRatio, C::AspectRatio::Original);
    EXPECT_EQ(c.extAspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.upscale2D, C::Upscale2D::ScaledOnly);
    EXPECT_TRUE(c.threePointFiltering);
    EXPECT_EQ(c.refreshRate, C::RefreshRate::Original);
    EXPECT_EQ(c.refreshRateTarget, 60);
    EXPECT_EQ(c.internalColorFormat, C::InternalColorFormat::Automatic);
    EXPECT_EQ(c.hardwareResolve, C::HardwareResolve::Automatic);
    EXPECT_EQ(c.lightingMode, C::LightingMode::Original);
    EXPECT_TRUE(c.idleWorkActive);
    EXPECT_FALSE(c.developerMode);
    EXPECT_EQ(C::ResolutionMultiplierLimit, 32);
}

TEST(UserConfiguration, ValidRecordsAreUnchanged) {
    for (const C& record : {C(), re64_test::changedConfiguration()}) {
        C validated = record;
        validated.validate();
        EXPECT_EQ(validated, record);
    }
}

struct ValidateCase {
    std::string name;
    std::function<void(C&)> set;
    std::function<void(C&)> expect; // applied to a second default record: the expected result
};

TEST(UserConfiguration, ValidateBringsEachFieldIntoRange) {
    using A = C::GraphicsAPI;
    const ValidateCase cases[] = {
        {"api D3D12", [](C& c) { c.graphicsAPI = A::D3D12; }, [](C& c) { c.graphicsAPI = A::Automatic; }},
        {"api Metal", [](C& c) { c.graphicsAPI = A::Metal; }, [](C& c) { c.graphicsAPI = A::Automatic; }},
        {"api -1", [](C& c) { c.graphicsAPI = A(-1); }, [](C& c) { c.graphicsAPI = A::Automatic; }},
        {"api 9", [](C& c) { c.graphicsAPI = A(9); }, [](C& c) { c.graphicsAPI = A::Automatic; }},
        {"api Vulkan", [](C& c) { c.graphicsAPI = A::Vulkan; }, [](C& c) { c.graphicsAPI = A::Vulkan; }},
        {"downsample 0", [](C& c) { c.downsampleMultiplier = 0; }, [](C& c) { c.downsampleMultiplier = 1; }},
        {"downsample -4", [](C& c) { c.downsampleMultiplier = -4; }, [](C& c) { c.downsampleMultiplier = 1; }},
        {"downsample 33", [](C& c) { c.downsampleMultiplier = 33; }, [](C& c) { c.downsampleMultiplier = 32; }},
        {"downsample 32", [](C& c) { c.downsampleMultiplier = 32; }, [](C& c) { c.downsampleMultiplier = 32; }},
        {"resolution -1.0", [](C& c) { c.resolutionMultiplier = -1.0; }, [](C& c) { c.resolutionMultiplier = 0.0; }},
        {"resolution 0.0", [](C& c) { c.resolutionMultiplier = 0.0; }, [](C& c) { c.resolutionMultiplier = 0.0; }},
        {"resolution 40.5", [](C& c) { c.resolutionMultiplier = 40.5; }, [](C& c) { c.resolutionMultiplier = 32.0; }},
        {"aspect 0.05", [](C& c) { c.aspectTarget = 0.05; }, [](C& c) { c.aspectTarget = 0.10000000149011612; }},
        {"aspect 0.1", [](C& c) { c.aspectTarget = 0.1; }, [](C& c) { c.aspectTarget = 0.10000000149011612; }},
        {"aspect 250", [](C& c) { c.aspectTarget = 250.0; }, [](C& c) { c.aspectTarget = 100.0; }},
        {"ext aspect 0.05", [](C& c) { c.extAspectTarget = 0.05; },
         [](C& c) { c.extAspectTarget = 0.10000000149011612; }},
        {"ext aspect 250", [](C& c) { c.extAspectTarget = 250.0; }, [](C& c) { c.extAspectTarget = 100.0; }},
        {"refresh 5", [](C& c) { c.refreshRateTarget = 5; }, [](C& c) { c.refreshRateTarget = 10; }},
        {"refresh 5000", [](C& c) { c.refreshRateTarget = 5000; }, [](C& c) { c.refreshRateTarget = 1000; }},
        {"lighting 2", [](C& c) { c.lightingMode = C::LightingMode(2); },
         [](C& c) { c.lightingMode = C::LightingMode::Modern; }},
        {"buffering 3", [](C& c) { c.displayBuffering = C::DisplayBuffering(3); },
         [](C& c) { c.displayBuffering = C::DisplayBuffering::Triple; }},
        {"buffering -2", [](C& c) { c.displayBuffering = C::DisplayBuffering(-2); },
         [](C& c) { c.displayBuffering = C::DisplayBuffering::Double; }},
        {"resolution mode 7", [](C& c) { c.resolution = C::Resolution(7); },
         [](C& c) { c.resolution = C::Resolution::Manual; }},
        {"antialiasing 4", [](C& c) { c.antialiasing = C::Antialiasing(4); },
         [](C& c) { c.antialiasing = C::Antialiasing::MSAA8X; }},
        {"filtering -1", [](C& c) { c.filtering = C::Filtering(-1); },
         [](C& c) { c.filtering = C::Filtering::Nearest; }},
        {"aspect mode 3", [](C& c) { c.aspectRatio = C::AspectRatio(3); },
         [](C& c) { c.aspectRatio = C::AspectRatio::Manual; }},
        {"ext aspect mode -5", [](C& c) { c.extAspectRatio = C::AspectRatio(-5); },
         [](C& c) { c.extAspectRatio = C::AspectRatio::Original; }},
        {"upscale 3", [](C& c) { c.upscale2D = C::Upscale2D(3); }, [](C& c) { c.upscale2D = C::Upscale2D::All; }},
        {"refresh mode -1", [](C& c) { c.refreshRate = C::RefreshRate(-1); },
         [](C& c) { c.refreshRate = C::RefreshRate::Original; }},
        {"colour 5", [](C& c) { c.internalColorFormat = C::InternalColorFormat(5); },
         [](C& c) { c.internalColorFormat = C::InternalColorFormat::Automatic; }},
        {"resolve -3", [](C& c) { c.hardwareResolve = C::HardwareResolve(-3); },
         [](C& c) { c.hardwareResolve = C::HardwareResolve::Disabled; }},
    };
    for (const ValidateCase& c : cases) {
        SCOPED_TRACE(c.name);
        C actual;
        c.set(actual);
        actual.validate();
        C expected;
        c.expect(expected);
        EXPECT_EQ(actual, expected);
        // Idempotent.
        C again = actual;
        again.validate();
        EXPECT_EQ(again, actual);
    }
}

TEST(UserConfiguration, SampleCounts) {
    struct Case {
        int32_t antialiasing;
        uint32_t samples;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 1}, {-1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.antialiasing);
        EXPECT_EQ(C::msaaSampleCount(C::Antialiasing(c.antialiasing)), c.samples);
        C record;
        record.antialiasing = C::Antialiasing(c.antialiasing);
        EXPECT_EQ(record.msaaSampleCount(), c.samples);
    }
}

TEST(UserConfiguration, GraphicsInterfaces) {
    using A = C::GraphicsAPI;
    EXPECT_EQ(C::resolveGraphicsAPI(A::Automatic), A::Vulkan);
    EXPECT_EQ(C::resolveGraphicsAPI(A::Vulkan), A::Vulkan);
    EXPECT_EQ(C::resolveGraphicsAPI(A::D3D12), A::D3D12);
    EXPECT_EQ(C::resolveGraphicsAPI(A::Metal), A::Metal);
    EXPECT_FALSE(C::isGraphicsAPISupported(C::resolveGraphicsAPI(A::D3D12)));
    EXPECT_FALSE(C::isGraphicsAPISupported(A::Metal));
    EXPECT_TRUE(C::isGraphicsAPISupported(A::Vulkan));
    EXPECT_TRUE(C::isGraphicsAPISupported(A::Automatic));
    EXPECT_TRUE(C::isGraphicsAPISupported(A(7)));
}

} // namespace
