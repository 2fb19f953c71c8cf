// The geometry profiler's GPU stage on the software rasteriser with validation on, recording into a
// profiler record of the test's own: GPU positions copied back and written as the GPU record file,
// the RSP vertex pass's positions against the CPU file's rebuild, depth images of one and four
// samples read by NumPy, the depth pool and its thread, the raster events, and the workload queue
// that owns the pool and finishes the frame's last workload when its worker retires.
#include "fill_workload.hpp"
#include "frame_gpu_fixture.hpp"
#include "output_consumer.hpp"
#include "profiler_world.hpp"
#include "texture_cache_map_double.hpp"

#include "recording/recording_device.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/game_frame.hpp"
#include "re64/frame/geometry_depth.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/frame/geometry_records.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "test_support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace geometry_readback_gpu_test {

namespace fs = std::filesystem;
using profiler_test::SeenEvent;
using RE64::GeometryReadback;
using RE64::PerformanceProfiler;

constexpr auto PoolWait = std::chrono::seconds(20);

uint64_t u64At(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

struct FileRecord {
    uint32_t kind;
    uint64_t key, value;
    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};
std::ostream& operator<<(std::ostream& out, const FileRecord& record) {
    return out << RE64::GeometryRecordNames.at(record.kind) << "(" << std::hex << record.key << ", " << record.value
               << std::dec << ")";
}

uint32_t kindOf(const char* name) { return uint32_t(RE64::GeometryRecords::kindOf(name)); }
uint64_t floats(float high, float low) {
    return uint64_t(std::bit_cast<uint32_t>(high)) << 32 | std::bit_cast<uint32_t>(low);
}
float highFloat(uint64_t value) { return std::bit_cast<float>(uint32_t(value >> 32)); }
float lowFloat(uint64_t value) { return std::bit_cast<float>(uint32_t(value)); }

std::vector<FileRecord> ofKind(const std::vector<FileRecord>& records, const char* name) {
    std::vector<FileRecord> found;
    for (const FileRecord& record : records) {
        if (record.kind == kindOf(name)) {
            found.push_back(record);
        }
    }
    return found;
}

class GeometryGpuStage : public frame_test::FrameGpuTest {
protected:
    // Geometry settings for the whole test (every workload sampled), read again from now on, and a
    // record that takes up to 256 captures.
    void start(bool gpu = true, bool coverage = true) {
        const std::pair<const char*, const char*> settings[] = {
            {"RE64_PROFILE_GEOMETRY", "1"},
            {"RE64_PROFILE_GEOMETRY_INTERVAL", "1"},
            {"RE64_PROFILE_GEOMETRY_GPU", gpu ? "1" : nullptr},
            {"RE64_PROFILE_GEOMETRY_COVERAGE", coverage ? "1" : nullptr},
        };
        for (const auto& [name, value] : settings) {
            environment.push_back(std::make_unique<dwg::test::ScopedEnvironment>(name, value));
        }
        RE64::GeometryProfileTesting::forgetSettingsInChild();
        record = std::make_unique<profiler_test::Recording>(
            folder, profiler_test::Settings{{"RE64_PROFILE_MODE", "passive"},
                                            {"RE64_PROFILE_GEOMETRY_CAPTURES", "256"},
                                            {"RE64_PROFILE_OUTPUT", output().string()}});
    }

    void TearDown() override {
        if (record != nullptr) {
            PerformanceProfiler::drainAttachments();
        }
        record.reset();
        environment.clear();
        // The other tests of the program see the settings of the process again.
        RE64::GeometryProfileTesting::forgetSettingsInChild();
        frame_test::FrameGpuTest::TearDown();
    }

    fs::path output() const { return folder.path() / "trace"; }
    fs::path target(const std::string& suffix) const { return profiler_test::withSuffix(output(), suffix); }

    std::vector<SeenEvent> events(const std::vector<std::string>& prefixes) {
        return profiler_test::seenEvents(**record, prefixes);
    }
    std::vector<SeenEvent> named(const std::string& name) {
        std::vector<SeenEvent> found;
        for (const SeenEvent& event : events({name})) {
            if (event.name == name) {
                found.push_back(event);
            }
        }
        return found;
    }

    // The records of a geometry file; none when it is missing. `count` receives the header's count.
    static std::vector<FileRecord> recordsOf(const fs::path& path, uint64_t* count = nullptr) {
        std::vector<FileRecord> records;
        if (!fs::exists(path)) {
            return records;
        }
        const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(path);
        EXPECT_GE(bytes.size(), 32u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), std::string("N64GEO1\0", 8));
        if (count != nullptr) {
            *count = u64At(bytes, 24);
        }
        for (size_t at = 32; at + 24 <= bytes.size(); at += 24) {
            records.push_back({uint32_t(u64At(bytes, at)), u64At(bytes, at + 8), u64At(bytes, at + 16)});
        }
        return records;
    }

    // A workload of `positions.size() / 4` vertices whose GPU positions hold `positions`, put there by
    // a copy from an upload buffer.
    void fillPositions(RE64::Workload& workload, const std::vector<float>& positions) {
        const size_t vertices = positions.size() / 4;
        workload.drawData.worldIndices.assign(vertices, 0);
        RE64::ComputedBuffer& target = workload.outputBuffers[RE64::OutputBuffers::ScreenPositions];
        RE64::updateOutputBuffer(worker.get(), target, positions.size() * 4,
                                 RE64::OutputBufferEntries[RE64::OutputBuffers::ScreenPositions].bufferFlags);
        rhi::RenderBufferDesc desc;
        desc.size = positions.size() * 4;
        desc.heapType = rhi::RenderHeapType::UPLOAD;
        std::unique_ptr<rhi::RenderBuffer> upload = device->createBuffer(desc);
        std::memcpy(upload->map(0, nullptr), positions.data(), desc.size);
        upload->unmap(0, nullptr);
        run([&](rhi::RenderCommandList& list) {
            const rhi::RenderBufferBarrier toWrite{target.buffer.get(), rhi::RenderBufferAccess::WRITE};
            list.barriers(rhi::RenderBarrierStage::COPY, &toWrite, 1, nullptr, 0);
            list.copyBufferRegion({target.buffer.get(), 0}, {upload.get(), 0}, desc.size);
            const rhi::RenderBufferBarrier toRead{target.buffer.get(), rhi::RenderBufferAccess::READ};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, &toRead, 1, nullptr, 0);
        });
    }

    // A read-back holding a new group, as the CPU capture leaves it for the GPU stage.
    static void openGroup(GeometryReadback& readback, uint64_t workloadId, uint64_t output, uint32_t vertices) {
        readback.attachmentGroup = PerformanceProfiler::beginAttachmentGroup(workloadId, output);
        ASSERT_NE(readback.attachmentGroup, 0u);
        readback.workloadId = workloadId;
        readback.outputNumber = output;
        readback.vertexCount = vertices;
    }

    // The library's two depth pipelines exist only under the coverage switch, read once.
    std::unique_ptr<RE64::ShaderLibrary> depthLibrary() {
        auto library = std::make_unique<RE64::ShaderLibrary>(false, false);
        library->setupCommonShaders(*renderInterface, *device);
        return library;
    }

    // A depth target of `samples`, at least 40 x 20 when `filled`: cleared to 1 with a rectangle
    // (8..40, 4..20) at 0.25.
    std::unique_ptr<RE64::RenderTarget> depthTarget(uint32_t width, uint32_t height, uint32_t samples,
                                                    bool filled = true) {
        rhi::RenderMultisampling multisampling;
        multisampling.sampleCount = samples;
        auto target = std::make_unique<RE64::RenderTarget>(0, RE64::Framebuffer::Type::Depth, multisampling, false);
        target->setupDepth(worker.get(), width, height);
        target->setupDepthFramebuffer(worker.get());
        run([&](rhi::RenderCommandList& list) {
            // The depth framebuffer's colour attachment is the target's dummy texture.
            const rhi::RenderTextureBarrier toWrite[2] = {
                {target->texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE},
                {target->dummyTexture.get(), rhi::RenderTextureLayout::COLOR_WRITE}};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toWrite, 2);
            if (filled) {
                list.setFramebuffer(target->textureFramebuffer.get());
                list.clearDepthStencil(true, false, 1.0f, 0);
                const rhi::RenderRect rect{8, 4, 40, 20};
                list.clearDepthStencil(true, false, 0.25f, 0, &rect, 1);
            }
        });
        return target;
    }

    std::string checkDepthFile(const fs::path& path, uint32_t width, uint32_t height) const {
        const dwg::test::ProgramResult result = dwg::test::run_program(
            {DWG_PYTHON3, DWG_DEPTH_CHECKER, path.string(), std::to_string(width), std::to_string(height), "1.0",
             "8,4,40,20,0.25"});
        return result.out + result.err;
    }

    dwg::test::TempFolder folder{"geometry-gpu"};
    std::vector<std::unique_ptr<dwg::test::ScopedEnvironment>> environment;
    std::unique_ptr<profiler_test::Recording> record;
};

