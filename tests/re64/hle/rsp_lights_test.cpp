// The light manager reads the lights the RSP loaded from the display list: light number n of the
// frame state's RSP, directional or ambient.

#include "rsp_records.hpp"

#include "re64/frame/light_manager.hpp"

namespace {

using namespace RE64;
using re64_test::RSPTest;

using RSPLightsTest = RSPTest;

TEST_F(RSPLightsTest, TheLightManagerReadsTheLoadedLights) {
    re64_test::storeLight(0x100000, 0xFF000000, 0, 127, 0);     // red, pointing up
    re64_test::storeLight(0x100010, 0x0000FF00, 0, 127, 0);     // blue, the same way
    re64_test::storeLight(0x100020, 0x33669900, 0, 0, 0);       // the ambient light
    re64_test::storeLight(0x100030, 0xFFFFFF08, -127, 0, 0);    // attenuation 8: a point light
    rsp.setLight(0, 0x100000);
    rsp.setLight(1, 0x100010);
    rsp.setLight(2, 0x100020);
    rsp.setLight(5, 0x100030);
    rsp.setLightCount(2);

    LightManager manager;
    for (uint8_t i = 0; i < rsp.numLights; ++i) {
        manager.processLight(state, i, true);
    }
    manager.processAmbientLight(state, static_cast<uint8_t>(rsp.numLights));
    manager.processLight(state, 5, true);

    ASSERT_EQ(manager.directionals.size(), 1u);
    EXPECT_EQ(manager.directionals[0].direction, float3(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(manager.directionals[0].weight, 2.0f);
    EXPECT_EQ(manager.ambientCount, 1);
    EXPECT_FLOAT_EQ(manager.ambientSum.x, 0.2f);
    EXPECT_FLOAT_EQ(manager.ambientSum.y, 0.4f);
    EXPECT_FLOAT_EQ(manager.ambientSum.z, 0.6f);

    // Without point lighting the point light is one more direction.
    manager.processLight(state, 5, false);
    ASSERT_EQ(manager.directionals.size(), 2u);
    EXPECT_EQ(manager.directionals[1].direction, float3(-1.0f, 0.0f, 0.0f));
}

} // namespace
