// A captured frame's render-thread time on the machine's Vulkan device (frame rendering of one
// workload of 1,500 vertices in two depth-tested pairs, and the retirement of its worker, which waits
// for the GPU and finishes the read-back), with the geometry profiler's GPU read-back and depth
// coverage on, next to the same frame with the geometry profiler off, frame by frame in turn in the
// same run; a third side captures on the CPU only, which parts the GPU stage from the capture. The
// files a capture writes are drained and removed outside the timed part.
//
//   bench_re64_geometry_frame [rounds]

#include "bench_device.hpp"
#include "bench_frame.hpp"
#include "recording_raster_bench.hpp"
#include "re64/frame/buffer_uploader.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/frame/geometry_depth.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t Pairs = 2;
constexpr uint32_t PairDraws = 250;
constexpr uint32_t Vertices = 3 * Pairs * PairDraws;

// The geometry settings are read once per process; this program renders on its one thread, so they
// can be read anew between the sides.
enum class Side { Off, CPUOnly, On };
void switchGeometry(Side side) {
    const bool capture = side != Side::Off, gpu = side == Side::On;
    const std::pair<const char*, bool> settings[] = {
        {"RE64_PROFILE_GEOMETRY", capture}, {"RE64_PROFILE_GEOMETRY_GPU", gpu}, {"RE64_PROFILE_GEOMETRY_COVERAGE", gpu}};
    for (const auto& [name, set] : settings) {
        if (set) {
            setenv(name, "1", 1);
        } else {
            unsetenv(name);
        }
    }
    RE64::GeometryProfileTesting::forgetSettingsInChild();
}

using Matrix = std::array<float, 16>;
RE64::interop::float4x4 interopOf(const Matrix& m) {
    RE64::interop::float4x4 out;
    std::memcpy(out.m, m.data(), sizeof out.m);
    return out;
}