// ---- GPU positions ----

TEST_F(GeometryGpuStage, CopiedPositionsBecomeTheGPURecords) {
    start();
    // (x, y, z, w) per vertex; each w a power of two so that x / w and x × (1 / w) agree, and one 0.
    const std::vector<float> positions = {
        1.0f, 2.0f,  3.0f,  1.0f,  //
        -8.0f, 6.0f, 0.5f,  2.0f,  //
        3.0f, -5.0f, 1.0f,  -4.0f, //
        7.0f, -9.0f, 0.25f, 0.0f,  //
        0.75f, 0.5f, -2.0f, 0.5f,
    };
    RE64::Workload workload;
    fillPositions(workload, positions);
    GeometryReadback readback;
    openGroup(readback, 7, 3, 5);
    run([&](rhi::RenderCommandList&) { readback.buffer = RE64::recordGeometryReadback(worker.get(), workload); });
    ASSERT_NE(readback.buffer, nullptr);
    readback.pending = true;
    RE64::finishGeometryReadback(readback);
    EXPECT_FALSE(readback.pending);
    EXPECT_EQ(readback.buffer, nullptr);
    EXPECT_EQ(readback.attachmentGroup, 0u);
    PerformanceProfiler::drainAttachments();

    std::vector<FileRecord> expected;
    const uint32_t NaN = 0x7FC00000u;
    for (uint32_t v = 0; v < 5; v++) {
        const float* p = &positions[4 * v];
        const uint64_t key = 3ull << 32 | v;
        expected.push_back({kindOf("Geometry.GPUHomogeneousXY"), key, floats(p[0], p[1])});
        expected.push_back({kindOf("Geometry.GPUHomogeneousZW"), key, floats(p[2], p[3])});
        if (p[3] == 0.0f) {
            expected.push_back({kindOf("Geometry.GPUXY"), key, uint64_t(NaN) << 32 | NaN});
            expected.push_back({kindOf("Geometry.GPUZW"), key, uint64_t(NaN) << 32});
        } else {
            expected.push_back({kindOf("Geometry.GPUXY"), key, floats(p[0] / p[3], p[1] / p[3])});
            expected.push_back({kindOf("Geometry.GPUZW"), key, floats(p[2] / p[3], p[3])});
        }
    }
    uint64_t count = 0;
    EXPECT_EQ(recordsOf(target(".geometry-gpu-7-3.bin"), &count), expected);
    EXPECT_EQ(count, 20u);
    EXPECT_EQ(events({"Geometry.GPU", "Geometry.AttachmentGroup"}),
              (std::vector<SeenEvent>{{"Geometry.GPUPositionConvention", 7, 3, 1},
                                      {"Geometry.GPUEnd", 7, 3, 5},
                                      {"Geometry.AttachmentGroup", 7, 3, 1}}));
}

