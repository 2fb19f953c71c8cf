// Raster pipelines on the recording driver: the state a specialised shader's pipeline takes from its
// description, the sample patterns, the inspector's HLSL texts and the refusals of the modules and
// of the ubershader's thread count.
#include "re64/passes/raster_pipeline_layout.hpp"
#include "re64/passes/raster_shader.hpp"
#include "re64/passes/raster_shader_uber.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/gpu/texture_tables.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderBlend;

constexpr uint32_t CycleOne = 0u << 20, CycleTwo = 1u << 20, CycleCopy = 2u << 20, CycleFill = 3u << 20;
constexpr uint32_t ZCmp = 1u << 4, ZUpd = 1u << 5, CvgAdd = 1u << 8, ZModeDecal = 3u << 10, BlendAlways = 1u << 14;
constexpr uint32_t DepthClampFlag = 1u << 1, CullingFlag = 1u << 2, SmoothFlag = 1u << 3, HDRFlag = 1u << 29;

// Blender selectors of both cycles: P, A, M, B of cycle 0 (bits 30, 26, 22, 18) and cycle 1
// (28, 24, 20, 16).
uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1 = 0, uint32_t a1 = 0,
                 uint32_t m1 = 0, uint32_t b1 = 0) {
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16);
}

struct Fixture {
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device = renderInterface.createDevice("");
    RE64::ShaderLibrary library{false, false};
    RE64::OptimizerCacheSPIRV cache;
    std::unique_ptr<rhi::RenderPipelineLayout> layout;

