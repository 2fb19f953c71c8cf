// The embedded shader modules as the shader library relies on them: SPIR-V 1.0 that spirv-val
// accepts, one entry point named after the stage, and the thread-group sizes the library's
// passes are dispatched with.
#include "re64/shader_blobs.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> wordsOf(const RE64::ShaderModuleRecord& module) {
    std::vector<uint32_t> words(module.size / 4);
    std::memcpy(words.data(), module.bytes, words.size() * 4);
    return words;
}

struct EntryPoint {
    uint32_t executionModel = ~0u;
    std::string name;
    uint32_t count = 0;
    uint32_t localSize[3] = {0, 0, 0};
};

// Reads the module's entry points and the LocalSize execution mode.
EntryPoint entryPointOf(const std::vector<uint32_t>& words) {
    constexpr uint32_t opEntryPoint = 15;
    constexpr uint32_t opExecutionMode = 16;
    constexpr uint32_t localSizeMode = 17;
    EntryPoint entry;
    for (size_t i = 5; i < words.size();) {
        const uint32_t opcode = words[i] & 0xFFFF;
        const uint32_t count = words[i] >> 16;
        if (count == 0 || i + count > words.size()) {
            break;
        }
        if (opcode == opEntryPoint) {
            entry.count++;
            entry.executionModel = words[i + 1];
            entry.name = reinterpret_cast<const char*>(&words[i + 3]);
        } else if (opcode == opExecutionMode && words[i + 2] == localSizeMode) {
            for (int axis = 0; axis < 3; axis++) {
                entry.localSize[axis] = words[i + 3 + axis];
            }
        }
        i += count;
    }
    return entry;
}

TEST(ShaderModules, EveryModuleIsValidSpirv10WithOneEntryPointNamedForItsStage) {
    dwg::test::TempFolder folder("re64-shaders");
    const std::map<RE64::ShaderStage, std::pair<uint32_t, const char*>> stages = {
        {RE64::ShaderStage::Vertex, {0, "VSMain"}},
        {RE64::ShaderStage::Pixel, {4, "PSMain"}},
        {RE64::ShaderStage::Compute, {5, "CSMain"}},
    };
    std::set<std::string> names;
    for (const RE64::ShaderModuleRecord& module : RE64::shaderModules()) {
        SCOPED_TRACE(module.name);
        EXPECT_TRUE(names.insert(module.name).second) << "listed twice";
        ASSERT_GE(module.size, 20u);
        ASSERT_EQ(module.size % 4, 0u);
        const std::vector<uint32_t> words = wordsOf(module);
        EXPECT_EQ(words[0], 0x07230203u);
        EXPECT_EQ(words[1], 0x00010000u) << "SPIR-V version";
        const EntryPoint entry = entryPointOf(words);
        EXPECT_EQ(entry.count, 1u);
        EXPECT_EQ(entry.executionModel, stages.at(module.stage).first);
        EXPECT_EQ(entry.name, stages.at(module.stage).second);
        EXPECT_STREQ(module.entryPoint, stages.at(module.stage).second);

        const auto path = folder.path() / (std::string(module.name) + ".spv");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(module.bytes), module.size);
        const auto validated = dwg::test::run_program({DWG_SPIRV_VAL, "--target-env", "vulkan1.0", path.string()});
        EXPECT_TRUE(validated.exited && validated.status == 0) << validated.out << validated.err;
    }
}