TEST_F(GeometryGpuStage, NoVerticesRecordNoCopyAndAHeaderOnlyFile) {
    start();
    RE64::Workload workload;
    GeometryReadback readback;
    openGroup(readback, 8, 4, 0);
    run([&](rhi::RenderCommandList&) { readback.buffer = RE64::recordGeometryReadback(worker.get(), workload); });
    EXPECT_EQ(readback.buffer, nullptr);
    readback.pending = true;
    RE64::finishGeometryReadback(readback);
    PerformanceProfiler::drainAttachments();
    uint64_t count = 99;
    EXPECT_TRUE(recordsOf(target(".geometry-gpu-8-4.bin"), &count).empty());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(fs::file_size(target(".geometry-gpu-8-4.bin")), 32u);
    EXPECT_EQ(named("Geometry.AttachmentGroup"), (std::vector<SeenEvent>{{"Geometry.AttachmentGroup", 8, 4, 1}}));
}

TEST_F(GeometryGpuStage, FailuresAreRecordedAndSealTheGroupFailed) {
    start();
    rhi::RecordingDevice recording;
    struct Case {
        const char* what;
        std::function<void(GeometryReadback&)> prepare;
        std::vector<uint64_t> invalid; // the InvalidGPU values in the GPU file; none: no file
        bool finish = true;
    };
    const Case cases[] = {
        {"a map that fails",
         [&](GeometryReadback& r) {
             rhi::RenderBufferDesc desc;
             desc.size = 48;
             desc.heapType = rhi::RenderHeapType::READBACK;
             r.buffer = recording.createBuffer(desc);
             recording.failMap(recording.mapCount() + 1);
         },
         {1}},
        {"vertices without a copy", [](GeometryReadback&) {}, {2}},
        {"vertices without a positions buffer: no copy is recorded",
         [&](GeometryReadback& r) {
             RE64::Workload workload;
             workload.drawData.worldIndices.assign(3, 0);
             run([&](rhi::RenderCommandList&) { r.buffer = RE64::recordGeometryReadback(worker.get(), workload); });
             EXPECT_EQ(r.buffer, nullptr);
         },
         {2}},
        {"a read-back destroyed unfinished", [](GeometryReadback&) {}, {}, false},
    };
    uint64_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        id++;
        {
            GeometryReadback readback;
            openGroup(readback, id, 6, 3);
            c.prepare(readback);
            readback.pending = true;
            if (c.finish) {
                RE64::finishGeometryReadback(readback);
                EXPECT_FALSE(readback.succeeded);
            }
        }
        PerformanceProfiler::drainAttachments();
        const fs::path file = target(".geometry-gpu-" + std::to_string(id) + "-6.bin");
        EXPECT_EQ(fs::exists(file), !c.invalid.empty());
        std::vector<FileRecord> expected;
        for (uint64_t value : c.invalid) {
            expected.push_back({kindOf("Geometry.InvalidGPU"), 6ull << 32, value});
        }
        EXPECT_EQ(recordsOf(file), expected);
        std::vector<SeenEvent> sealed;
        for (const SeenEvent& event : named("Geometry.AttachmentGroup")) {
            if (event.correlation == id) {
                sealed.push_back(event);
            }
        }
        EXPECT_EQ(sealed, (std::vector<SeenEvent>{{"Geometry.AttachmentGroup", id, 6, 0}}));
    }
}

// ---- The RSP vertex pass against the CPU file ----

using Matrix = std::array<float, 16>;
Matrix scaleTranslate(float sx, float sy, float sz, float tx = 0, float ty = 0, float tz = 0) {
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1};
}
RE64::interop::float4x4 interopOf(const Matrix& m) {
    RE64::interop::float4x4 out;
    std::memcpy(out.m, m.data(), sizeof out.m);
    return out;
}

