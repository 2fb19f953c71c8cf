// The nine raster modules as the run-time specialiser needs them: every call inlined, no loop and no
// OpSpecConstantOp left by the build; and specialised for a description, each specialisation-constant module
// loses the constants 0 to 5 and every branch they decide, and still passes spirv-val.
#include "re64/shader_blobs.hpp"
#include "spvspec/shader.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t OpFunctionCall = 57;
constexpr uint32_t OpSpecConstant = 50;
constexpr uint32_t OpSpecConstantOp = 52;
constexpr uint32_t OpDecorate = 71;
constexpr uint32_t OpLoopMerge = 246;
constexpr uint32_t OpBranchConditional = 250;
constexpr uint32_t OpSwitch = 251;
constexpr uint32_t DecorationSpecId = 1;
constexpr uint32_t OpExecutionMode = 16;
constexpr uint32_t ExecutionModeDepthReplacing = 12;

struct Counts {
    std::map<uint32_t, uint32_t> opcodes;
    uint32_t switchesWithCases = 0; // a decided switch keeps only its default target
    bool depthReplacing = false;    // the module writes the fragment depth: no early depth test
    std::vector<uint32_t> specIds;
    size_t words = 0;
};

Counts countsOf(const void* bytes, size_t size) {
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), bytes, words.size() * 4);
    Counts counts;
    counts.words = words.size();
    for (size_t i = 5; i < words.size();) {
        const uint32_t opcode = words[i] & 0xFFFF;
        const uint32_t count = words[i] >> 16;
        if (count == 0 || i + count > words.size()) {
            ADD_FAILURE() << "malformed module at word " << i;
            break;
        }
        counts.opcodes[opcode]++;
        counts.switchesWithCases += opcode == OpSwitch && count > 3;
        counts.depthReplacing |= opcode == OpExecutionMode && count >= 3 && words[i + 2] == ExecutionModeDepthReplacing;
        if (opcode == OpDecorate && words[i + 2] == DecorationSpecId) {
            counts.specIds.push_back(words[i + 3]);
        }
        i += count;
    }
    return counts;
}

struct Module {
    const char* name;
    const uint8_t* bytes;
    uint64_t size;
    bool specConstants;
};

const Module RasterModules[] = {
    {"RasterVSDynamic", RE64::RasterVSDynamicBlobSPIRV, RE64::RasterVSDynamicBlobSPIRV_size, false},
    {"RasterPSDynamic", RE64::RasterPSDynamicBlobSPIRV, RE64::RasterPSDynamicBlobSPIRV_size, false},
    {"RasterPSDynamicMS", RE64::RasterPSDynamicMSBlobSPIRV, RE64::RasterPSDynamicMSBlobSPIRV_size, false},
    {"RasterVSSpecConstant", RE64::RasterVSSpecConstantBlobSPIRV, RE64::RasterVSSpecConstantBlobSPIRV_size, true},
    {"RasterVSSpecConstantFlat", RE64::RasterVSSpecConstantFlatBlobSPIRV, RE64::RasterVSSpecConstantFlatBlobSPIRV_size, true},
    {"RasterPSSpecConstant", RE64::RasterPSSpecConstantBlobSPIRV, RE64::RasterPSSpecConstantBlobSPIRV_size, true},
    {"RasterPSSpecConstantMS", RE64::RasterPSSpecConstantMSBlobSPIRV, RE64::RasterPSSpecConstantMSBlobSPIRV_size, true},
    {"RasterPSSpecConstantFlat", RE64::RasterPSSpecConstantFlatBlobSPIRV, RE64::RasterPSSpecConstantFlatBlobSPIRV_size, true},
    {"RasterPSSpecConstantFlatMS", RE64::RasterPSSpecConstantFlatMSBlobSPIRV, RE64::RasterPSSpecConstantFlatMSBlobSPIRV_size, true},
    {"RasterPSSpecConstantDepth", RE64::RasterPSSpecConstantDepthBlobSPIRV, RE64::RasterPSSpecConstantDepthBlobSPIRV_size, true},
    {"RasterPSSpecConstantDepthMS", RE64::RasterPSSpecConstantDepthMSBlobSPIRV, RE64::RasterPSSpecConstantDepthMSBlobSPIRV_size, true},
    {"RasterPSSpecConstantFlatDepth", RE64::RasterPSSpecConstantFlatDepthBlobSPIRV, RE64::RasterPSSpecConstantFlatDepthBlobSPIRV_size, true},
    {"RasterPSSpecConstantFlatDepthMS", RE64::RasterPSSpecConstantFlatDepthMSBlobSPIRV, RE64::RasterPSSpecConstantFlatDepthMSBlobSPIRV_size, true},
};

// Writing the fragment depth turns the device's early depth test off, so only the modules that may
// draw with the primitive depth source write it: the dynamic ones and the Depth forms.
TEST(RasterModules, OnlyModulesForThePrimitiveDepthSourceWriteTheFragmentDepth) {
    for (const Module& module : RasterModules) {
        SCOPED_TRACE(module.name);
        const std::string name = module.name;
        const bool pixel = name.rfind("RasterPS", 0) == 0;
        const bool writes = pixel && (name.find("Dynamic") != std::string::npos || name.find("Depth") != std::string::npos);
        EXPECT_EQ(countsOf(module.bytes, module.size).depthReplacing, writes);
    }
}