    Fixture() {
        library.setupCommonShaders(renderInterface, *device);
        cache.initialize();
        layout = RE64::createRasterPipelineLayout(*device, library, library.textureTableCapacity);
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

const rhi::RenderGraphicsPipelineDesc& descOf(const rhi::RenderPipeline& pipeline) {
    return dynamic_cast<const rhi::RecordingPipeline&>(pipeline).graphics->desc;
}

struct StateCase {
    const char* name;
    uint32_t omL;
    uint32_t omH;
    uint32_t flags;
    bool alphaBlend, culling, depthClamp, zCmp, zUpd, cvgAdd, usesHDR;
};

TEST(RasterPipelineState, FollowsTheOtherModeWords) {
    const uint32_t all = ZCmp | ZUpd | CvgAdd | BlendAlways | blender(1, 0, 1, 0, 1, 0, 1, 0);
    const StateCase cases[] = {
        {"copy drops blend, culling and depth", all, CycleCopy, DepthClampFlag | CullingFlag | HDRFlag, false, false, true,
         false, false, true, true},
        {"copy without the kept bits", all & ~CvgAdd, CycleCopy, CullingFlag, false, false, false, false, false, false, false},
        {"fill keeps depth and culling, never blends", all, CycleFill, CullingFlag, false, true, false, true, true, true, false},
        {"one cycle P0 memory blends", blender(1, 3, 0, 3), CycleOne, 0, true, false, false, false, false, false, false},
        {"one cycle P0 memory blends whatever A0", blender(1, 0, 0, 0), CycleOne, 0, true, false, false, false, false, false, false},
        {"one cycle M0 memory alone does not", blender(0, 0, 1, 0), CycleOne, 0, false, false, false, false, false, false, false},
        {"one cycle always, P0 memory, A0 zero", BlendAlways | blender(1, 3, 0, 3), CycleOne, 0, false, false, false, false,
         false, false, false},
        {"one cycle always, M0 memory, B0 not zero", BlendAlways | blender(0, 0, 1, 2), CycleOne, 0, true, false, false,
         false, false, false, false},
        {"one cycle always ignores cycle 1", BlendAlways | blender(0, 0, 0, 0, 1, 0, 1, 0), CycleOne, 0, false, false, false,
         false, false, false, false},
        {"two cycle P1 memory blends", blender(0, 0, 0, 0, 1, 3, 0, 3), CycleTwo, 0, true, false, false, false, false, false,
         false},
        {"two cycle cycle-0 condition blends", blender(0, 0, 1, 1), CycleTwo, 0, true, false, false, false, false, false, false},
        {"two cycle nothing reads memory", blender(2, 0, 2, 0, 2, 0, 2, 0), CycleTwo, 0, false, false, false, false, false,
         false, false},
        {"two cycle always, P1 memory, A1 zero", BlendAlways | blender(0, 0, 0, 0, 1, 3, 0, 3), CycleTwo, 0, false, false,
         false, false, false, false, false},
        {"two cycle always, M1 memory", BlendAlways | blender(0, 0, 0, 0, 0, 0, 1, 0), CycleTwo, 0, true, false, false, false,
         false, false, false},
        {"two cycle always, cycle-0 condition", BlendAlways | blender(1, 2, 0, 0), CycleTwo, 0, true, false, false, false,
         false, false, false},
        {"depth test and write", ZCmp | ZUpd, CycleOne, 0, false, false, false, true, true, false, false},
        {"decal does not test in the pipeline", ZCmp | ZUpd | ZModeDecal, CycleOne, 0, false, false, false, false, true,
         false, false},
        {"flags: clamp, culling, HDR", 0, CycleTwo, DepthClampFlag | CullingFlag | HDRFlag, false, true, true, false, false,
         false, true},
    };
    Fixture& f = fixture();
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        RE64::ShaderDescription description;
        description.omL = c.omL;
        description.omH = c.omH;
        description.flags = c.flags | SmoothFlag;
        const RE64::PipelineCreation state = RE64::pipelineStateOf(description);
        EXPECT_EQ(state.alphaBlend, c.alphaBlend);
        EXPECT_EQ(state.culling, c.culling);
        EXPECT_EQ(state.depthClamp, c.depthClamp);
        EXPECT_EQ(state.zCmp, c.zCmp);
        EXPECT_EQ(state.zUpd, c.zUpd);
        EXPECT_EQ(state.cvgAdd, c.cvgAdd);
        EXPECT_EQ(state.usesHDR, c.usesHDR);

        // The whole chain: specialised modules and the pipeline as the device was asked for it.
        RE64::RasterShader shader(f.device.get(), description, f.layout.get(), rhi::RenderShaderFormat::SPIRV, {}, f.cache,
                                  f.library.textureTableCapacity);
        const rhi::RenderGraphicsPipelineDesc& d = descOf(*shader.pipeline);
        EXPECT_EQ(d.pipelineLayout, f.layout.get());
        EXPECT_EQ(d.cullMode, c.culling ? rhi::RenderCullMode::FRONT : rhi::RenderCullMode::NONE);
        EXPECT_EQ(d.frontFace, rhi::RenderFrontFace::CLOCKWISE);
        EXPECT_EQ(d.depthClipEnabled, !c.depthClamp);
        EXPECT_EQ(d.depthEnabled, c.zCmp || c.zUpd);
        EXPECT_EQ(d.depthWriteEnabled, c.zUpd);
        EXPECT_EQ(d.depthFunction,
                  c.zCmp ? rhi::RenderComparisonFunction::LESS : rhi::RenderComparisonFunction::ALWAYS);
        EXPECT_FALSE(d.stencilEnabled);
        EXPECT_FALSE(d.alphaToCoverageEnabled);
        EXPECT_FALSE(d.logicOpEnabled);
        EXPECT_EQ(d.geometryShader, nullptr);
        ASSERT_EQ(d.renderTargetCount, 1u);
        EXPECT_EQ(d.renderTargetFormat[0],
                  c.usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(d.depthTargetFormat, rhi::RenderFormat::D32_FLOAT);
        const rhi::RenderBlendDesc& b = d.renderTargetBlend[0];
        EXPECT_EQ(b.blendEnabled, c.alphaBlend || c.cvgAdd);
        EXPECT_EQ(b.srcBlend, c.alphaBlend ? RenderBlend::SRC1_ALPHA : RenderBlend::ONE);
        EXPECT_EQ(b.dstBlend, c.alphaBlend ? RenderBlend::INV_SRC1_ALPHA : RenderBlend::ZERO);
        EXPECT_EQ(b.blendOperation, rhi::RenderBlendOperation::ADD);
        EXPECT_EQ(b.srcBlendAlpha, RenderBlend::ONE);
        EXPECT_EQ(b.dstBlendAlpha, c.cvgAdd ? RenderBlend::ONE : RenderBlend::ZERO);
        EXPECT_EQ(b.blendOperationAlpha, rhi::RenderBlendOperation::ADD);
        EXPECT_EQ(b.renderTargetWriteMask, rhi::RenderColorWriteEnable::ALL);
        ASSERT_EQ(d.inputSlotsCount, 3u);
        EXPECT_EQ(d.inputSlots[1].stride, 8u);
        ASSERT_EQ(d.inputElementsCount, 3u);
        EXPECT_STREQ(d.inputElements[2].semanticName, "COLOR");
        // The one constant a raster pipeline passes: the texture-table length.
        ASSERT_EQ(d.specConstantsCount, 1u);
        EXPECT_EQ(d.specConstants[0].index, RE64::TextureTableLengthConstantId);
        EXPECT_EQ(d.specConstants[0].value, f.library.textureTableCapacity);
    }
}

TEST(RasterPipelineState, IndexOfTheUbershaderVariants) {
    EXPECT_EQ(RE64::RasterShaderUber::pipelineStateIndex(true, false, true), 5u);
    EXPECT_EQ(RE64::RasterShaderUber::pipelineStateIndex(false, true, false), 2u);
    EXPECT_EQ(RE64::RasterShaderUber::pipelineStateIndex(true, true, true), 7u);
}

TEST(RasterPipelineState, RefusedPipelineCarriesTheDevicesReason) {
    Fixture& f = fixture();
    RE64::ShaderDescription description;
    description.flags = SmoothFlag;
    static_cast<rhi::RecordingDevice&>(*f.device)
        .failCreation(rhi::RecordingObjectKind::GraphicsPipeline,
                      static_cast<rhi::RecordingDevice&>(*f.device).creationCount(rhi::RecordingObjectKind::GraphicsPipeline) + 1);
    try {
        RE64::RasterShader shader(f.device.get(), description, f.layout.get(), rhi::RenderShaderFormat::SPIRV, {}, f.cache,
                                  f.library.textureTableCapacity);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        const std::string what = error.what();
        EXPECT_EQ(what.rfind("Raster pipeline creation returned no pipeline: ", 0), 0u) << what;
        EXPECT_NE(what.find("VkResult -2"), std::string::npos) << what;
    }
}

TEST(RasterOptimizerCache, NamesTheModuleThatDoesNotParse) {
    const uint32_t garbage[8] = {0xDEADBEEF, 1, 2, 3, 4, 5, 6, 7};
    for (size_t bad = 0; bad < RE64::OptimizerCacheSPIRV::SourceCount; bad++) {
        RE64::OptimizerCacheSPIRV::Source sources[RE64::OptimizerCacheSPIRV::SourceCount];
        RE64::OptimizerCacheSPIRV::embeddedSources(sources);
        const std::string name = sources[bad].name;
        SCOPED_TRACE(name);
        sources[bad].words = garbage;
        sources[bad].size = sizeof(garbage);
        RE64::OptimizerCacheSPIRV cache;
        try {
            cache.initialize(sources);
            FAIL() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid raster optimizer shader: " + name);
        }
    }
}

TEST(RasterShaderUberRules, ThreadCountMustBePositive) {
    Fixture& f = fixture();
    try {
        RE64::RasterShaderUber uber(f.device.get(), rhi::RenderShaderFormat::SPIRV, {}, f.library, 0);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Raster pipeline thread count must be positive");
    }
}

TEST(RasterShaderUberRules, OtherShaderFormatsBuildNothing) {
    Fixture& f = fixture();
    RE64::RasterShaderUber uber(f.device.get(), rhi::RenderShaderFormat::UNKNOWN, {}, f.library, 4);
    uber.waitForPipelineCreation();
    EXPECT_EQ(uber.pipelineLayout, nullptr);
    EXPECT_EQ(uber.pipelineThreadCount(), 0u);
    EXPECT_EQ(uber.getPipeline(false, false, false), nullptr);
}

struct PatternCase {
    uint32_t count;
    bool supported;
    uint32_t sampleCount;
    bool enabled;
    std::vector<std::pair<int, int>> locations;
};

TEST(MultisamplingPattern, FixedTablesPerCount) {
    const PatternCase cases[] = {
        {1, true, 1, false, {}},
        {0, true, 0, false, {}},
        {2, true, 2, true, {{2, 2}, {6, 6}}},
        {4, true, 4, true, {{3, 1}, {7, 3}, {1, 5}, {5, 7}}},
        {8, true, 8, true, {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}}},
        {4, false, 1, false, {}}, // the machine's rasteriser: no custom locations
        {8, false, 1, false, {}},
        {16, true, 16, true, {}},
        {3, true, 3, true, {}},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.supported ? " with" : " without") + " locations");
        const rhi::RenderMultisampling pattern = RE64::RasterShader::generateMultisamplingPattern(c.count, c.supported);
        EXPECT_EQ(pattern.sampleCount, c.sampleCount);
        EXPECT_EQ(pattern.sampleLocationsEnabled, c.enabled);
        for (uint32_t i = 0; i < rhi::RenderMultisampling::MaxLocations; i++) {
            const std::pair<int, int> expected = i < c.locations.size() ? c.locations[i] : std::pair<int, int>{0, 0};
            EXPECT_EQ(pattern.sampleLocations[i].x, expected.first) << i;
            EXPECT_EQ(pattern.sampleLocations[i].y, expected.second) << i;
        }
    }
}