// The vertex data the RSP pass reads for the pairs' triangles: one orthographic view-projection on a
// 320 x 240 viewport, the identity world, each triangle a small one somewhere on the picture (one unit
// is one pixel).
void addVertices(RE64::Workload& workload) {
    RE64::DrawData& d = workload.drawData;
    for (uint32_t v = 0; v < Vertices; v++) {
        const uint32_t t = v / 3, corner = v % 3;
        const float x = float(int(t * 37 % 300) - 150 + (corner == 1 ? 8 : 0));
        const float y = float(int(t * 53 % 220) - 110 + (corner == 2 ? 8 : 0));
        d.positions.insert(d.positions.end(), {x, y, float(t % 400)});
        d.velocities.insert(d.velocities.end(), {0.0f, 0.0f, 0.0f});
        d.texcoords.insert(d.texcoords.end(), {0.0f, 0.0f});
        d.texcoordVelocities.insert(d.texcoordVelocities.end(), {0.0f, 0.0f});
        d.colors.insert(d.colors.end(), {255, 128, 64, 255});
        d.viewProjIndices.push_back(0);
        d.fogIndices.push_back(0);
        d.lightIndices.push_back(0);
        d.lightCounts.push_back(0);
        d.lookAtIndices.push_back(0);
        d.screenPositions.push_back({0, 0, 0});
        d.clipPositions.push_back({0, 0, 0, 1});
    }
    d.rdpPositions.assign(4 * Vertices, 0.0f);
    d.rdpTexcoords.assign(2 * Vertices, 0.0f);
    d.rdpColors.assign(4 * Vertices, 1.0f);
    d.rspFogs.emplace_back();
    d.rspLights.emplace_back();
    d.rspLookAts.emplace_back();
    d.rdpParams.resize(Pairs * PairDraws);
    d.renderParams.resize(Pairs * PairDraws);
    d.rdpTiles.resize(Pairs * PairDraws);
    d.worldTransforms.assign(1, interopOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    d.viewProjTransforms.assign(1, interopOf({1 / 160.0f, 0, 0, 0, 0, 1 / 120.0f, 0, 0, 0, 0, 1 / 500.0f, 0, 0, 0, 0, 1}));
}

// Uploads the draw data and the transforms the RSP pass reads in a frame without the processors, once:
// the frames only read them.
void uploadOnce(RE64::Workload& workload, RE64::RenderWorker& worker) {
    rhi::RenderDevice* device = worker.device;
    RE64::BufferUploader uploader(device);
    RE64::BufferUploader transforms(device);
    workload.updateDrawDataRanges();
    workload.uploadDrawData(&worker, &uploader);
    workload.updateOutputBuffers(&worker);
    uploader.wait();
    // As the full sync uploads them.
    namespace P = RE64::DrawBufferPair;
    std::vector<RE64::BufferUploader::Upload> uploads;
    uploads.push_back({workload.drawData.viewProjTransforms.data(), 0, 1, 64, rhi::RenderBufferFlag::STORAGE, {},
                       &workload.drawBuffers.pairs[P::ViewProjTransformsSource]});
    uploads.push_back({workload.drawData.worldTransforms.data(), 0, 1, 64, rhi::RenderBufferFlag::STORAGE, {},
                       &workload.drawBuffers.pairs[P::WorldTransformsSource]});
    transforms.submit(&worker, uploads);
    transforms.wait();
    worker.commandList->begin();
    uploader.commandListBeforeBarriers(&worker);
    transforms.commandListBeforeBarriers(&worker);
    uploader.commandListCopyResources(&worker);
    transforms.commandListCopyResources(&worker);
    uploader.commandListAfterBarriers(&worker);
    transforms.commandListAfterBarriers(&worker);
    worker.commandList->end();
    worker.execute();
    worker.wait();
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Every captured frame takes a group of the capture window, at most 256.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds <= 0 || rounds > 240) {
        std::fprintf(stderr, "usage: %s [rounds, 1..240]\n", argv[0]);
        return 1;
    }
    char folderTemplate[] = "/tmp/geometry-frame-bench.XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderTemplate;
    setenv("RE64_PROFILE_OUTPUT", (folder / "trace").c_str(), 1);
    setenv("RE64_PROFILE_GEOMETRY_INTERVAL", "1", 1);
    setenv("RE64_PROFILE_GEOMETRY_CAPTURES", "256", 1);
    // On while the library is made: its depth pipelines exist only under the coverage switch.
    switchGeometry(Side::On);

    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        std::fprintf(stderr, "No Vulkan device\n");
        return 1;
    }
    rhi::RenderDevice* device = opened.device.get();
    int status = 0;
    {
        RE64::ShaderLibrary library(false, false);
        library.setupCommonShaders(*opened.renderInterface, *device);
        library.setupMultisamplingShaders(*opened.renderInterface, *device, {});
        RE64::RasterShaderCache cache(1, 1);
        cache.setup(device, rhi::RenderShaderFormat::SPIRV, library, {});
        cache.getGPUShaderUber()->waitForPipelineCreation();
        re64_bench::EmptyTextureCache textures;

        // A queue set up by hand with what frame rendering uses; its render thread is this one.
        re64_bench::FreeQueue queue;
        RE64::SharedQueueResources shared;
        RE64::RenderTargetManager targets;
        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targets;
        queue.external.sharedResources = &shared;
        queue.external.rasterShaderCache = &cache;
        queue.external.textureCache = &textures;
        queue.external.shaderLibrary = &library;
        queue.interpolationWorkers[0] = std::make_unique<RE64::RenderWorker>(device, "Workload Interpolation 0",
                                                                             rhi::RenderCommandListType::DIRECT);
        RE64::RenderWorker& worker = *queue.interpolationWorkers[0];
        queue.framebufferRenderer = std::make_unique<RE64::FramebufferRenderer>(&worker, &library);
        queue.rspProcessor = std::make_unique<RE64::RSPProcessor>(device);
        queue.framebufferManager.device = device;
        queue.geometryDepthPool = std::make_unique<RE64::GeometryDepthPool>(device);

        RE64::Workload& workload = queue.workloads[0];
        re64_bench::fillPairs(workload, worker, Pairs, PairDraws);
        addVertices(workload);
        uploadOnce(workload, worker);
        RE64::GameFrame gameFrame;
        gameFrame.workloadIndices = {0};
        RE64::FrameRenderRequest request;
        request.currentFrame = &gameFrame;
        request.currentWeight = 1.0f;

        uint64_t workloadId = 100;
        // One frame as the render thread has it: the call, then the retirement of its worker.
        const auto frame = [&] {
            workload.workloadId = ++workloadId;
            const auto start = std::chrono::steady_clock::now();
            const uint64_t sequence = queue.threadRenderFrame(request);
            queue.retireInterpolationWorker(0);
            const auto end = std::chrono::steady_clock::now();
            return sequence != 0 ? std::chrono::duration<double, std::milli>(end - start).count() : -1.0;
        };
        // Outside the timed part: the capture's files written, counted and removed, and any storage a
        // refused depth copy asked for made (a storage the writer still held is not handed out).
        uint64_t depthFiles = 0, gpuFiles = 0;
        const auto drain = [&] {
            RE64::PerformanceProfiler::drainAttachments();
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                const bool depth = name.find(".depth-") != std::string::npos;
                const bool gpu = name.find(".geometry-gpu-") != std::string::npos;
                depthFiles += depth;
                gpuFiles += gpu;
                if (depth || gpu || name.find(".geometry-cpu-") != std::string::npos) {
                    std::filesystem::remove(entry.path());
                }
            }
            queue.geometryDepthPool->waitUntilNoRequest(std::chrono::milliseconds(20000));
        };

        // Warm: the pipelines, and the depth storages the first captures ask the pool for.
        for (int i = 0; i < 3 && status == 0; i++) {
            if (frame() < 0) {
                std::fprintf(stderr, "the warm-up frame was not submitted\n");
                status = 1;
            }
            drain();
        }
        depthFiles = gpuFiles = 0;
        std::array<std::vector<double>, 3> sideMs; // by Side
        for (int r = 0; r < rounds && status == 0; r++) {
            // A rotating order, so no side always follows another.
            for (int k = 0; k < 3 && status == 0; k++) {
                const Side side = Side((r + k) % 3);
                switchGeometry(side);
                const double ms = frame();
                if (ms < 0) {
                    std::fprintf(stderr, "frame %d was not submitted\n", r);
                    status = 1;
                }
                sideMs[size_t(side)].push_back(ms);
                drain();
            }
        }
        if (status == 0) {
            const double on = medianOf(sideMs[size_t(Side::On)]), off = medianOf(sideMs[size_t(Side::Off)]);
            const double cpuOnly = medianOf(sideMs[size_t(Side::CPUOnly)]);
            std::printf("captured frame, %u vertices in %u pairs, GPU read-back and coverage on: %.3f ms "
                        "(median of %d)\n",
                        Vertices, Pairs, on, rounds);
            std::printf("the same frame, geometry profiler off: %.3f ms\n", off);
            std::printf("ratio on / off: %.2f\n", on / off);
            std::printf("the same frame captured on the CPU only (no GPU stage): %.3f ms, ratio to off %.2f\n",
                        cpuOnly, cpuOnly / off);
            std::printf("captured frames' files: %llu GPU record files, %llu depth images (%d frames of %u pairs)\n",
                        static_cast<unsigned long long>(gpuFiles), static_cast<unsigned long long>(depthFiles),
                        rounds, Pairs);
            if (gpuFiles != uint64_t(rounds)) {
                std::fprintf(stderr, "not every captured frame wrote its GPU record file\n");
                status = 1;
            }
        }
        worker.wait();
    }
    // The run's reports go into the folder too; end the run before removing it.
    RE64::PerformanceProfiler::finish();
    std::filesystem::remove_all(folder);
    return status;
}