TEST_F(GeometryGpuStage, TheVertexPassAgreesWithTheCPUFilesRenderPositions) {
    start(true, false);
    // Orthographic and perspective view-projections on a 320 x 240 viewport, and a world that scales
    // by 2 and moves; three vertices, one under each.
    const std::vector<Matrix> world = {scaleTranslate(1, 1, 1), scaleTranslate(2, 2, 2, 10, 20, 0)};
    const std::vector<Matrix> viewProj = {scaleTranslate(1 / 160.0f, 1 / 120.0f, 1 / 500.0f),
                                          {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.5f, -1, 0, 0, -4, 0}};
    const RE64::interop::RSPViewport viewport{{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}};
    const float positions[3][3] = {{80, -60, 250}, {2, 1, -4}, {35, -40, 125}};
    const uint16_t viewProjIndex[3] = {0, 1, 0};
    const uint16_t worldIndex[3] = {0, 0, 1};

    RE64::BufferUploader uploader(device.get());
    RE64::BufferUploader transforms(device.get());
    RE64::RSPProcessor rsp(device.get());
    const std::unique_ptr<RE64::ShaderLibrary> library = depthLibrary();
    RE64::Workload workload;
    workload.begin(1);
    workload.workloadId = 64;
    RE64::DrawData& d = workload.drawData;
    for (int v = 0; v < 3; v++) {
        d.positions.insert(d.positions.end(), positions[v], positions[v] + 3);
        d.velocities.insert(d.velocities.end(), {0.0f, 0.0f, 0.0f});
        d.texcoords.insert(d.texcoords.end(), {0.0f, 0.0f});
        d.texcoordVelocities.insert(d.texcoordVelocities.end(), {0.0f, 0.0f});
        d.colors.insert(d.colors.end(), {255, 255, 255, 255});
        d.viewProjIndices.push_back(viewProjIndex[v]);
        d.worldIndices.push_back(worldIndex[v]);
        d.fogIndices.push_back(0);
        d.lightIndices.push_back(0);
        d.lightCounts.push_back(0);
        d.lookAtIndices.push_back(0);
        d.screenPositions.push_back({0, 0, 0});
        d.clipPositions.push_back({0, 0, 0, 1});
    }
    d.faceIndices = {0, 1, 2};
    d.viewports = {viewport, viewport};
    d.rspFogs.emplace_back();
    d.rspLights.emplace_back();
    d.rspLookAts.emplace_back();
    d.rdpParams.emplace_back();
    d.renderParams.emplace_back();
    d.rdpTiles.emplace_back();
    d.rdpPositions.assign(12, 0.0f);
    d.rdpTexcoords.assign(6, 0.0f);
    d.rdpColors.assign(12, 1.0f);
    // The workload starts with one identity transform of each kind: these replace it.
    d.worldTransforms.clear();
    d.viewProjTransforms.clear();
    for (const Matrix& m : world) {
        d.worldTransforms.push_back(interopOf(m));
    }
    for (const Matrix& m : viewProj) {
        d.viewProjTransforms.push_back(interopOf(m));
    }
    workload.updateDrawDataRanges();
    workload.uploadDrawData(worker.get(), &uploader);
    workload.updateOutputBuffers(worker.get());
    uploader.wait();
    namespace P = RE64::DrawBufferPair;
    const std::pair<uint32_t, const std::vector<Matrix>*> pairs[] = {
        {P::WorldTransforms, &world},       {P::ViewProjTransforms, &viewProj},
        {P::PrevWorldTransforms, &world},   {P::InvTWorldTransforms, &world},
        {P::ModernWorldTransforms, &world}, {P::ModernPrevWorldTransforms, &world},
        {P::ModernInvTWorldTransforms, &world}};
    std::vector<RE64::BufferUploader::Upload> uploads;
    for (const auto& [pair, matrices] : pairs) {
        uploads.push_back({matrices->data(), 0, matrices->size(), 64, RE64::DrawBufferPairs[pair].bufferFlags, {},
                           &workload.drawBuffers.pairs[pair]});
    }
    transforms.submit(worker.get(), uploads);
    transforms.wait();

    // The CPU capture, then the frame: the RSP pass and the copy of its positions in one list.
    GeometryReadback readback;
    RE64::GameFrameMap frameMap;
    ASSERT_TRUE(RE64::profileGeometry(workload, frameMap, 0, 9, 1.0f, false, false, readback));
    workload.resetRSPOutputBuffers();
    rsp.process({worker.get(), &workload.drawData, &workload.drawBuffers, &workload.outputBuffers, 0.0f, 1.0f, 0,
                 true, true});
    run([&](rhi::RenderCommandList&) {
        uploader.commandListBeforeBarriers(worker.get());
        transforms.commandListBeforeBarriers(worker.get());
        uploader.commandListCopyResources(worker.get());
        transforms.commandListCopyResources(worker.get());
        uploader.commandListAfterBarriers(worker.get());
        transforms.commandListAfterBarriers(worker.get());
        rsp.recordCommandList(worker.get(), library.get(), &workload.outputBuffers);
        readback.buffer = RE64::recordGeometryReadback(worker.get(), workload);
    });
    readback.pending = true;
    readback.workloadId = 64;
    readback.outputNumber = 9;
    readback.vertexCount = 3;
    RE64::finishGeometryReadback(readback);
    EXPECT_TRUE(readback.succeeded);
    PerformanceProfiler::drainAttachments();

    const std::vector<FileRecord> cpu = recordsOf(target(".geometry-cpu-64-9.bin"));
    const std::vector<FileRecord> gpu = recordsOf(target(".geometry-gpu-64-9.bin"));
    const std::vector<FileRecord> renderXY = ofKind(cpu, "Geometry.RenderXY");
    const std::vector<FileRecord> renderZW = ofKind(cpu, "Geometry.RenderZW");
    const std::vector<FileRecord> gpuXY = ofKind(gpu, "Geometry.GPUXY");
    const std::vector<FileRecord> gpuZW = ofKind(gpu, "Geometry.GPUZW");
    ASSERT_EQ(renderXY.size(), 3u);
    ASSERT_EQ(renderZW.size(), 3u);
    ASSERT_EQ(gpuXY.size(), 3u);
    ASSERT_EQ(gpuZW.size(), 3u);
    // Relative agreement, magnitudes below 1 compared absolutely.
    const auto near = [](float gpuValue, float cpuValue) {
        EXPECT_NEAR(gpuValue, cpuValue, 1e-5 * std::max(1.0f, std::fabs(cpuValue)));
    };
    for (size_t v = 0; v < 3; v++) {
        SCOPED_TRACE("vertex " + std::to_string(v));
        EXPECT_EQ(gpuXY[v].key, renderXY[v].key);
        near(highFloat(gpuXY[v].value), highFloat(renderXY[v].value));
        near(lowFloat(gpuXY[v].value), lowFloat(renderXY[v].value));
        near(highFloat(gpuZW[v].value), highFloat(renderZW[v].value));
        near(lowFloat(gpuZW[v].value), lowFloat(renderZW[v].value));
    }
    // The hand-worked second vertex: perspective clip (2, 1, 2, 4) maps to (240, 90, 0.75), w 4.
    EXPECT_EQ(renderXY[1].value, floats(240, 90));
    EXPECT_EQ(named("Geometry.AttachmentGroup"), (std::vector<SeenEvent>{{"Geometry.AttachmentGroup", 64, 9, 1}}));
}

