// The light manager over light lists loaded as the RSP loads them: each light is written to guest
// memory in console byte order (red, green, blue, attenuation, the same four again, then x, y, z)
// and its four words read back with the RDRAM reader the RSP uses.

#include "re64/frame/light_manager.hpp"

#include "guest_image.hpp"

#include "re64/frame/point_light.hpp"
#include "re64/gbi/rdram.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using RE64::float3;
using RE64::LightManager;
using RE64::interop::PointLight;

constexpr uint32_t LightBase = 0x100000;

struct RGB {
    uint8_t r, g, b;
};

class LightManagerTest : public ::testing::Test {
protected:
    static re64_test::GuestImage& image() {
        static re64_test::GuestImage shared;
        return shared;
    }

    // Loads light number index with this colour, attenuation byte and direction bytes.
    void load(uint8_t index, RGB color, int8_t x, int8_t y, int8_t z, uint8_t attenuation = 0) {
        const uint32_t address = LightBase + 16u * index;
        const char bytes[16] = {static_cast<char>(color.r), static_cast<char>(color.g), static_cast<char>(color.b),
                                static_cast<char>(attenuation), static_cast<char>(color.r),
                                static_cast<char>(color.g), static_cast<char>(color.b),
                                static_cast<char>(attenuation), static_cast<char>(x), static_cast<char>(y),
                                static_cast<char>(z), 0, 0, 0, 0, 0};
        image().storeBytes(address, std::string_view(bytes, sizeof(bytes)));
        const RE64::RDRAM rdram = image().rdram();
        for (uint32_t word = 0; word < 4; ++word) {
            lights[index][word] = rdram.readWord(address + 4 * word);
        }
    }

    // Directional lights number 0 onwards with the given colours, all in one direction.
    void processSameDirection(std::initializer_list<RGB> colors) {
        uint8_t index = 0;
        for (RGB color : colors) {
            load(index, color, 10, 20, 30);
            manager.processLight(lights, index, false);
            ++index;
        }
    }

    // As many records as the RSP keeps.
    std::array<LightManager::LightRecord, 8> lights{};
    LightManager manager;
};

// Three floats of a point-light field (a plain array) or a float3.
template <typename Vector> void expectFloat3(const Vector& actual, float x, float y, float z) {
    EXPECT_FLOAT_EQ(actual[0], x);
    EXPECT_FLOAT_EQ(actual[1], y);
    EXPECT_FLOAT_EQ(actual[2], z);
}

TEST(PointLightLayout, EightyBytesInShaderOrder) {
    EXPECT_EQ(sizeof(PointLight), 80u);
    EXPECT_EQ(offsetof(PointLight, position), 0u);
    EXPECT_EQ(offsetof(PointLight, direction), 12u);
    EXPECT_EQ(offsetof(PointLight, diffuseColor), 24u);
    EXPECT_EQ(offsetof(PointLight, attenuationRadius), 36u);
    EXPECT_EQ(offsetof(PointLight, pointRadius), 40u);
    EXPECT_EQ(offsetof(PointLight, spotFalloffCosine), 44u);
    EXPECT_EQ(offsetof(PointLight, spotMaxCosine), 48u);
    EXPECT_EQ(offsetof(PointLight, specularColor), 52u);
    EXPECT_EQ(offsetof(PointLight, shadowOffset), 64u);
    EXPECT_EQ(offsetof(PointLight, attenuationExponent), 68u);
    EXPECT_EQ(offsetof(PointLight, flickerIntensity), 72u);
    EXPECT_EQ(offsetof(PointLight, groupBits), 76u);
    EXPECT_EQ(sizeof(LightManager::Directional), 48u);
}