// The modules the shader library builds its entries from, with the group sizes of its table
// (0 for graphics stages), and which of them have their bodies.
TEST(ShaderModules, TheLibrarysModulesAreEmbeddedWithTheirGroupSizes) {
    struct Expected {
        uint32_t x, y, z;
        bool body;
    };
    const std::map<std::string, Expected> expected = {
        {"FullScreenVS", {0, 0, 0, true}},
        {"IdleCS", {1, 1, 1, true}},
        {"TextureCopyPS", {0, 0, 0, true}},
        {"BicubicScalingCS", {8, 8, 1, true}},
        {"BoxFilterCS", {8, 8, 1, true}},
        {"BoxFilterHDRCS", {8, 8, 1, true}},
        {"ComposePS", {0, 0, 0, true}},
        {"FbChangesClearCS", {1, 1, 1, true}},
        {"FbReadAnyChangesCS", {8, 8, 1, true}},
        {"FbReadAnyFullCS", {8, 8, 1, true}},
        {"FbReadAnyChangesHDRCS", {8, 8, 1, true}},
        {"FbReadAnyFullHDRCS", {8, 8, 1, true}},
        {"FbReinterpretCS", {8, 8, 1, true}},
        {"FbReinterpretHDRCS", {8, 8, 1, true}},
        {"FbWriteColorCS", {8, 8, 1, true}},
        {"FbWriteDepthCS", {8, 8, 1, true}},
        {"FbWriteDepthCSMS", {8, 8, 1, true}},
        {"GaussianFilterRGB3x3CS", {8, 8, 1, true}},
        {"HistogramAverageCS", {8, 8, 1, true}},
        {"HistogramClearCS", {8, 8, 1, true}},
        {"HistogramSetCS", {1, 1, 1, true}},
        {"LuminanceHistogramCS", {8, 8, 1, true}},
        {"GeometryDepthCS", {8, 8, 1, true}},
        {"GeometryDepthCSMS", {8, 8, 1, true}},
        {"RSPModifyCS", {64, 1, 1, true}},
        {"RSPProcessCS", {64, 1, 1, true}},
        {"RSPSmoothNormalCS", {64, 1, 1, true}},
        {"RSPWorldCS", {64, 1, 1, true}},
        {"TextureDecodeCS", {8, 8, 1, true}},
        {"VideoInterfacePSRegular", {0, 0, 0, true}},
        {"VideoInterfacePSPixel", {0, 0, 0, true}},
        {"RSPVertexTestZCS", {1, 1, 1, true}},
        {"RSPVertexTestZCSMS", {1, 1, 1, true}},
        {"StateReadCS", {8, 8, 1, true}},
        {"StateReadCSMS", {8, 8, 1, true}},
    };
    std::map<std::string, const RE64::ShaderModuleRecord*> modules;
    for (const RE64::ShaderModuleRecord& module : RE64::shaderModules()) {
        modules[module.name] = &module;
    }
    for (const auto& [name, size] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(modules.count(name), 1u);
        const RE64::ShaderModuleRecord& module = *modules[name];
        const EntryPoint entry = entryPointOf(wordsOf(module));
        EXPECT_EQ(entry.localSize[0], size.x);
        EXPECT_EQ(entry.localSize[1], size.y);
        EXPECT_EQ(entry.localSize[2], size.z);
        EXPECT_EQ(module.interfaceOnly, !size.body);
    }
    // The sample-count entries' modules are there too, with their bodies, and so are the post-process and
    // debug passes.
    for (const char* name : {"PostProcessPS", "DebugPS", "FbChangesDrawColorPS", "FbChangesDrawDepthPS", "RtCopyDepthToColorPS", "RtCopyDepthToColor2XPS",
                             "RtCopyDepthToColor4XPS", "RtCopyDepthToColor8XPS", "RtCopyColorToDepthPS",
                             "RtCopyColorToDepth2XPS", "RtCopyColorToDepth4XPS", "RtCopyColorToDepth8XPS",
                             "TextureResolveSamples2XPS", "TextureResolveSamples4XPS", "TextureResolveSamples8XPS"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(modules.count(name), 1u);
        EXPECT_EQ(modules[name]->stage, RE64::ShaderStage::Pixel);
        EXPECT_FALSE(modules[name]->interfaceOnly);
    }
    // The raster programs, the post-blend passes and the state writes.
    for (const char* name : {"RasterVSDynamic", "RasterVSSpecConstant", "RasterVSSpecConstantFlat"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(modules.count(name), 1u);
        EXPECT_EQ(modules[name]->stage, RE64::ShaderStage::Vertex);
    }
    for (const char* name : {"RasterPSDynamic", "RasterPSDynamicMS", "RasterPSSpecConstant", "RasterPSSpecConstantMS",
                             "RasterPSSpecConstantFlat", "RasterPSSpecConstantFlatMS", "PostBlendDitherNoiseAddPS",
                             "PostBlendDitherNoiseSubPS", "PostBlendDitherNoiseSubNegativePS", "StateWritePS",
                             "StateWriteDepthPS"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(modules.count(name), 1u);
        EXPECT_EQ(modules[name]->stage, RE64::ShaderStage::Pixel);
    }
    EXPECT_GE(modules.size(), expected.size() + 15 + 14);
    // Every module has its body now.
    for (const auto& [name, module] : modules) {
        EXPECT_FALSE(module->interfaceOnly) << name;
    }
}

} // namespace