TEST(RasterModules, HaveBodiesAndNothingTheSpecialiserCannotFold) {
    std::map<std::string, const RE64::ShaderModuleRecord*> records;
    for (const RE64::ShaderModuleRecord& record : RE64::shaderModules()) {
        records[record.name] = &record;
    }
    for (const Module& module : RasterModules) {
        SCOPED_TRACE(module.name);
        ASSERT_EQ(records.count(module.name), 1u);
        EXPECT_FALSE(records[module.name]->interfaceOnly);
        const Counts counts = countsOf(module.bytes, module.size);
        EXPECT_EQ(counts.opcodes.count(OpSpecConstantOp), 0u);
        EXPECT_EQ(counts.opcodes.count(OpLoopMerge), 0u);
        EXPECT_EQ(counts.opcodes.count(OpFunctionCall), 0u);
        spvspec::Shader shader;
        EXPECT_TRUE(shader.parse(module.bytes, module.size));
    }
    // The specialisation-constant pixel stages read the description words as constants 0 to 5 (the flags for
    // the filter and the native samplers; smooth shading chooses the module instead); they and the
    // dynamic ones take the texture-table length as constant 6. The vertex stages read neither.
    for (const Module& module : RasterModules) {
        SCOPED_TRACE(module.name);
        const Counts counts = countsOf(module.bytes, module.size);
        std::vector<uint32_t> expected;
        if (std::string(module.name).find("PS") != std::string::npos) {
            expected = module.specConstants ? std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6} : std::vector<uint32_t>{6};
        }
        std::vector<uint32_t> ids = counts.specIds;
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected);
    }
}

struct Description {
    const char* name;
    uint32_t omL, omH, ccL, ccH, flags, farClip;
};

// One-cycle, two-cycle with blending and alpha compare, copy, decal with primitive depth and the
// early far clip.
const Description Descriptions[] = {
    {"one cycle, opaque", 0x00000030, 0x00000000, 0xFC127E03, 0xFFFFF3F8, 8, 0},
    {"two cycles, blended, compared", 0xC8104B51, 0x00100000, 0xFC26A004, 0x1FFC93FC, 8, 1},
    {"copy", 0x00000001, 0x00200000, 0, 0, 0, 0},
    {"decal, primitive depth", 0x00000C14, 0x00000000, 0xFCFFFFFF, 0xFFFE793C, 0, 0},
};

TEST(RasterModules, SpecialisationFoldsEveryDecisionOfTheDescription) {
    dwg::test::TempFolder folder("re64-raster-modules");
    for (const Module& module : RasterModules) {
        if (!module.specConstants) {
            continue;
        }
        spvspec::Shader shader;
        ASSERT_TRUE(shader.parse(module.bytes, module.size)) << module.name;
        Counts before = countsOf(module.bytes, module.size);
        const bool pixel = std::string(module.name).find("PS") != std::string::npos;
        if (pixel) {
            EXPECT_GT(before.switchesWithCases, 10u) << module.name;
        }
        size_t smallest = SIZE_MAX, largest = 0;
        for (const Description& d : Descriptions) {
            SCOPED_TRACE(std::string(module.name) + ", " + d.name);
            const uint32_t words[6] = {d.omL, d.omH, d.ccL, d.ccH, d.flags, d.farClip};
            std::vector<spvspec::SpecConstant> constants;
            for (uint32_t id = 0; id < 6; id++) {
                constants.push_back({id, {words[id]}});
            }
            std::vector<uint8_t> out;
            ASSERT_TRUE(spvspec::Optimizer::run(shader, constants.data(), 6, out));
            Counts after = countsOf(out.data(), out.size());
            // Only the table length stays a constant; every selector switch is gone, and what
            // branches remain test per-pixel values, fewer than before.
            EXPECT_EQ(after.specIds, pixel ? std::vector<uint32_t>{6} : std::vector<uint32_t>{});
            EXPECT_EQ(after.switchesWithCases, 0u);
            if (pixel) {
                EXPECT_LT(after.opcodes[OpBranchConditional], before.opcodes[OpBranchConditional] / 2);
                EXPECT_LT(after.words, before.words * 3 / 4);
            }
            smallest = std::min(smallest, after.words);
            largest = std::max(largest, after.words);

            const auto path = folder.path() / (std::string(module.name) + "-" + std::to_string(&d - Descriptions) + ".spv");
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
            const auto validated = dwg::test::run_program({DWG_SPIRV_VAL, "--target-env", "vulkan1.0", path.string()});
            EXPECT_TRUE(validated.exited && validated.status == 0) << validated.out << validated.err;
        }
        // Different descriptions keep different code.
        if (pixel) {
            EXPECT_LT(smallest, largest) << module.name;
        }
    }
}

} // namespace