TEST_F(LightManagerTest, WeightsAreTheSquaredColourLength) {
    struct Row {
        const char* name;
        RGB color;
        float weight;
    };
    const Row rows[] = {
        {"red", {255, 0, 0}, 1.0f},
        {"white", {255, 255, 255}, 3.0f},
        {"black still makes an entry", {0, 0, 0}, 0.0f},
        {"half grey", {51, 102, 255}, 0.04f + 0.16f + 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        manager.reset();
        processSameDirection({row.color});
        ASSERT_EQ(manager.directionals.size(), 1u);
        EXPECT_FLOAT_EQ(manager.directionals[0].weight, row.weight);
        expectFloat3(manager.directionals[0].colorSum, row.color.r / 255.0f * row.weight,
                     row.color.g / 255.0f * row.weight, row.color.b / 255.0f * row.weight);
    }
}

TEST_F(LightManagerTest, SameDirectionMergesToTheWeightedMean) {
    processSameDirection({{255, 0, 0}, {0, 0, 255}});
    ASSERT_EQ(manager.directionals.size(), 1u);
    const LightManager::Directional& entry = manager.directionals[0];
    expectFloat3(entry.direction, 10 / 127.0f, 20 / 127.0f, 30 / 127.0f);
    EXPECT_FLOAT_EQ(entry.weight, 2.0f);
    expectFloat3(entry.colorSum / entry.weight, 0.5f, 0.0f, 0.5f);

    // White (weight 3) pulls the mean towards itself: (1 + 3, 3, 1 + 3) / 5.
    manager.reset();
    processSameDirection({{255, 0, 0}, {0, 0, 255}, {255, 255, 255}});
    ASSERT_EQ(manager.directionals.size(), 1u);
    expectFloat3(manager.directionals[0].colorSum / manager.directionals[0].weight, 0.8f, 0.6f, 0.8f);

    // A black light matches the entry and adds nothing.
    manager.reset();
    processSameDirection({{255, 0, 0}, {0, 0, 0}});
    ASSERT_EQ(manager.directionals.size(), 1u);
    EXPECT_FLOAT_EQ(manager.directionals[0].weight, 1.0f);
}

TEST_F(LightManagerTest, DirectionsThatDifferInOneByteStaySeparate) {
    load(0, {255, 0, 0}, 127, -127, 64);
    load(1, {0, 255, 0}, 127, -127, 65);
    load(2, {0, 0, 255}, 127, -127, 64);
    for (uint8_t i = 0; i < 3; ++i) {
        manager.processLight(lights, i, false);
    }
    ASSERT_EQ(manager.directionals.size(), 2u);
    expectFloat3(manager.directionals[0].direction, 1.0f, -1.0f, 64 / 127.0f);
    expectFloat3(manager.directionals[1].direction, 1.0f, -1.0f, 65 / 127.0f);
    EXPECT_FLOAT_EQ(manager.directionals[0].weight, 2.0f);
    EXPECT_FLOAT_EQ(manager.directionals[1].weight, 1.0f);
}

TEST_F(LightManagerTest, PointLightsCountOnlyWithPointLightingOff) {
    load(0, {255, 255, 255}, 0, 127, 0, 8); // attenuation 8: a point light
    manager.processLight(lights, 0, true);
    EXPECT_TRUE(manager.directionals.empty());
    EXPECT_TRUE(manager.pointLights.empty());

    manager.processLight(lights, 0, false);
    ASSERT_EQ(manager.directionals.size(), 1u);
    EXPECT_FLOAT_EQ(manager.directionals[0].weight, 3.0f);

    // Without an attenuation byte the light is directional either way.
    load(1, {255, 0, 0}, 0, 0, 127);
    manager.processLight(lights, 1, true);
    ASSERT_EQ(manager.directionals.size(), 2u);
    expectFloat3(manager.directionals[1].direction, 0.0f, 0.0f, 1.0f);
}

TEST_F(LightManagerTest, AmbientColoursAverage) {
    load(2, {255, 0, 51}, 0, 0, 0);
    load(3, {0, 255, 153}, 0, 0, 0);
    manager.processAmbientLight(lights, 2);
    manager.processAmbientLight(lights, 3);
    EXPECT_EQ(manager.ambientCount, 2);
    EXPECT_FLOAT_EQ(manager.ambientSum.x, 1.0f);
    EXPECT_FLOAT_EQ(manager.ambientSum.y, 1.0f);
    EXPECT_FLOAT_EQ(manager.ambientSum.z, 0.8f);
    EXPECT_EQ(manager.ambientSum.w, 0.0f);
    expectFloat3(manager.estimatedAmbientLight(3.0f), 1.5f, 1.5f, 1.2f);
    EXPECT_TRUE(manager.directionals.empty());
}

TEST_F(LightManagerTest, IndicesPastTheLightListAreIgnored) {
    manager.processLight(lights, 8, false);
    manager.processAmbientLight(lights, 200);
    EXPECT_TRUE(manager.directionals.empty());
    EXPECT_EQ(manager.ambientCount, 0);
}

TEST_F(LightManagerTest, DefaultSunWithoutLights) {
    const PointLight sun = manager.estimatedSunLight(2.0f, 1000.0f);
    // (0.5, 1, 0) / |(0.5, 1, 0)| = (0.4472136, 0.8944272, 0).
    expectFloat3(sun.position, 447.2136f, 894.4272f, 0.0f);
    expectFloat3(sun.direction, 0.5f, 1.0f, 0.0f);
    expectFloat3(sun.diffuseColor, 1.6f, 1.4f, 1.2f);
    expectFloat3(sun.specularColor, 0.8f, 0.7f, 0.6f);
    EXPECT_EQ(std::bit_cast<uint32_t>(sun.attenuationRadius), 0x51BA43B7u);
    EXPECT_FLOAT_EQ(sun.pointRadius, 10.0f);
    EXPECT_EQ(sun.spotFalloffCosine, 1.0f);
    EXPECT_EQ(sun.spotMaxCosine, 1.0f);
    EXPECT_EQ(sun.shadowOffset, 0.0f);
    EXPECT_EQ(sun.attenuationExponent, 1.0f);
    EXPECT_EQ(sun.flickerIntensity, 0.0f);
    EXPECT_EQ(sun.groupBits, 1u);

    // Only black lights: no weight, still the default.
    processSameDirection({{0, 0, 0}});
    expectFloat3(manager.estimatedSunLight(2.0f, 1000.0f).direction, 0.5f, 1.0f, 0.0f);
}

TEST_F(LightManagerTest, TheHeaviestLightBecomesTheSun) {
    load(0, {255, 0, 0}, 127, 127, 0); // weight 1, direction (1, 1, 0)
    load(1, {0, 0, 255}, 0, 127, 0);   // weight 1: a tie, the first stays
    manager.processLight(lights, 0, false);
    manager.processLight(lights, 1, false);
    PointLight sun = manager.estimatedSunLight(1.5f, 200.0f);
    // The position follows the normalised direction; the direction is kept as loaded.
    expectFloat3(sun.position, 141.42136f, 141.42136f, 0.0f);
    expectFloat3(sun.direction, 1.0f, 1.0f, 0.0f);
    expectFloat3(sun.diffuseColor, 1.5f, 0.0f, 0.0f);
    expectFloat3(sun.specularColor, 0.75f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(sun.pointRadius, 2.0f);

    load(2, {255, 255, 255}, 0, 0, -127); // weight 3
    manager.processLight(lights, 2, false);
    sun = manager.estimatedSunLight(1.0f, 100.0f);
    expectFloat3(sun.position, 0.0f, 0.0f, -100.0f);
    expectFloat3(sun.diffuseColor, 1.0f, 1.0f, 1.0f);

    // Merged lights compete with their summed weight: a second red (2) does not beat white (3); a
    // third ties it and, coming first, wins.
    manager.processLight(lights, 0, false);
    sun = manager.estimatedSunLight(1.0f, 100.0f);
    expectFloat3(sun.position, 0.0f, 0.0f, -100.0f);
    manager.processLight(lights, 0, false);
    sun = manager.estimatedSunLight(1.0f, 100.0f);
    expectFloat3(sun.direction, 1.0f, 1.0f, 0.0f);
}

TEST_F(LightManagerTest, ALightWithoutDirectionIsNoSun) {
    load(0, {255, 255, 255}, 0, 0, 0);
    manager.processLight(lights, 0, false);
    ASSERT_EQ(manager.directionals.size(), 1u);
    const PointLight sun = manager.estimatedSunLight(2.0f, 1000.0f);
    expectFloat3(sun.position, 447.2136f, 894.4272f, 0.0f);
}

TEST_F(LightManagerTest, ResetEmptiesEverything) {
    processSameDirection({{255, 0, 0}});
    manager.processAmbientLight(lights, 0);
    manager.pointLights.push_back(PointLight());
    manager.reset();
    EXPECT_TRUE(manager.directionals.empty());
    EXPECT_TRUE(manager.pointLights.empty());
    EXPECT_EQ(manager.ambientCount, 0);
    EXPECT_EQ(manager.ambientSum, RE64::float4());
}

} // namespace