const char* const Prelude =
    "       \n"
    "       \n"
    "uint select_uint(bool cond, uint val1, uint val2) {\n"
    "    return select(cond, val1, val2);\n"
    "}\n"
    "int select_int(bool cond, int val1, int val2) {\n"
    "    return select(cond, val1, val2);\n"
    "}\n"
    "    typedef uint RenderFlags;\n"
    "    struct RenderParams {\n"
    "        uint ccL;\n"
    "        uint ccH;\n"
    "        uint omL;\n"
    "        uint omH;\n"
    "        RenderFlags flags;\n"
    "        uint simulateF3DEarlyFarClip;\n"
    "    };\n"
    "RenderParams getRenderParams() {RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = FLAGS;"
    "rp.simulateF3DEarlyFarClip = 1U;; return rp; }";

const char* const VertexHead =
    "void RasterVS(const RenderParams, in float4, in float2, in float4, in uint, in bool, out float4, out float2, "
    "out float4, out float4, out float3, out float3);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,"
    "   in float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   in uint vertexIndex : SV_VertexID,   out float4 "
    "oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0";
const char* const PixelHead =
    "bool RasterPS(const RenderParams, float4, float2, float4, float4, float3, float3, bool, bool, out float4, out "
    "float4, out uint);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in uint "
    "incomingCoverage : SV_Coverage, in float2 vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0";