// ---- Raster events ----

TEST_F(GeometryGpuStage, CapturedDrawsGiveTheirRasterEventsAndARefusedFileNone) {
    start(true, false);
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = 4;
    for (uint32_t i = 0; i < rhi::RenderMultisampling::MaxLocations; i++) {
        multisampling.sampleLocations[i] = {int8_t(i - 8), int8_t(7 - i)};
    }
    multisampling.sampleLocationsEnabled = true;
    const rhi::RenderViewport viewport{1.5f, 2.5f, 320.0f, 240.0f, 0.0f, 1.0f};
    const rhi::RenderRect scissor{-3, 4, 300, 200};
    const auto draw = [&](uint32_t call) {
        RE64::profileGeometryRasterState(call, 320, 240, viewport, scissor, 2.0f, -0.5f, 0.25f, 8.0f, 0xABCDu, 0.75f,
                                         0.125f, multisampling);
        RE64::profileGeometryRasterSubmitted(call);
    };

    RE64::Workload workload;
    workload.workloadId = 90;
    RE64::GameFrameMap frameMap;
    GeometryReadback readback;
    ASSERT_TRUE(RE64::profileGeometry(workload, frameMap, 0, 11, 1.0f, false, false, readback));
    draw(5);
    draw(6);
    readback.clear();
    PerformanceProfiler::drainAttachments();

    // Bytes 0..7, 8..15, ... of the location table, as little-endian words.
    uint64_t patterns[4] = {};
    for (uint32_t word = 0; word < 4; word++) {
        for (uint32_t byte = 0; byte < 8; byte++) {
            const uint32_t location = (8 * word + byte) / 2;
            const int8_t coordinate =
                byte % 2 == 0 ? multisampling.sampleLocations[location].x : multisampling.sampleLocations[location].y;
            patterns[word] |= uint64_t(uint8_t(coordinate)) << (8 * byte);
        }
    }
    std::vector<SeenEvent> expected;
    for (uint64_t call : {5u, 6u}) {
        const uint64_t key = 11ull << 32 | call;
        const std::vector<SeenEvent> one = {
            {"Geometry.RasterResolution", 90, key, floats(320, 240)},
            {"Geometry.RasterViewportXY", 90, key, floats(1.5f, 2.5f)},
            {"Geometry.RasterViewportWH", 90, key, floats(320, 240)},
            {"Geometry.RasterScale", 90, key, floats(2.0f, -0.5f)},
            {"Geometry.RasterOffset", 90, key, floats(0.25f, 8.0f)},
            {"Geometry.RasterScissorLT", 90, key, uint64_t(0xFFFFFFFDu) << 32 | 4},
            {"Geometry.RasterScissorRB", 90, key, 300ull << 32 | 200},
            {"Geometry.RasterFlags", 90, key, 0xABCD},
            {"Geometry.RasterPrimDepth", 90, key, floats(0.75f, 0.125f)},
            {"Geometry.RasterSamples", 90, key, 4ull << 32 | 1},
            {"Geometry.RasterSamplePattern0", 90, key, patterns[0]},
            {"Geometry.RasterSamplePattern1", 90, key, patterns[1]},
            {"Geometry.RasterSamplePattern2", 90, key, patterns[2]},
            {"Geometry.RasterSamplePattern3", 90, key, patterns[3]},
            {"Geometry.RasterSubmitted", 90, key, 1},
        };
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(events({"Geometry.Raster"}), expected);

    // A capture whose CPU file is refused (its records overflow) leaves the following draws silent.
    RE64::Workload overflowing;
    overflowing.workloadId = 91;
    overflowing.drawData.positionOverrides.assign(4 * (RE64::GeometryRecords::MaxRecords + 1), 0xFFu);
    GeometryReadback refused;
    EXPECT_FALSE(RE64::profileGeometry(overflowing, frameMap, 0, 12, 1.0f, false, false, refused));
    draw(7);
    refused.clear();
    PerformanceProfiler::drainAttachments();
    EXPECT_EQ(events({"Geometry.Raster"}).size(), expected.size());
    EXPECT_EQ(named("Geometry.Rejected"),
              (std::vector<SeenEvent>{{"Geometry.Rejected", 91, 12, RE64::GeometryRecords::MaxRecords}}));
}

// ---- Depth images ----

TEST_F(GeometryGpuStage, DepthImagesOfOneAndFourSamplesHoldTheirExtremes) {
    start();
    const std::unique_ptr<RE64::ShaderLibrary> library = depthLibrary();
    ASSERT_NE(library->geometryDepth[0].pipeline, nullptr);
    RE64::GeometryDepthPool pool(device.get());
    constexpr uint32_t Width = 320, Height = 240;
    const uint64_t pairKey = 5ull << 32 | 2;

    // The first capture of this size finds no storage: value 4, and a request of its size.
    {
        const std::unique_ptr<RE64::RenderTarget> depth = depthTarget(Width, Height, 1);
        GeometryReadback first;
        openGroup(first, 30, 5, 0);
        run([&](rhi::RenderCommandList&) {
            RE64::recordGeometryDepth(worker.get(), *depth, *library, 2, first, rhi::RenderTextureLayout::DEPTH_WRITE,
                                      &pool);
        });
        EXPECT_TRUE(first.depthReadbacks.empty());
        EXPECT_FALSE(first.succeeded);
        first.pending = true;
        RE64::finishGeometryReadback(first);
        PerformanceProfiler::drainAttachments();
        EXPECT_EQ(events({"Geometry.InvalidDepth", "Geometry.AttachmentGroup"}),
                  (std::vector<SeenEvent>{{"Geometry.InvalidDepth", 30, pairKey, 4},
                                          {"Geometry.AttachmentGroup", 30, 5, 0}}));
        ASSERT_TRUE(pool.waitUntilNoRequest(PoolWait));
    }

    // Later captures of the same size, at one sample and then four, reuse the prepared storage.
    uint64_t id = 31;
    for (uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        const std::unique_ptr<RE64::RenderTarget> depth = depthTarget(Width, Height, samples);
        GeometryReadback readback;
        openGroup(readback, id, 5, 0);
        run([&](rhi::RenderCommandList&) {
            RE64::recordGeometryDepth(worker.get(), *depth, *library, 2, readback,
                                      rhi::RenderTextureLayout::DEPTH_WRITE, &pool);
        });
        ASSERT_EQ(readback.depthReadbacks.size(), 1u);
        EXPECT_EQ(readback.depthReadbacks[0].storage->size, uint64_t(Width) * Height * 8);
        readback.pending = true;
        RE64::finishGeometryReadback(readback);
        EXPECT_TRUE(readback.succeeded);
        EXPECT_TRUE(readback.depthReadbacks.empty());
        PerformanceProfiler::drainAttachments();

        const fs::path image = target(".depth-" + std::to_string(id) + "-5-2.f32");
        ASSERT_TRUE(fs::exists(image));
        EXPECT_EQ(fs::file_size(image), uint64_t(Width) * Height * 8);
        const std::string checked = checkDepthFile(image, Width, Height);
        ASSERT_EQ(checked.rfind("ok ", 0), 0u) << checked;
        const uint64_t adler = std::stoull(checked.substr(3));
        // The writer's completion may come before or after the shape.
        std::vector<SeenEvent> seen;
        for (const SeenEvent& event : events({"Geometry.Depth", "Geometry.InvalidDepth", "Geometry.AttachmentGroup"})) {
            if (event.correlation == id) {
                seen.push_back(event);
            }
        }
        std::sort(seen.begin(), seen.end(), [](const SeenEvent& a, const SeenEvent& b) { return a.name < b.name; });
        EXPECT_EQ(seen, (std::vector<SeenEvent>{{"Geometry.AttachmentGroup", id, 5, 1},
                                                {"Geometry.DepthContent", id, pairKey, adler << 32 | samples},
                                                {"Geometry.DepthShape", id, pairKey, uint64_t(Width) << 32 | Height}}));
        id++;
    }
}

TEST_F(GeometryGpuStage, DepthLimitsRefuseWithValueOne) {
    start();
    const std::unique_ptr<RE64::ShaderLibrary> library = depthLibrary();
    RE64::GeometryDepthPool pool(device.get());
    GeometryReadback readback;
    openGroup(readback, 40, 1, 0);
    const auto refusals = [&](uint32_t pair) {
        std::vector<uint64_t> values;
        for (const SeenEvent& event : named("Geometry.InvalidDepth")) {
            if (event.argument0 == (1ull << 32 | pair)) {
                values.push_back(event.argument1);
            }
        }
        return values;
    };
    // 2048 x 2048 is the largest image: it only waits for a storage. One more column is refused.
    {
        const std::unique_ptr<RE64::RenderTarget> largest = depthTarget(2048, 2048, 1, false);
        const std::unique_ptr<RE64::RenderTarget> wider = depthTarget(2049, 2048, 1, false);
        run([&](rhi::RenderCommandList&) {
            RE64::recordGeometryDepth(worker.get(), *largest, *library, 10, readback,
                                      rhi::RenderTextureLayout::DEPTH_WRITE, &pool);
            RE64::recordGeometryDepth(worker.get(), *wider, *library, 11, readback,
                                      rhi::RenderTextureLayout::DEPTH_WRITE, &pool);
        });
    }
    EXPECT_EQ(refusals(10), std::vector<uint64_t>{4});
    EXPECT_EQ(refusals(11), std::vector<uint64_t>{1});
    ASSERT_TRUE(pool.waitUntilNoRequest(PoolWait));

    // Eight copies of one workload are taken (each storage prepared on request); the ninth is refused.
    const std::unique_ptr<RE64::RenderTarget> small = depthTarget(8, 8, 1, false);
    run([&](rhi::RenderCommandList&) {
        for (uint32_t pair = 0; pair < 8; pair++) {
            for (int attempt = 0; attempt < 2 && readback.depthReadbacks.size() == pair; attempt++) {
                RE64::recordGeometryDepth(worker.get(), *small, *library, pair, readback,
                                          rhi::RenderTextureLayout::DEPTH_WRITE, &pool);
                ASSERT_TRUE(pool.waitUntilNoRequest(PoolWait));
            }
        }
        ASSERT_EQ(readback.depthReadbacks.size(), 8u);
        RE64::recordGeometryDepth(worker.get(), *small, *library, 8, readback, rhi::RenderTextureLayout::DEPTH_WRITE,
                                  &pool);
    });
    EXPECT_EQ(readback.depthReadbacks.size(), 8u);
    EXPECT_EQ(refusals(8), std::vector<uint64_t>{1});
    EXPECT_FALSE(readback.succeeded);
    readback.clear();
}

// ---- The pool ----

TEST_F(GeometryGpuStage, ThePoolNeverWaitsAndReportsABufferItCouldNotMake) {
    start();
    rhi::RecordingDevice recording;
    recording.failCreation(rhi::RecordingObjectKind::Buffer, recording.creationCount(rhi::RecordingObjectKind::Buffer) + 1);
    {
        RE64::GeometryDepthPool pool(&recording);
        EXPECT_EQ(pool.acquire(0), nullptr);
        EXPECT_EQ(pool.acquire(RE64::GeometryDepthPool::MaxStorageBytes + 1), nullptr);
        // The device refuses the first buffer: reported, and the slot stays empty.
        EXPECT_EQ(pool.acquire(4096), nullptr);
        ASSERT_TRUE(pool.waitUntilNoRequest(PoolWait));
        EXPECT_EQ(named("Profiler.GeometryResourceAllocationFailed"),
                  (std::vector<SeenEvent>{{"Profiler.GeometryResourceAllocationFailed", 0, 4096, 0}}));
        // Asked again, it is made.
        EXPECT_EQ(pool.acquire(4096), nullptr);
        ASSERT_TRUE(pool.waitUntilNoRequest(PoolWait));
        std::shared_ptr<RE64::GeometryDepthStorage> storage = pool.acquire(4096);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->size, 4096u);
        // Held by a read-back, it is not handed out twice: the next asks for another.
        EXPECT_EQ(pool.acquire(4096), nullptr);
        ASSERT_TRUE(pool.waitUntilNoRequest(PoolWait));
        EXPECT_NE(pool.acquire(4096), nullptr);

        // The lock held by another thread: none at once.
        std::promise<void> locked, release;
        std::thread holder([&] {
            std::lock_guard lock(pool.mutexForTesting());
            locked.set_value();
            release.get_future().wait_for(PoolWait);
        });
        locked.get_future().wait();
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(pool.acquire(4096), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
        release.set_value();
        holder.join();
    }
    EXPECT_EQ(named("Profiler.GeometryResourceAllocationFailed").size(), 1u);
}

TEST_F(GeometryGpuStage, DestroyingThePoolWritesTheQueuedImagesFirst) {
    start();
    const std::unique_ptr<RE64::ShaderLibrary> library = depthLibrary();
    const std::unique_ptr<RE64::RenderTarget> depth = depthTarget(64, 32, 1);
    auto pool = std::make_unique<RE64::GeometryDepthPool>(device.get());
    ASSERT_EQ(pool->acquire(64 * 32 * 8), nullptr);
    ASSERT_TRUE(pool->waitUntilNoRequest(PoolWait));
    {
        GeometryReadback readback;
        openGroup(readback, 50, 2, 0);
        run([&](rhi::RenderCommandList&) {
            RE64::recordGeometryDepth(worker.get(), *depth, *library, 0, readback,
                                      rhi::RenderTextureLayout::DEPTH_WRITE, pool.get());
        });
        ASSERT_EQ(readback.depthReadbacks.size(), 1u);
        readback.pending = true;
        RE64::finishGeometryReadback(readback);
    }
    // No drain of the test's own: the pool's destruction waits for the image it still reads.
    pool.reset();
    const fs::path image = target(".depth-50-2-0.f32");
    ASSERT_TRUE(fs::exists(image));
    EXPECT_EQ(checkDepthFile(image, 64, 32).rfind("ok ", 0), 0u);
}

// ---- The workload queue ----

class GeometryQueue : public GeometryGpuStage {
protected:
    struct Rig {
        std::unique_ptr<frame_test::FrameGpuTest::RasterShaders> shaders;
        std::unique_ptr<RE64::RenderWorker> workloadWorker, presentWorker;
        re64_test::TextureCacheMapDouble textures;
        RE64::RenderTargetManager targets;
        RE64::SharedQueueResources shared;
        RE64::PresentQueue presentQueue;
        RE64::WorkloadQueue queue;
        // The present side, which lets go of the output slots as each new present needs one.
        std::unique_ptr<frame_test::OutputConsumer> consumer;
    };

    std::unique_ptr<Rig> setUpQueue() {
        auto rig = std::make_unique<Rig>();
        rig->shaders = makeRasterShaders();
        rig->workloadWorker =
            std::make_unique<RE64::RenderWorker>(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
        rig->presentWorker =
            std::make_unique<RE64::RenderWorker>(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);
        rig->shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        rig->shared.renderTargetManager = &rig->targets;
        RE64::WorkloadQueue::External ext;
        ext.device = device.get();
        ext.workloadWorker = rig->workloadWorker.get();
        ext.presentWorker = rig->presentWorker.get();
        ext.presentQueue = &rig->presentQueue;
        ext.sharedResources = &rig->shared;
        ext.rasterShaderCache = &rig->shaders->cache;
        ext.textureCache = &rig->textures;
        ext.shaderLibrary = &rig->shaders->library;
        ext.graphicsAPI = RE64::UserConfiguration::GraphicsAPI::Vulkan;
        testing::internal::CaptureStderr();
        rig->queue.setup(ext);
        testing::internal::GetCapturedStderr();
        rig->consumer = std::make_unique<frame_test::OutputConsumer>(rig->shared);
        return rig;
    }

    // Hands one fill workload to the render thread and waits until it was drawn.
    void produce(Rig& rig, uint64_t id) {
        RE64::WorkloadQueue& queue = rig.queue;
        ASSERT_TRUE(queue.waitForWorkloadSlot(id));
        RE64::Workload& w = queue.writeWorkload();
        w.begin(id);
        frame_test::buildFillWorkload(w, *device, worker.get(), id, 0x100000,
                                      {frame_test::fill(0, frame_test::px(0, 0, 16, 16), frame_test::FillBlue)});
        w.presentId = 1; // one present: every workload keeps the output slot
        w.logicalRefreshRate = 60;
        queue.advanceToNextWorkload();
        queue.waitForWorkloadId(id);
        queue.waitForIdle();
    }

    // Stops the render thread (which retires every worker) and tears the rig down.
    static void finish(std::unique_ptr<Rig>& rig) {
        rig->queue.requestShutdown();
        rig->queue.waitForShutdown();
        rig.reset();
    }
};

TEST_F(GeometryQueue, CoverageWithoutTheGPUStageMakesNoPool) {
    start(false, true);
    std::unique_ptr<Rig> rig = setUpQueue();
    EXPECT_EQ(rig->queue.geometryDepthPool, nullptr);
    produce(*rig, 1);
    finish(rig);
    PerformanceProfiler::drainAttachments();
    EXPECT_TRUE(fs::exists(target(".geometry-cpu-1-1.bin")));
    EXPECT_FALSE(fs::exists(target(".geometry-gpu-1-1.bin")));
    EXPECT_TRUE(named("Geometry.InvalidDepth").empty());
    EXPECT_EQ(named("Geometry.AttachmentGroup"), (std::vector<SeenEvent>{{"Geometry.AttachmentGroup", 1, 1, 1}}));
}

TEST_F(GeometryQueue, EachFramesLastWorkloadIsFinishedWhenItsWorkerRetires) {
    start();
    std::unique_ptr<Rig> rig = setUpQueue();
    ASSERT_NE(rig->queue.geometryDepthPool, nullptr);
    // Each frame has one workload, so each is its frame's last: its read-back goes to its worker and
    // is finished when the worker retires, which a frame drawn as the game drew it does before its
    // id is released. Workload 1 finds no depth storage of its size and asks for one; the later
    // ones get it. A capture's group ends once its files are written: waiting for them lets the
    // next workload's capture be admitted.
    constexpr uint64_t Workloads = 3;
    for (uint64_t id = 1; id <= Workloads; id++) {
        produce(*rig, id);
        PerformanceProfiler::drainAttachments();
        if (id == 1) {
            ASSERT_TRUE(rig->queue.geometryDepthPool->waitUntilNoRequest(PoolWait));
        }
    }
    finish(rig);
    PerformanceProfiler::drainAttachments();

    std::vector<SeenEvent> ends, groups;
    for (uint64_t id = 1; id <= Workloads; id++) {
        SCOPED_TRACE("workload " + std::to_string(id));
        // Rendered as output number `id`.
        const std::string name = std::to_string(id) + "-" + std::to_string(id);
        EXPECT_TRUE(fs::exists(target(".geometry-cpu-" + name + ".bin")));
        uint64_t count = 99;
        EXPECT_TRUE(recordsOf(target(".geometry-gpu-" + name + ".bin"), &count).empty());
        EXPECT_EQ(count, 0u); // fill workloads have no vertices
        EXPECT_EQ(fs::exists(target(".depth-" + name + "-0.f32")), id != 1);
        ends.push_back({"Geometry.GPUEnd", id, id, 0});
        groups.push_back({"Geometry.AttachmentGroup", id, id, id != 1 ? 1u : 0u});
    }
    EXPECT_EQ(named("Geometry.InvalidDepth"), (std::vector<SeenEvent>{{"Geometry.InvalidDepth", 1, 1ull << 32, 4}}));
    EXPECT_EQ(named("Geometry.DepthShape").size(), Workloads - 1);
    EXPECT_EQ(named("Geometry.GPUEnd"), ends);
    EXPECT_EQ(named("Geometry.AttachmentGroup"), groups);
}

} // namespace geometry_readback_gpu_test
