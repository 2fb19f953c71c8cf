// The raster pipelines on the software rasteriser: for a seeded table of descriptions (both cycle
// modes, every combiner and blender selector range, alpha compare, depth and coverage bits, smooth
// and flat shade), the ubershader's variant, the cache's specialised shader and the raw modules
// specialised by the driver (specialisation constants in the pipeline) draw identical images; each
// module our specialiser makes passes spirv-val. The ubershader is built once for the program.
#include "raster_harness.hpp"
#include "raster_model.hpp"

#include "re64/passes/raster_shader.hpp"
#include "re64/passes/raster_shader_uber.hpp"
#include "re64/shader_blobs.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace raster_pipelines_gpu {

using raster_test::Frame;
using raster_test::RasterHarness;
using raster_test::Row;

constexpr uint32_t CycleTwo = 1u << 20, CycleCopy = 2u << 20;
constexpr uint32_t SmoothFlag = 1u << 3, DepthClampFlag = 1u << 1;

class RasterPipelinesOnGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        gpu = re64_test::GpuContext::get();
        if (gpu == nullptr) {
            return;
        }
        cache = std::make_unique<RE64::OptimizerCacheSPIRV>();
        cache->initialize();
        // One sample only: each pipeline takes the rasteriser about half a second here.
        single.uber = std::make_unique<RE64::RasterShaderUber>(gpu->device.get(), rhi::RenderShaderFormat::SPIRV,
                                                               single.multisampling, *gpu->library, 4);
        single.uber->waitForPipelineCreation();
        single.harness = std::make_unique<RasterHarness>(*gpu, 1);
    }
    static void TearDownTestSuite() {
        single = {};
        cache.reset();
    }
    void SetUp() override { ASSERT_NE(gpu, nullptr); }

    struct Samples {
        std::unique_ptr<RE64::RasterShaderUber> uber;
        std::unique_ptr<RasterHarness> harness;
        rhi::RenderMultisampling multisampling;
    };

    static re64_test::GpuContext* gpu;
    static std::unique_ptr<RE64::OptimizerCacheSPIRV> cache;
    static Samples single;
};
re64_test::GpuContext* RasterPipelinesOnGpu::gpu = nullptr;
std::unique_ptr<RE64::OptimizerCacheSPIRV> RasterPipelinesOnGpu::cache;
RasterPipelinesOnGpu::Samples RasterPipelinesOnGpu::single;

RE64::ShaderDescription descriptionOf(const Row& row) {
    const auto& p = row.params;
    return {p.ccL, p.ccH, p.omL, p.omH, p.flags, 0, uint8_t(p.simulateF3DEarlyFarClip)};
}

// Draws of every kind, from a seeded generator; each value is drawn in its own statement so the
// table does not depend on the compiler's evaluation order.
std::vector<Row> seededRows() {
    std::mt19937 random(20261215);
    auto pick = [&](uint32_t count) { return uint32_t(random() % count); };
    auto unit = [&] { return float(pick(256)) / 255.0f; };
    auto color = [&] {
        std::array<float, 4> c;
        for (float& v : c) {
            v = unit();
        }
        return c;
    };
    auto bytes = [&] {
        std::array<uint8_t, 4> c;
        for (uint8_t& v : c) {
            v = uint8_t(pick(256));
        }
        return c;
    };
    auto cycle = [&] {
        raster_model::Cycle c;
        for (uint32_t* field : {&c.rgbA, &c.rgbB, &c.rgbD, &c.alphaA, &c.alphaB, &c.alphaC, &c.alphaD}) {
            *field = pick(field == &c.rgbA || field == &c.rgbB ? 16 : 8);
        }
        c.rgbC = pick(32);
        if (c.rgbA == 7) {
            c.rgbA = 3; // NOISE varies per pixel; it has tests of its own
        }
        return c;
    };
    auto blendCycle = [&] {
        raster_model::BlendCycle b;
        b.p = pick(4);
        b.a = pick(4);
        b.m = pick(4);
        b.b = pick(4);
        return b;
    };
    std::vector<Row> rows;
    for (uint32_t i = 0; i < 10; i++) {
        const raster_model::Cycle first = cycle();
        const raster_model::Cycle second = cycle();
        const raster_model::BlendCycle b0 = blendCycle();
        const raster_model::BlendCycle b1 = blendCycle();
        uint32_t omL = raster_model::packBlender(b0, b1);
        omL |= pick(3) == 0 ? 1u : 0u; // alpha compare
        omL |= pick(2) << 4;           // depth test
        omL |= pick(2) << 5;           // depth write
        omL |= pick(2) << 8;           // coverage add
        omL |= pick(2) << 14;          // blend always
        const uint32_t omH = i == 6 ? CycleCopy : (i % 2 ? CycleTwo : 0u);
        Row row;
        uint32_t ccL, ccH;
        raster_model::packCombine(first, second, ccL, ccH);
        row.params = {ccL, ccH, omL, omH, DepthClampFlag | (i % 4 == 3 ? 0u : SmoothFlag), 0};
        const auto prim = color(), env = color(), fog = color(), blend = color();
        row.rdp.primColor = {prim[0], prim[1], prim[2], prim[3]};
        row.rdp.envColor = {env[0], env[1], env[2], env[3]};
        row.rdp.fogColor = {fog[0], fog[1], fog[2], fog[3]};
        row.rdp.blendColor = {blend[0], blend[1], blend[2], blend[3]};
        row.shade = color();
        row.otherVerticesShade = color();
        row.texel0 = bytes();
        row.texel1 = bytes();
        row.z = pick(2) ? 0.75f : 0.25f;
        rows.push_back(row);
    }
    return rows;
}