const char* const PixelOutputs =
    ", [[vk::location(0)]] [[vk::index(0)]] out float4 pixelColor : SV_TARGET0, [[vk::location(0)]] "
    "[[vk::index(1)]] out float4 pixelAlpha : SV_TARGET1, out uint pixelCoverage : SV_Coverage) {";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(RasterShaderText, GoldenTextsForShadingAndLighting) {
    struct TextCase {
        bool smooth;
        uint8_t modern;
        std::string vertexTail;
        std::string pixelTail;
    };
    const TextCase cases[] = {
        {true, 0,
         ") {float4 oFlatColor;float3 oWorldPosition; float3 oWorldNormal;   RasterVS(getRenderParams(), iPosition, "
         "iUV, iColor, vertexIndex, false, oPosition, oUV, oSmoothColor, oFlatColor, oWorldPosition, oWorldNormal);}",
         "float4 vertexFlatColor = vertexSmoothColor;float3 worldPosition = 0.0f; float3 worldNormal = 0.0f;   float4 "
         "resultColor;   float4 resultAlpha;   uint resultCoverage;   if (!RasterPS(getRenderParams(), vertexPosition, "
         "vertexUV, vertexSmoothColor, vertexFlatColor, worldPosition, worldNormal, false, false, resultColor, "
         "resultAlpha, resultCoverage)) discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;   "
         "pixelCoverage = incomingCoverage & resultCoverage;}"},
        {true, 1,
         ", out float3 oWorldPosition : TEXCOORD1, out float3 oWorldNormal : TEXCOORD2) {float4 oFlatColor;   "
         "RasterVS(getRenderParams(), iPosition, iUV, iColor, vertexIndex, true, oPosition, oUV, oSmoothColor, "
         "oFlatColor, oWorldPosition, oWorldNormal);}",
         "float4 vertexFlatColor = vertexSmoothColor;   float4 resultColor;   float4 resultAlpha;   uint "
         "resultCoverage;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, vertexSmoothColor, "
         "vertexFlatColor, worldPosition, worldNormal, true, false, resultColor, resultAlpha, resultCoverage)) "
         "discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;   pixelCoverage = incomingCoverage & "
         "resultCoverage;}"},
        {false, 0,
         ", out float4 oFlatColor : COLOR1) {float3 oWorldPosition; float3 oWorldNormal;   RasterVS(getRenderParams(), "
         "iPosition, iUV, iColor, vertexIndex, false, oPosition, oUV, oSmoothColor, oFlatColor, oWorldPosition, "
         "oWorldNormal);}",
         "float3 worldPosition = 0.0f; float3 worldNormal = 0.0f;   float4 resultColor;   float4 resultAlpha;   uint "
         "resultCoverage;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, vertexSmoothColor, "
         "vertexFlatColor, worldPosition, worldNormal, false, false, resultColor, resultAlpha, resultCoverage)) "
         "discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;   pixelCoverage = incomingCoverage & "
         "resultCoverage;}"},
        {false, 1,
         ", out float4 oFlatColor : COLOR1, out float3 oWorldPosition : TEXCOORD1, out float3 oWorldNormal : "
         "TEXCOORD2) {   RasterVS(getRenderParams(), iPosition, iUV, iColor, vertexIndex, true, oPosition, oUV, "
         "oSmoothColor, oFlatColor, oWorldPosition, oWorldNormal);}",
         "   float4 resultColor;   float4 resultAlpha;   uint resultCoverage;   if (!RasterPS(getRenderParams(), "
         "vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, worldPosition, worldNormal, true, false, "
         "resultColor, resultAlpha, resultCoverage)) discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;"
         "   pixelCoverage = incomingCoverage & resultCoverage;}"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.smooth ? "smooth" : "flat") + " modernLighting " + std::to_string(c.modern));
        RE64::ShaderDescription description{1, 2, 3, 4, c.smooth ? SmoothFlag : 0u, c.modern, 1};
        const std::string prelude = replaced(Prelude, "FLAGS", c.smooth ? "8" : "0");
        std::string pixelInputs;
        if (!c.smooth) {
            pixelInputs += ", nointerpolation in float4 vertexFlatColor : COLOR1";
        }
        if (c.modern) {
            pixelInputs += ", in float3 worldPosition : TEXCOORD1, in float3 worldNormal : TEXCOORD2";
        }
        const auto [vertex, pixel] = RE64::RasterShader::generateShaderText(description);
        EXPECT_EQ(vertex, prelude + VertexHead + c.vertexTail);
        EXPECT_EQ(pixel, prelude + PixelHead + pixelInputs + PixelOutputs + c.pixelTail);
    }
}

} // namespace

