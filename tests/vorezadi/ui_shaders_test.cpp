// The UI shaders' interface as an independent reflector reads the embedded modules: the push
// constants, bindings and vertex inputs the UI renderer's pipeline layout and input elements name.
#include "re64/shader_blobs.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>

namespace {

nlohmann::json reflected(const uint8_t* bytes, uint64_t size, const std::string& name) {
    dwg::test::TempFolder folder("ui-shaders");
    const auto path = folder.path() / (name + ".spv");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    const auto result = dwg::test::run_program({DWG_SPIRV_CROSS, path.string(), "--reflect"});
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return nlohmann::json::parse(result.out);
}

TEST(UiShaders, TheVertexStageTakesA72BytePushBlockAndThreeInputs) {
    const auto json = reflected(RE64::InterfaceVSBlobSPIRV, RE64::InterfaceVSBlobSPIRV_size, "InterfaceVS");
    ASSERT_EQ(json["entryPoints"].size(), 1u);
    EXPECT_EQ(json["entryPoints"][0]["name"], "VSMain");
    EXPECT_EQ(json["entryPoints"][0]["mode"], "vert");

    ASSERT_EQ(json["push_constants"].size(), 1u);
    const auto& block = json["types"][json["push_constants"][0]["type"].get<std::string>()];
    ASSERT_EQ(block["members"].size(), 2u);
    const auto& matrix = block["members"][0];
    const auto& translation = block["members"][1];
    EXPECT_EQ(matrix["type"], "mat4");
    EXPECT_EQ(matrix["offset"], 0);
    EXPECT_EQ(matrix["matrix_stride"], 16);
    EXPECT_FALSE(matrix.contains("row_major") && matrix["row_major"].get<bool>()) << "columns as the host stores them";
    EXPECT_EQ(translation["type"], "vec2");
    EXPECT_EQ(translation["offset"], 64);
    EXPECT_EQ(translation["offset"].get<int>() + 2 * 4, 72) << "the block ends at byte 72";

    std::map<int, std::string> inputs;
    for (const auto& input : json["inputs"]) {
        inputs[input["location"].get<int>()] = input["type"];
    }
    const std::map<int, std::string> expected = {{0, "vec2"}, {1, "vec4"}, {2, "vec2"}};
    EXPECT_EQ(inputs, expected);
}

TEST(UiShaders, ThePixelStageSamplesSetOneBindingTwoWithSetZeroBindingOne) {
    const auto json = reflected(RE64::InterfacePSBlobSPIRV, RE64::InterfacePSBlobSPIRV_size, "InterfacePS");
    ASSERT_EQ(json["entryPoints"].size(), 1u);
    EXPECT_EQ(json["entryPoints"][0]["name"], "PSMain");
    EXPECT_EQ(json["entryPoints"][0]["mode"], "frag");
    ASSERT_EQ(json["separate_samplers"].size(), 1u);
    EXPECT_EQ(json["separate_samplers"][0]["set"], 0);
    EXPECT_EQ(json["separate_samplers"][0]["binding"], 1);
    ASSERT_EQ(json["separate_images"].size(), 1u);
    EXPECT_EQ(json["separate_images"][0]["type"], "texture2D");
    EXPECT_EQ(json["separate_images"][0]["set"], 1);
    EXPECT_EQ(json["separate_images"][0]["binding"], 2);
    EXPECT_FALSE(json.contains("push_constants"));
    // The vertex stage's colour and coordinate, by location.
    std::map<int, std::string> inputs;
    for (const auto& input : json["inputs"]) {
        inputs[input["location"].get<int>()] = input["type"];
    }
    const std::map<int, std::string> expected = {{0, "vec4"}, {1, "vec2"}};
    EXPECT_EQ(inputs, expected);
}

} // namespace