TEST_F(RasterPipelinesOnGpu, UbershaderSpecialisedAndDriverSpecialisedDrawAlike) {
    const std::vector<Row> rows = seededRows();
    Frame frame;
    frame.memory = {0.2f, 0.4f, 0.6f, 0.8f};
    frame.backgroundDepth = 0.5f;
    dwg::test::TempFolder folder("re64-raster-pipelines");
    for (Samples* s : {&single}) {
        const uint32_t samples = s->multisampling.sampleCount;
        SCOPED_TRACE(std::to_string(samples) + " samples");
        rhi::RenderDevice& device = *gpu->device;
        std::vector<std::unique_ptr<RE64::RasterShader>> shaders;
        std::vector<std::unique_ptr<rhi::RenderPipeline>> driverPipelines;
        std::vector<const rhi::RenderPipeline*> uberOnes, ours, drivers;
        for (size_t r = 0; r < rows.size(); r++) {
            const RE64::ShaderDescription description = descriptionOf(rows[r]);
            const RE64::PipelineCreation state = RE64::pipelineStateOf(description);
            uberOnes.push_back(s->uber->getPipeline(state.zCmp, state.zUpd, state.cvgAdd));
            shaders.push_back(std::make_unique<RE64::RasterShader>(&device, description, s->uber->pipelineLayout.get(),
                                                                   rhi::RenderShaderFormat::SPIRV, s->multisampling,
                                                                   *cache, s->uber->textureTableCapacity));
            ours.push_back(shaders.back()->pipeline.get());

            // The raw modules with every constant given to the driver.
            const bool smooth = description.flags & SmoothFlag;
            auto vertex = smooth ? device.createShader(RE64::RasterVSSpecConstantBlobSPIRV,
                                                       RE64::RasterVSSpecConstantBlobSPIRV_size, "VSMain",
                                                       rhi::RenderShaderFormat::SPIRV)
                                 : device.createShader(RE64::RasterVSSpecConstantFlatBlobSPIRV,
                                                       RE64::RasterVSSpecConstantFlatBlobSPIRV_size, "VSMain",
                                                       rhi::RenderShaderFormat::SPIRV);
            const uint8_t* pixelBytes = smooth ? (samples > 1 ? RE64::RasterPSSpecConstantMSBlobSPIRV : RE64::RasterPSSpecConstantBlobSPIRV)
                                               : (samples > 1 ? RE64::RasterPSSpecConstantFlatMSBlobSPIRV
                                                              : RE64::RasterPSSpecConstantFlatBlobSPIRV);
            const uint64_t pixelSize = smooth ? (samples > 1 ? RE64::RasterPSSpecConstantMSBlobSPIRV_size
                                                             : RE64::RasterPSSpecConstantBlobSPIRV_size)
                                              : (samples > 1 ? RE64::RasterPSSpecConstantFlatMSBlobSPIRV_size
                                                             : RE64::RasterPSSpecConstantFlatBlobSPIRV_size);
            auto pixel = device.createShader(pixelBytes, pixelSize, "PSMain", rhi::RenderShaderFormat::SPIRV);
            RE64::PipelineCreation creation = state;
            creation.device = &device;
            creation.pipelineLayout = s->uber->pipelineLayout.get();
            creation.vertexShader = vertex.get();
            creation.pixelShader = pixel.get();
            creation.multisampling = s->multisampling;
            creation.specConstants = RE64::rasterSpecConstants(s->uber->textureTableCapacity);
            const uint32_t words[6] = {description.omL,   description.omH,   description.ccL,
                                       description.ccH,   description.flags, description.simulateF3DEarlyFarClip};
            for (uint32_t id = 0; id < 6; id++) {
                creation.specConstants.push_back({id, words[id]});
            }
            driverPipelines.push_back(RE64::RasterShader::createPipeline(creation));
            drivers.push_back(driverPipelines.back().get());

            // What our specialiser made is valid SPIR-V.
            std::vector<uint8_t> vertexOut, pixelOut;
            ASSERT_TRUE(RE64::RasterShader::specialize(description, samples > 1, *cache, vertexOut, pixelOut));
            for (const auto* module : {&vertexOut, &pixelOut}) {
                const auto path = folder.path() / ("row" + std::to_string(r) + (module == &vertexOut ? ".vert" : ".frag") +
                                                   std::to_string(samples) + ".spv");
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(module->data()), module->size());
                const auto validated = dwg::test::run_program({DWG_SPIRV_VAL, "--target-env", "vulkan1.0", path.string()});
                EXPECT_TRUE(validated.exited && validated.status == 0) << r << validated.out << validated.err;
            }
        }
        const auto uberImage = s->harness->drawWith(rows, uberOnes, frame);
        EXPECT_TRUE(dwg::test::images_match(s->harness->drawWith(rows, ours, frame), uberImage, 0,
                                            "raster-pipelines-specialised-" + std::to_string(samples)));
        EXPECT_TRUE(dwg::test::images_match(s->harness->drawWith(rows, drivers, frame), uberImage, 0,
                                            "raster-pipelines-driver-" + std::to_string(samples)));
    }
}

} // namespace raster_pipelines_gpu