namespace raster_module_choice {

// Keeps the bytes of every shader it is given.
class ShaderKeepingDevice : public rhi::RecordingDevice {
public:
    using rhi::RecordingDevice::RecordingDevice;
    std::unique_ptr<rhi::RenderShader> createShader(const void* code, uint64_t size, const char* entryPointName,
                                                    rhi::RenderShaderFormat format) override {
        const auto* bytes = static_cast<const uint8_t*>(code);
        shaders.emplace_back(std::string(entryPointName), std::vector<uint8_t>(bytes, bytes + size));
        return rhi::RecordingDevice::createShader(code, size, entryPointName, format);
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> shaders;
};

std::vector<uint8_t> specialised(const spvspec::Shader& module, const RE64::ShaderDescription& d) {
    const uint32_t words[6] = {d.omL, d.omH, d.ccL, d.ccH, d.flags, d.simulateF3DEarlyFarClip};
    std::vector<spvspec::SpecConstant> constants;
    for (uint32_t id = 0; id < 6; id++) {
        constants.push_back({id, {words[id]}});
    }
    std::vector<uint8_t> out;
    EXPECT_TRUE(spvspec::Optimizer::run(module, constants.data(), 6, out));
    return out;
}

// Smooth or flat shading, the sample count and the primitive depth source (which alone needs the
// fragment depth written) choose the modules; the pipeline keeps the pattern.
TEST(RasterShaderModules, ShadingAndSamplesChooseTheModules) {
    Fixture& f = fixture();
    rhi::RecordingInterface renderInterface;
    ShaderKeepingDevice device{rhi::RecordingDeviceReport{}, nullptr};
    RE64::ShaderLibrary library{false, false};
    library.setupCommonShaders(renderInterface, device);
    auto layout = RE64::createRasterPipelineLayout(device, library, library.textureTableCapacity);
    const RE64::OptimizerCacheSPIRV& c = f.cache;
    struct Case {
        bool smooth;
        uint32_t samples;
        bool primitiveDepth;
        const spvspec::Shader* vertex;
        const spvspec::Shader* pixel;
    };
    const Case cases[] = {{true, 1, false, &c.VS, &c.PS},           {true, 4, false, &c.VS, &c.PSMS},
                          {false, 1, false, &c.VSFlat, &c.PSFlat},  {false, 8, false, &c.VSFlat, &c.PSFlatMS},
                          {true, 1, true, &c.VS, &c.PSDepth},       {true, 4, true, &c.VS, &c.PSDepthMS},
                          {false, 1, true, &c.VSFlat, &c.PSFlatDepth}, {false, 2, true, &c.VSFlat, &c.PSFlatDepthMS}};
    constexpr uint32_t PrimitiveDepthSource = 1u << 2;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.smooth ? "smooth " : "flat ") + std::to_string(k.samples) +
                     (k.primitiveDepth ? " primitive depth" : ""));
        RE64::ShaderDescription description{0x00FFFE38, 0x0011FE04, ZCmp | (k.primitiveDepth ? PrimitiveDepthSource : 0u),
                                            CycleTwo, k.smooth ? SmoothFlag : 0u, 0, 0};
        rhi::RenderMultisampling multisampling;
        multisampling.sampleCount = k.samples;
        device.shaders.clear();
        RE64::RasterShader shader(&device, description, layout.get(), rhi::RenderShaderFormat::SPIRV, multisampling, c,
                                  library.textureTableCapacity);
        ASSERT_EQ(device.shaders.size(), 2u);
        EXPECT_EQ(device.shaders[0].first, "VSMain");
        EXPECT_EQ(device.shaders[0].second, specialised(*k.vertex, description));
        EXPECT_EQ(device.shaders[1].first, "PSMain");
        EXPECT_EQ(device.shaders[1].second, specialised(*k.pixel, description));
        EXPECT_EQ(descOf(*shader.pipeline).multisampling.sampleCount, k.samples);
    }
}

} // namespace raster_module_choice
