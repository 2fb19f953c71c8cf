// Frame rendering on the recording driver: which pairs are sized, added and recorded, the game-call
// limit, the high-resolution rule, depth targets, submissions and their semaphores, timestamps,
// output targets, the capture cap and the profile output.
#include "recorder_double.hpp"
#include "texture_cache_map_double.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_frame_render.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <numeric>
#include <string>
#include <variant>

namespace {

using RE64::FixedRect;
using RE64::FramebufferPair;
using RE64::Workload;

FixedRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return FixedRect(left * 4, top * 4, right * 4, bottom * 4);
}

// The device, shaders and workers every test shares; made once for the suite.
// With programmable sample positions, so that multisampled targets can be drawn.
rhi::RecordingInterfaceReport sampleLocationsReport() {
    rhi::RecordingInterfaceReport report;
    report.devices[0].capabilities.sampleLocations = true;
    return report;
}

struct Device {
    rhi::RecordingInterface renderInterface{sampleLocationsReport()};
    std::unique_ptr<rhi::RenderDevice> device = renderInterface.createDevice("");
    RE64::ShaderLibrary library{false, false};
    RE64::RasterShaderCache cache{1, 1};
    std::array<std::unique_ptr<RE64::RenderWorker>, 2> workers;
    std::array<std::unique_ptr<rhi::RenderQueryPool>, 2> timestampPools;

    Device() {
        library.setupCommonShaders(renderInterface, *device);
        library.setupMultisamplingShaders(renderInterface, *device, {});
        cache.setup(device.get(), rhi::RenderShaderFormat::SPIRV, library, {});
        cache.getGPUShaderUber()->waitForPipelineCreation();
        for (size_t w = 0; w < workers.size(); ++w) {
            workers[w] = std::make_unique<RE64::RenderWorker>(
                device.get(), "Workload Interpolation " + std::to_string(w), rhi::RenderCommandListType::DIRECT);
            timestampPools[w] = device->createQueryPool(RE64::WorkloadFrameRenderer::TimestampCount);
        }
    }
    std::vector<rhi::RecordedSubmission> submissions() const {
        return static_cast<rhi::RecordingDevice&>(*device).submissions();
    }
};

// One queue's worth of objects around a frame renderer, and a game frame over its workloads.
struct Rig {
    Device& gpu;
    std::array<std::unique_ptr<Workload>, 6> workloads;
    std::array<Workload*, 6> records{};
    RE64::SharedQueueResources shared;
    RE64::FramebufferManager fbManager;
    RE64::RenderTargetManager targetManager;
    RE64::RenderFramebufferManager framebuffers{gpu.device.get()};
    RE64::FramebufferRenderer renderer{gpu.workers[0].get(), &gpu.library};
    RE64::RSPProcessor rsp{gpu.device.get()};
    re64_test::TextureCacheMapDouble textures;
    RE64::FramebufferChangePool changePool;
    std::array<RE64::NativeTarget, 2> natives;
    std::mutex submitMutex;
    std::mutex cursorMutex;
    std::array<RE64::WorkloadQueue::SlotSubmission, RE64::WorkloadQueue::WorkloadCount> slots{};
    std::unique_ptr<RE64::RenderTarget> sharedDepth;
    uint64_t frameCounter = 0;
    RE64::FrameIntervalStatistics statistics;
    RE64::WorkloadFrameInputs in;
    RE64::WorkloadFrameRenderer frameRenderer;
    RE64::GameFrame frame;
    RE64::GameFrame previous;
    RE64::FrameRenderRequest request;

    explicit Rig(Device& gpu) : gpu(gpu) {
        for (size_t i = 0; i < workloads.size(); ++i) {
            workloads[i] = std::make_unique<Workload>();
            workloads[i]->fbPairCount = 0;
            workloads[i]->workloadId = 100 + i;
            records[i] = workloads[i].get();
            growBuffers(*workloads[i]);
        }
        in.workloads = records;
        for (uint32_t w = 0; w < 2; ++w) {
            in.interpolationWorkers[w] = gpu.workers[w].get();
            in.nativeTargets[w] = &natives[w];
        }
        in.sharedResources = &shared;
        in.framebufferManager = &fbManager;
        in.renderTargetManager = &targetManager;
        in.rasterShaderCache = &gpu.cache;
        in.textureCache = &textures;
        in.shaderLibrary = &gpu.library;
        in.workerSubmitMutex = &submitMutex;
        in.cursorMutex = &cursorMutex;
        in.slotSubmissions = &slots;
        in.framebufferRenderer = &renderer;
        in.renderFramebufferManager = &framebuffers;
        in.rspProcessor = &rsp;
        in.changePool = &changePool;
        in.sharedDepthTarget = &sharedDepth;
        in.profilerFrameCounter = &frameCounter;
        in.statistics = &statistics;
        request.currentFrame = &frame;
        request.previousFrame = &previous;
        request.configuration.sourceAspectRatio = request.configuration.targetAspectRatio = 4.0f / 3.0f;
    }
    ~Rig() {
        for (auto& worker : gpu.workers) {
            worker->wait();
        }
    }

    // The GPU buffers a frame binds, as the graphics thread's uploads would have made them.
    void growBuffers(Workload& workload) {
        namespace Pair = RE64::DrawBufferPair;
        using RE64::OutputBuffers;
        for (uint32_t p : {Pair::RDPParams, Pair::RDPTiles, Pair::GPUTiles, Pair::RenderParams, Pair::RSPLights,
                           Pair::FaceIndices}) {
            RE64::BufferPair& pair = workload.drawBuffers.pairs[p];
            std::lock_guard lock(*pair.mutex);
            pair.grow(*gpu.device, 256, RE64::DrawBufferPairs[p].bufferFlags, {});
        }
        for (uint32_t o : {OutputBuffers::ScreenPositions, OutputBuffers::WorldPositions, OutputBuffers::WorldNormals,
                           OutputBuffers::TestZIndices}) {
            RE64::updateOutputBuffer(gpu.workers[0].get(), workload.outputBuffers[o], 256,
                                     RE64::OutputBufferEntries[o].bufferFlags);
        }
    }

    // A pair over a 16-bit colour image at `address`, 320 wide, drawn over rows 0..rows-1.
    FramebufferPair& addPair(uint32_t slot, uint32_t address, uint32_t rows, uint32_t calls = 0) {
        Workload& workload = *workloads[slot];
        RE64::adjustVector(workload.fbPairs, workload.fbPairCount + 1);
        FramebufferPair& pair = workload.fbPairs[workload.fbPairCount++];
        pair.reset();
        pair.colorAddress = address;
        pair.colorSiz = 2;
        pair.colorWidth = 320;
        pair.gameCallCount = calls;
        workload.drawCallCount += calls;
        if (rows > 0) {
            pair.drawColorRect = pixels(0, 0, 320, int32_t(rows));
            // The full sync's RAM snapshot of the image, read when the target loads its rows.
            const std::vector<uint8_t> ram(size_t(320) * 2 * rows, 0x42);
            workload.fbStorage.store(workload.fbPairCount - 1, address, ram.data(), uint32_t(ram.size()));
        }
        return pair;
    }
    void use(std::vector<uint32_t> slots) { frame.workloadIndices = std::move(slots); }
    uint64_t render() { return frameRenderer.render(in, request); }
};

// A recording profiler, removed before it goes (the uploaders' threads name themselves through it).
struct Recording {
    RecorderDouble recorder{1, true};
    Recording() { RE64::PerformanceProfiler::installRecorder(&recorder); }
    ~Recording() { RE64::PerformanceProfiler::installRecorder(nullptr); }
};

class WorkloadFrameRender : public testing::Test {
protected:
    static void SetUpTestSuite() { gpu = std::make_unique<Device>(); }
    static void TearDownTestSuite() { gpu.reset(); }
    void SetUp() override {
        unsetenv("RE64_CAPTURE_DRAW_COUNT");
        rig = std::make_unique<Rig>(*gpu);
        submissionsBefore = gpu->submissions().size();
    }
    void TearDown() override {
        rig.reset();
        RE64::PerformanceProfiler::installRecorder(nullptr);
    }
    std::vector<rhi::RecordedSubmission> newSubmissions() const {
        std::vector<rhi::RecordedSubmission> all = gpu->submissions();
        return {all.begin() + ptrdiff_t(submissionsBefore), all.end()};
    }
    static inline std::unique_ptr<Device> gpu;
    std::unique_ptr<Rig> rig;
    size_t submissionsBefore = 0;
};

TEST_F(WorkloadFrameRender, AnEmptyFrameSubmitsNothingAndDropsItsOverride) {
    RE64::RenderTarget output(0, RE64::Framebuffer::Type::Color, {}, false);
    rig->request.outputTarget = &output;
    rig->request.outputTargetKey = RE64::RenderTargetKey(0x100000, 320, 2, RE64::Framebuffer::Type::Color);
    bool retired = false;
    rig->in.retireWorker = [&](uint32_t index) { retired = index == 0; };
    const uint32_t framesBefore = rig->renderer.frameCount;
    EXPECT_EQ(rig->render(), 0u);
    EXPECT_TRUE(retired);
    EXPECT_EQ(rig->renderer.frameCount, framesBefore + 1) << "advanceFrame still ran";
    EXPECT_TRUE(newSubmissions().empty());
    EXPECT_TRUE(rig->targetManager.overrides.empty());
}

// The inspector's two switches as the workload queue holds them: "Ubershaders Visible" tints the
// frame's ubershader draws through its frame parameters; "Ubershaders Only" only chooses the
// ubershader, so alone it leaves the picture untinted.
TEST_F(WorkloadFrameRender, TheUbershaderViewFollowsTheVisibleSwitchAlone) {
    struct Row {
        bool visible, only;
        uint32_t view;
    };
    for (const Row& row : {Row{true, false, 1}, Row{false, true, 0}, Row{true, true, 1}, Row{false, false, 0}}) {
        SCOPED_TRACE(std::to_string(row.visible) + " " + std::to_string(row.only));
        rig = std::make_unique<Rig>(*gpu);
        const std::atomic<bool> visible{row.visible}, only{row.only};
        rig->in.ubershadersVisible = &visible;
        rig->in.ubershadersOnly = &only;
        rig->addPair(0, 0x100000, 240);
        rig->use({0});
        EXPECT_NE(rig->render(), 0u);
        EXPECT_EQ(rig->renderer.frameParams().viewUbershaders, row.view);
        rig.reset();
    }
}

TEST_F(WorkloadFrameRender, SkippedPairsStillRunTheirOperationsAndTheDebuggerLimitsPairs) {
    // Pair 1 draws nothing (skipped) but discards pair 0's image; pair 3 lies past the debugger's pair 2.
    rig->addPair(0, 0x100000, 240);
    FramebufferPair& skipped = rig->addPair(0, 0x180000, 0, 3);
    skipped.startDiscards = {0x300000};
    rig->addPair(0, 0x200000, 120);
    rig->addPair(0, 0x280000, 120);
    rig->fbManager.get(0x300000, 2, 320, 240);
    rig->use({0});
    rig->request.debuggerPairIndex = 2;
    EXPECT_NE(rig->render(), 0u);
    EXPECT_EQ(rig->fbManager.find(0x300000), nullptr) << "the skipped pair's discard ran";
    EXPECT_NE(rig->fbManager.find(0x100000), nullptr);
    EXPECT_EQ(rig->fbManager.find(0x180000), nullptr) << "the skipped pair was not prepared";
    EXPECT_NE(rig->fbManager.find(0x200000), nullptr);
    EXPECT_EQ(rig->fbManager.find(0x280000), nullptr) << "pair 3 is past the debugger's pair";
    EXPECT_EQ(rig->renderer.framebufferCount, 2u);
    ASSERT_EQ(newSubmissions().size(), 1u);
    EXPECT_EQ(rig->slots[0].worker, gpu->workers[0].get());
}

TEST_F(WorkloadFrameRender, TheGameCallLimitCutsTheSecondPairAndReportsIt) {
    Recording recording;
    RecorderDouble& recorder = recording.recorder;
    rig->addPair(0, 0x100000, 240, 3);
    rig->addPair(0, 0x200000, 240, 4);
    rig->use({0});
    rig->frame.gpuSampled = true;
    rig->request.debuggerGameCallIndex = 4; // a limit of 5
    rig->in.timestampPools[0] = gpu->timestampPools[0].get();
    rig->render();
    EXPECT_EQ(rig->frameRenderer.sampledPairs[0].gameCalls, 3u);
    EXPECT_EQ(rig->frameRenderer.sampledPairs[1].gameCalls, 2u);
    const uint64_t identity = 1 | (uint64_t(1) << 32); // pair 1, frame 1
    const auto hex = [](uint64_t v) {
        char text[32];
        std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(v));
        return std::string(text);
    };
    std::vector<std::string> excluded;
    for (const std::string& line : recorder.lines()) {
        if (line.find("Renderer.ExcludedFramebuffer") != std::string::npos) {
            excluded.push_back(line);
        }
    }
    ASSERT_EQ(excluded.size(), 4u);
    EXPECT_NE(excluded[0].find("Renderer.ExcludedFramebuffer " + hex(100) + " " + hex(identity) + " " +
                               hex(2 | (uint64_t(2) << 32))),
              std::string::npos)
        << excluded[0];
    EXPECT_NE(excluded[1].find("Renderer.ExcludedFramebuffer.DrawRange " + hex(100) + " " + hex(identity) + " " +
                               hex(2 | (uint64_t(5) << 32))),
              std::string::npos)
        << excluded[1];
}

// The debugger's "View Draw Call" runs up to the call count itself. At the count, and at -1, every
// call of every pair is drawn, and nothing past the last call is read: each projection's calls and
// each pair's projections sit in lists of exactly their live length, so a read one past the end
// lands outside its heap block, which AddressSanitizer reports.
TEST_F(WorkloadFrameRender, TheGameCallLimitAtTheCallCountDrawsEveryCallAndNoMore) {
    struct Row {
        int32_t debuggerCall;
        uint32_t drawn;
    };
    constexpr uint32_t CallsPerProjection[2][2] = {{2, 1}, {3, 1}}; // 7 calls in two pairs
    for (const Row& row : {Row{7, 7}, Row{-1, 7}, Row{6, 7}, Row{5, 6}, Row{0, 1}}) {
        SCOPED_TRACE(row.debuggerCall);
        rig = std::make_unique<Rig>(*gpu);
        uint32_t callIndex = 0;
        for (uint32_t k = 0; k < 2; ++k) {
            FramebufferPair& pair = rig->addPair(0, 0x100000 * (k + 1), 240);
            std::vector<RE64::Projection> projections(2);
            for (uint32_t j = 0; j < 2; ++j) {
                RE64::Projection& projection = projections[j];
                projection.type = RE64::Projection::Type::Rectangle;
                projection.rect = pixels(0, 0, 320, 240);
                // Fill-cycle rectangles: each becomes a clear of its own rectangle.
                std::vector<RE64::GameCall> calls(CallsPerProjection[k][j]);
                for (RE64::GameCall& call : calls) {
                    call.callDesc.otherMode.H = 3u << 20;
                    call.callDesc.rect = pixels(0, 0, 8, 8);
                    call.callDesc.scissorRect = pixels(0, 0, 320, 240);
                    call.callDesc.callIndex = callIndex++;
                }
                projection.gameCallCount = uint32_t(calls.size());
                pair.gameCallCount += projection.gameCallCount;
                projection.gameCalls = std::move(calls);
            }
            pair.projections = std::move(projections);
            pair.projectionCount = 2;
        }
        Workload& workload = *rig->workloads[0];
        workload.drawCallCount = callIndex;
        ASSERT_EQ(workload.drawCallCount, 7u);
        for (uint32_t k = 0; k < 2; ++k) {
            for (const RE64::Projection& projection : workload.fbPairs[k].projections) {
                ASSERT_EQ(projection.gameCalls.capacity(), projection.gameCallCount);
            }
        }
        rig->use({0});
        rig->frame.gpuSampled = true;
        rig->in.timestampPools[0] = gpu->timestampPools[0].get();
        rig->request.debuggerGameCallIndex = row.debuggerCall;
        EXPECT_NE(rig->render(), 0u);

        std::vector<uint32_t> drawn;
        for (const RE64::interop::RenderIndices& indices : rig->renderer.renderIndices) {
            drawn.push_back(indices.instanceIndex);
        }
        std::vector<uint32_t> expected(row.drawn);
        std::iota(expected.begin(), expected.end(), 0u);
        EXPECT_EQ(drawn, expected);
        const uint32_t first = std::min(row.drawn, 3u);
        EXPECT_EQ(rig->frameRenderer.sampledPairs[0].gameCalls, first);
        EXPECT_EQ(rig->frameRenderer.sampledPairs[1].gameCalls, row.drawn - first);
        rig.reset();
    }
}

TEST_F(WorkloadFrameRender, TallPairsAtADoubledScaleAreDrawnAtHalfTheScale) {
    struct Row {
        const char* name;
        uint32_t viHeight;
        uint32_t rows;
        float scaleY;
        float expectedY;
        uint32_t expectedDownsample;
    };
    const Row rows[] = {
        {"VI 240, row 360 at 2", 240, 360, 2.0f, 1.0f, 1},
        {"VI 240, row 359 at 2", 240, 359, 2.0f, 2.0f, 2},
        {"VI 240, row 360 at 1.5", 240, 360, 1.5f, 1.5f, 2},
        {"VI 0 uses 360", 0, 360, 2.0f, 1.0f, 1},
        {"VI 0, row 300", 0, 300, 2.0f, 2.0f, 2},
        {"VI 480, row 720 at 4", 480, 720, 4.0f, 2.0f, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Workload& workload = *rig->workloads[0];
        workload.fbSize.height = row.viHeight;
        workload.fbPairCount = 0;
        FramebufferPair& pair = rig->addPair(0, 0x100000 + row.rows * 0x1000, row.rows);
        RE64::FrameRenderConfiguration configuration;
        configuration.resolutionScale = {row.scaleY, row.scaleY};
        configuration.downsampleMultiplier = 2;
        RE64::PairPreparation prep;
        ASSERT_TRUE(RE64::preparePair(workload, pair, configuration, rig->fbManager, rig->targetManager, nullptr, 0,
                                      prep));
        EXPECT_FLOAT_EQ(prep.resolutionScale.y, row.expectedY);
        EXPECT_EQ(prep.downsampleMultiplier, row.expectedDownsample);
        EXPECT_EQ(prep.colorTarget->downsampleMultiplier, row.expectedDownsample);
        EXPECT_EQ(prep.extentHeight, row.rows);
    }
}

TEST_F(WorkloadFrameRender, ColorIsDepthPairsHaveNoColourTargetAndOthersShareOneDepthTarget) {
    Workload& workload = *rig->workloads[0];
    FramebufferPair& depthOnly = rig->addPair(0, 0x100000, 240);
    depthOnly.flags = 1;
    RE64::PairPreparation prep;
    ASSERT_TRUE(RE64::preparePair(workload, depthOnly, {}, rig->fbManager, rig->targetManager, nullptr, 0, prep));
    EXPECT_EQ(prep.colorFramebuffer, nullptr);
    EXPECT_EQ(prep.colorTarget, nullptr);
    ASSERT_NE(prep.depthFramebuffer, nullptr);
    EXPECT_EQ(prep.depthFramebuffer->addressStart, 0x100000u);
    EXPECT_TRUE(prep.depthFramebuffer->usedAsDepth);

    workload.fbPairCount = 0;
    rig->addPair(0, 0x100000, 240);
    rig->addPair(0, 0x200000, 120);
    rig->use({0});
    rig->render();
    ASSERT_NE(rig->sharedDepth, nullptr);
    RE64::RenderTarget* made = rig->sharedDepth.get();
    EXPECT_TRUE(made->isDepth());
    EXPECT_EQ(made->width, 320u);
    EXPECT_EQ(made->height, 240u);
    rig->render();
    EXPECT_EQ(rig->sharedDepth.get(), made) << "made once";
}

TEST_F(WorkloadFrameRender, TwoWorkloadsWaitFirstSignalLastAndKeepTheirTimestampsInOrder) {
    rig->addPair(0, 0x100000, 240);
    rig->addPair(1, 0x100000, 240);
    rig->use({0, 1});
    std::unique_ptr<rhi::RenderCommandSemaphore> waitOn = gpu->device->createCommandSemaphore();
    std::unique_ptr<rhi::RenderCommandSemaphore> signal = gpu->device->createCommandSemaphore();
    rig->request.waitSemaphore = waitOn.get();
    rig->request.signalSemaphore = signal.get();
    rig->in.timestampPools[0] = gpu->timestampPools[0].get();
    rig->in.profileInterval = 1000;
    const uint64_t result = rig->render();
    const std::vector<rhi::RecordedSubmission> submissions = newSubmissions();
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_EQ(result, submissions[1].sequence);
    EXPECT_EQ(submissions[0].waitSemaphores, std::vector<const rhi::RenderCommandSemaphore*>{waitOn.get()});
    EXPECT_EQ(submissions[0].waitStages, std::vector<rhi::RenderBarrierStages>{7});
    EXPECT_TRUE(submissions[0].signalSemaphores.empty());
    EXPECT_TRUE(submissions[1].waitSemaphores.empty());
    EXPECT_EQ(submissions[1].signalSemaphores, std::vector<const rhi::RenderCommandSemaphore*>{signal.get()});
    EXPECT_EQ(rig->slots[0].submissionId, submissions[0].sequence);
    EXPECT_EQ(rig->slots[1].submissionId, submissions[1].sequence);
    for (const rhi::RecordedSubmission& submission : submissions) {
        std::vector<uint32_t> written;
        for (const rhi::RecordedCommand& command : submission.commandLists.at(0)) {
            if (const auto* timestamp = std::get_if<rhi::RecordedWriteTimestamp>(&command)) {
                written.push_back(timestamp->queryIndex);
            }
        }
        std::vector<uint32_t> expected(15);
        for (uint32_t i = 0; i < 15; ++i) {
            expected[i] = i;
        }
        EXPECT_EQ(written, expected);
    }
}

TEST_F(WorkloadFrameRender, OneSampleOutputTargetsGetTheirOwnFramebuffers) {
    rig->addPair(0, 0x100000, 240);
    rig->use({0});
    const RE64::RenderTargetKey key(0x100000, 320, 2, RE64::Framebuffer::Type::Color);
    RE64::RenderTarget first(0x100000, RE64::Framebuffer::Type::Color, {}, false);
    RE64::RenderTarget second(0x100000, RE64::Framebuffer::Type::Color, {}, false);
    rig->request.outputTargetKey = key;
    rig->request.outputPairIndex = 0;
    for (auto [target, modifier] : {std::pair{&first, 7u}, std::pair{&second, 8u}}) {
        rig->request.outputTarget = target;
        rig->request.targetModifier = modifier;
        rig->render();
        EXPECT_EQ(target->width, 320u) << "the pair drew into the output target";
        gpu->workers[0]->wait();
    }
    std::vector<uint32_t> modifiers;
    for (const auto& [framebufferKey, storage] : rig->framebuffers.framebuffers) {
        modifiers.push_back(framebufferKey.modifier);
        EXPECT_EQ(storage.colorTarget, framebufferKey.modifier == 7 ? &first : &second);
    }
    std::sort(modifiers.begin(), modifiers.end());
    EXPECT_EQ(modifiers, (std::vector<uint32_t>{7, 8}));
    EXPECT_TRUE(rig->targetManager.overrides.empty());
    EXPECT_TRUE(rig->targetManager.get(key)->width == 0) << "the pair's own target was never drawn";
}

TEST_F(WorkloadFrameRender, MultisampledOutputPairsResolveIntoTheOutputTarget) {
    rhi::RenderMultisampling four;
    four.sampleCount = rhi::RenderSampleCount::COUNT_4;
    four.sampleLocationsEnabled = true;
    gpu->library.setupMultisamplingShaders(gpu->renderInterface, *gpu->device, four);
    struct Restore {
        Device& gpu;
        ~Restore() { gpu.library.setupMultisamplingShaders(gpu.renderInterface, *gpu.device, {}); }
    } restore{*gpu};
    rig->targetManager.setMultisampling(four);
    rig->renderer.updateMultisampling();
    rig->addPair(0, 0x100000, 240);
    rig->use({0});
    const RE64::RenderTargetKey key(0x100000, 320, 2, RE64::Framebuffer::Type::Color);
    RE64::RenderTarget output(0, RE64::Framebuffer::Type::Color, {}, false);
    rig->request.outputTarget = &output;
    rig->request.outputTargetKey = key;
    rig->request.outputPairIndex = -1;
    rig->render();
    EXPECT_TRUE(output.isEmpty()) << "no output pair: the target keeps its contents";
    gpu->workers[0]->wait();
    rig->request.outputPairIndex = 0;
    rig->render();
    EXPECT_EQ(output.width, 320u);
    EXPECT_EQ(output.height, 240u);
    EXPECT_EQ(rig->targetManager.get(key)->width, 320u) << "the pair drew into its own multisampled target";
    EXPECT_TRUE(rig->targetManager.overrides.empty());
}

TEST_F(WorkloadFrameRender, CaptureDrawCountValuesAreCheckedAndABadOneLeavesTheCapOff) {
    struct Row {
        const char* count;
        const char* prefix;
        bool valid;
        uint32_t cap;
    };
    const Row rows[] = {
        {"1", "frames/", true, 1},        {"1000000", "frames/", true, 1000000},
        {"0", "frames/", false, 0},       {"abc", "frames/", false, 0},
        {"1000001", "frames/", false, 0}, {"99999999999999999999999", "x", false, 0},
        {"", "frames/", false, 0},        {"5", nullptr, false, 0},
        {"5", "", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.count) + " / " + (row.prefix ? row.prefix : "(unset)"));
        const RE64::CaptureDrawCount parsed = RE64::parseCaptureDrawCount(row.count, row.prefix);
        EXPECT_EQ(parsed.cap.has_value(), row.valid);
        if (row.valid) {
            EXPECT_EQ(*parsed.cap, row.cap);
            EXPECT_TRUE(parsed.error.empty());
        } else {
            EXPECT_EQ(parsed.error, "RE64_CAPTURE_DRAW_COUNT requires a capture prefix and a count in 1..1000000");
        }
    }
    EXPECT_FALSE(RE64::parseCaptureDrawCount(nullptr, "frames/").cap.has_value());
    EXPECT_TRUE(RE64::parseCaptureDrawCount(nullptr, nullptr).error.empty()) << "unset means no cap";
}

TEST_F(WorkloadFrameRender, TheCaptureCapLimitsCallsAndIsAnnouncedOnce) {
    struct Row {
        const char* count;
        const char* prefix;
        const char* printed;
        uint64_t firstPairCalls;
    };
    const Row rows[] = {
        {"1", "frames/", "RE64_CAPTURE diagnostic draw prefix count=1\n", 1},
        {"1000000", "frames/", "RE64_CAPTURE diagnostic draw prefix count=1000000\n", 3},
        {"0", "frames/", "RE64_CAPTURE_DRAW_COUNT requires a capture prefix and a count in 1..1000000\n", 3},
        {"abc", "frames/", "RE64_CAPTURE_DRAW_COUNT requires a capture prefix and a count in 1..1000000\n", 3},
        {"1000001", "frames/", "RE64_CAPTURE_DRAW_COUNT requires a capture prefix and a count in 1..1000000\n", 3},
        {"2", nullptr, "RE64_CAPTURE_DRAW_COUNT requires a capture prefix and a count in 1..1000000\n", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        Rig rigForRow(*gpu);
        rigForRow.addPair(0, 0x100000, 240, 3);
        rigForRow.use({0});
        rigForRow.frame.gpuSampled = true;
        rigForRow.in.timestampPools[0] = gpu->timestampPools[0].get();
        setenv("RE64_CAPTURE_DRAW_COUNT", row.count, 1);
        if (row.prefix != nullptr) {
            setenv("RE64_CAPTURE_FRAME_PREFIX", row.prefix, 1);
        } else {
            unsetenv("RE64_CAPTURE_FRAME_PREFIX");
        }
        testing::internal::CaptureStderr();
        rigForRow.render();
        gpu->workers[0]->wait();
        rigForRow.render();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, row.printed);
        EXPECT_EQ(rigForRow.frameRenderer.sampledPairs[0].gameCalls, row.firstPairCalls);
    }
    unsetenv("RE64_CAPTURE_DRAW_COUNT");
    unsetenv("RE64_CAPTURE_FRAME_PREFIX");
}

TEST_F(WorkloadFrameRender, ARecordingProfilerReceivesTheFrameEventsAndCountersInOrder) {
    Recording recording;
    RecorderDouble& recorder = recording.recorder;
    rig->addPair(0, 0x100000, 240, 2);
    rig->addPair(1, 0x200000, 240, 1);
    rig->use({0, 1});
    rig->frame.gpuSampled = true;
    rig->in.timestampPools[0] = gpu->timestampPools[0].get();
    rig->render();
    std::vector<std::string> names;
    for (const std::string& line : recorder.lines()) {
        const std::string::size_type renderer = line.find("Renderer.");
        const std::string::size_type framebuffer = line.find("Framebuffer.");
        const std::string::size_type at = std::min(renderer, framebuffer);
        if (at != std::string::npos && line.rfind("counter ", 0) != 0) {
            names.push_back(line.substr(at, line.find(' ', at) - at));
        }
    }
    const std::vector<std::string> expected = {
        "Renderer.ManagerWait", "Renderer.Prepare",     "Renderer.WorkerWait",      "Renderer.CommandBuild",
        "Renderer.UploadWait",  "Renderer.QueueSubmit", "Renderer.NonFinalGPUWait", "Renderer.Prepare",
        "Renderer.WorkerWait",  "Renderer.CommandBuild", "Renderer.UploadWait",     "Renderer.QueueSubmit",
        "Renderer.Frame"};
    EXPECT_EQ(names, expected);

    std::vector<std::string> counters;
    for (const std::string& line : recorder.lines()) {
        if (line.rfind("counter ", 0) == 0) {
            counters.push_back(line.substr(8, line.find(' ', 8) - 8));
        }
    }
    ASSERT_EQ(counters.size(), 28u + 4 * (21 + 24));
    EXPECT_EQ(counters.front(), "Framebuffer.TargetCache.Entries");
    EXPECT_EQ(counters[27], "Renderer.SampledWorkload.VertexTestDispatches");
    EXPECT_EQ(counters[28], "Renderer.Pair0.Valid");
    EXPECT_EQ(counters[28 + 21], "Renderer.Pair0.NativeWidth");
    EXPECT_EQ(counters.back(), "Renderer.Pair3.TargetMisalignment");
    EXPECT_EQ(rig->frameRenderer.sampledPairs[0].sourceIndex, 0u);
    EXPECT_TRUE(rig->frameRenderer.sampledPairs[0].valid);
    EXPECT_FALSE(rig->frameRenderer.sampledPairs[1].valid);
}

TEST_F(WorkloadFrameRender, TheNameTablesAreRecordMajor) {
    EXPECT_EQ(RE64::SampledPairCounterNames[0], "Renderer.Pair0.Valid");
    EXPECT_EQ(RE64::SampledPairCounterNames[20], "Renderer.Pair0.VertexTestDispatches");
    EXPECT_EQ(RE64::SampledPairCounterNames[21], "Renderer.Pair1.Valid");
    EXPECT_EQ(RE64::SampledPairCounterNames[83], "Renderer.Pair3.VertexTestDispatches");
    EXPECT_EQ(RE64::SampledPairExtentNames[0], "Renderer.Pair0.NativeWidth");
    EXPECT_EQ(RE64::SampledPairExtentNames[23], "Renderer.Pair0.TargetMisalignment");
    EXPECT_EQ(RE64::SampledPairExtentNames[95], "Renderer.Pair3.TargetMisalignment");
}

TEST_F(WorkloadFrameRender, TheSummaryLineIsPrintedOncePerInterval) {
    rig->addPair(0, 0x100000, 0, 3);
    rig->workloads[0]->drawData.rdpPositions.assign(4 * 6, 0.0f);
    rig->use({0});
    rig->in.profileInterval = 2;
    rig->in.timestampPools[0] = gpu->timestampPools[0].get();
    // A cache that was never set up does not specialise; the skipped pair never asks it for shaders.
    RE64::RasterShaderCache plain{1, 1};
    ASSERT_TRUE(gpu->cache.usesRuntimeSpecialization());
    for (bool specialization : {true, false}) {
        SCOPED_TRACE(specialization ? "on" : "off");
        rig->in.rasterShaderCache = specialization ? &gpu->cache : &plain;
        testing::internal::CaptureStderr();
        rig->render();
        gpu->workers[0]->wait();
        const std::string afterOne = testing::internal::GetCapturedStderr();
        EXPECT_EQ(afterOne, "");
        testing::internal::CaptureStderr();
        rig->render();
        gpu->workers[0]->wait();
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_EQ(line.rfind("RE64_PROFILE renderer workloads=2 workload_hz=", 0), 0u) << line;
        EXPECT_NE(line.find(" calls=3 raw_tri_vertices=6 specialization=" + std::string(specialization ? "on" : "off") +
                            " logical=0 "),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find("interpolation_time_skipped=0 interpolation_queue_skipped=0 missing_targets=0 "),
                  std::string::npos);
        EXPECT_EQ(rig->statistics.workloads, 0u) << "reset with the line";
    }
}

TEST(WorkloadFrameSummary, FormatsAveragesPerWorkload) {
    RE64::FrameIntervalStatistics statistics;
    statistics.workloads = 4;
    statistics.managerWaitUs = 2000; // 0.5 ms per workload
    statistics.queryReadUs = 4;
    statistics.logical = 7;
    statistics.interpolationRendered = 9;
    RE64::FrameSummaryValues values;
    values.elapsedUs = 2000000; // 4 workloads in 2 s
    values.cpuMs = 1.25;
    values.calls = 11;
    values.rawTriVertices = 12;
    values.specialization = true;
    EXPECT_EQ(RE64::formatFrameSummary(statistics, values),
              "RE64_PROFILE renderer workloads=4 workload_hz=2.00 cpu_ms=1.250 gpu_ms=0.000 matching_ms=0.000 "
              "workload_ms=0.000 calls=11 raw_tri_vertices=12 specialization=on logical=7 interpolation_eligible=0 "
              "interpolation_requested=0 interpolation_rendered=9 interpolation_time_skipped=0 "
              "interpolation_queue_skipped=0 missing_targets=0 manager_wait_ms=0.500 prepare_ms=0.000 "
              "worker_wait_ms=0.000 command_build_ms=0.000 upload_wait_ms=0.000 queue_submit_ms=0.000 "
              "fence_wait_ms=0.000 query_read_ms=0.001\n");
    values.elapsedUs = 0;
    values.specialization = false;
    const std::string zero = RE64::formatFrameSummary(statistics, values);
    EXPECT_NE(zero.find("workload_hz=0.00 "), std::string::npos);
    EXPECT_NE(zero.find("specialization=off"), std::string::npos);
}

} // namespace

namespace {

TEST_F(WorkloadFrameRender, DrawDetailSamplesEveryIntervalOnTheDrawQueryPool) {
    Recording recording;
    std::unique_ptr<rhi::RenderQueryPool> drawPool = gpu->device->createQueryPool(1024);
    std::vector<RE64::PerformanceDrawQueryRecord> records(size_t(12) * 1024);
    rig->addPair(0, 0x100000, 240, 2);
    rig->use({0});
    rig->frame.gpuSampled = true;
    rig->in.drawDetail = true;
    rig->in.drawDetailInterval = 2;
    rig->in.drawQueryPools[0] = drawPool.get();
    rig->in.drawRecords = records.data();
    std::vector<bool> sampled;
    for (int frame = 1; frame <= 4; ++frame) {
        const size_t before = newSubmissions().size();
        rig->render();
        gpu->workers[0]->wait();
        const std::vector<rhi::RecordedSubmission> submissions = newSubmissions();
        ASSERT_EQ(submissions.size(), before + 1);
        bool reset = false;
        for (const rhi::RecordedCommand& command : submissions.back().commandLists.at(0)) {
            if (const auto* r = std::get_if<rhi::RecordedResetQueryPool>(&command)) {
                if (r->queryPool == drawPool.get()) {
                    reset = r->queryFirstIndex == 0 && r->queryCount == 1024;
                }
            }
        }
        sampled.push_back(reset);
    }
    EXPECT_EQ(sampled, (std::vector<bool>{true, false, true, false})) << "frames 1 and 3 of interval 2";
    EXPECT_EQ(rig->frameRenderer.drawDetailSampling.windowCursor, 2u);
    EXPECT_EQ(rig->frameRenderer.drawDetailSampling.nextFrame, 5u);
}

} // namespace

namespace {

// A queue whose waits are not under test, set up by hand with what frame rendering uses.
class HandQueue final : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

// A queue set up by hand with what frame rendering uses: its shared resources and managers, the
// suite's shaders, interpolation worker 3 and the render thread's renderer and processors.
struct QueueRig {
    HandQueue queue;
    RE64::SharedQueueResources shared;
    RE64::RenderTargetManager targets;

    QueueRig(Device& gpu, RE64::TextureCacheAccess& textures) {
        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targets;
        queue.external.sharedResources = &shared;
        queue.external.rasterShaderCache = &gpu.cache;
        queue.external.textureCache = &textures;
        queue.external.shaderLibrary = &gpu.library;
        queue.interpolationWorkers[3] = std::make_unique<RE64::RenderWorker>(
            gpu.device.get(), "Workload Interpolation 3", rhi::RenderCommandListType::DIRECT);
        queue.framebufferRenderer =
            std::make_unique<RE64::FramebufferRenderer>(queue.interpolationWorkers[3].get(), &gpu.library);
        queue.rspProcessor = std::make_unique<RE64::RSPProcessor>(gpu.device.get());
        queue.framebufferManager.device = gpu.device.get();
    }
    ~QueueRig() { queue.interpolationWorkers[3]->wait(); }

    // One pair over the 16-bit image at 0x100000, 320 × 240, in ring slot `slot`.
    void addPair(Rig& rig, uint32_t slot) {
        Workload& workload = queue.workloads[slot];
        workload.workloadId = 77;
        rig.growBuffers(workload);
        RE64::adjustVector(workload.fbPairs, 1);
        workload.fbPairCount = 1;
        FramebufferPair& pair = workload.fbPairs[0];
        pair.reset();
        pair.colorAddress = 0x100000;
        pair.colorSiz = 2;
        pair.colorWidth = 320;
        pair.drawColorRect = pixels(0, 0, 320, 240);
        const std::vector<uint8_t> ram(size_t(320) * 2 * 240, 0);
        workload.fbStorage.store(0, 0x100000, ram.data(), uint32_t(ram.size()));
    }
};

TEST_F(WorkloadFrameRender, TheQueueRendersAnEmptyFrameWithoutSubmittingAndDropsItsOverride) {
    Recording recording;
    QueueRig q(*gpu, rig->textures);
    RE64::RenderTarget output(0, RE64::Framebuffer::Type::Color, {}, false);
    RE64::RenderTarget stale(0, RE64::Framebuffer::Type::Color, {}, false);
    RE64::RenderTarget other(0, RE64::Framebuffer::Type::Color, {}, false);
    const RE64::RenderTargetKey key(0x100000, 320, 2, RE64::Framebuffer::Type::Color);
    const RE64::RenderTargetKey otherKey(0x200000, 320, 2, RE64::Framebuffer::Type::Color);
    q.targets.setOverride(key, &stale);
    q.targets.setOverride(otherKey, &other);
    RE64::RenderWorker* const loopWorker = gpu->workers[1].get();
    q.queue.currentWorker = loopWorker;
    RE64::GameFrame frame;
    RE64::FrameRenderRequest request;
    request.currentFrame = &frame;
    request.workerIndex = 3;
    request.outputTarget = &output;
    request.outputTargetKey = key;
    const uint32_t framesBefore = q.queue.framebufferRenderer->frameCount;
    EXPECT_EQ(q.queue.threadRenderFrame(request), 0u);
    EXPECT_TRUE(newSubmissions().empty());
    EXPECT_EQ(q.queue.framebufferRenderer->frameCount, framesBefore + 1) << "advanceFrame still ran";
    EXPECT_EQ(q.targets.overrides.count(key), 0u) << "the frame's override replaced the old one and went";
    ASSERT_EQ(q.targets.overrides.count(otherKey), 1u);
    EXPECT_EQ(q.targets.overrides.at(otherKey), &other);
    EXPECT_EQ(q.queue.currentWorker, loopWorker) << "the loop's worker is back";
    EXPECT_EQ(q.queue.profilerFrameCounter, 1u) << "the queue numbers the profiled frames";
    EXPECT_EQ(q.queue.slotSubmissions[0].submissionId, 0u);
    EXPECT_FALSE(q.queue.workerPending[3]);
}

TEST_F(WorkloadFrameRender, TheQueueRecordsAndSubmitsAFrameWithAPairAndCounts) {
    QueueRig q(*gpu, rig->textures);
    HandQueue& queue = q.queue;
    queue.profileInterval = 1;
    queue.statistics.workloads = 3; // the loop's count, reported as logical
    q.addPair(*rig, 2);
    RE64::GameFrame frame;
    frame.workloadIndices = {2};
    RE64::FrameRenderRequest request;
    request.currentFrame = &frame;
    request.workerIndex = 3;
    testing::internal::CaptureStderr();
    const uint64_t result = queue.threadRenderFrame(request);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(result, 0u);
    const std::vector<rhi::RecordedSubmission> submissions = newSubmissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].sequence, result);
    ASSERT_EQ(submissions[0].commandLists.size(), 1u);
    const std::vector<rhi::RecordedCommand>& commands = submissions[0].commandLists[0];
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const rhi::RecordedCommand& c) {
        return std::holds_alternative<rhi::RecordedSetFramebuffer>(c);
    })) << "the pair was recorded";
    EXPECT_EQ(queue.slotSubmissions[2].worker, queue.interpolationWorkers[3].get());
    EXPECT_EQ(queue.slotSubmissions[2].submissionId, result);
    EXPECT_EQ(queue.currentWorker, nullptr) << "restored after the frame";
    EXPECT_TRUE(queue.workerPending[3]);
    EXPECT_NE(queue.sharedDepthTarget, nullptr);
    EXPECT_NE(q.shared.framebufferManager->find(0x100000), nullptr);
    EXPECT_NE(printed.find("RE64_PROFILE renderer workloads=1 "), std::string::npos) << printed;
    EXPECT_NE(printed.find(" logical=3 "), std::string::npos) << printed;
    EXPECT_EQ(queue.statistics.workloads, 0u) << "the loop's counts reset with the line";
    queue.retireInterpolationWorker(3);
    EXPECT_FALSE(queue.workerPending[3]);
}

} // namespace

namespace {

TEST_F(WorkloadFrameRender, TheDepthResetFollowsColorChangedWhenTheColourImageIsTheDepthImage) {
    struct Row {
        const char* name;
        bool colorIsDepth;
        bool colorChanged;
        bool depthChanged;
        bool cleared;
    };
    const Row rows[] = {
        {"colour is depth, colour changed", true, true, false, true},
        {"colour is depth, only depth changed", true, false, true, false},
        {"own depth image, depth changed", false, false, true, true},
        {"own depth image, only colour changed", false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig local(*gpu);
        Workload& workload = *local.workloads[0];
        FramebufferPair& pair = local.addPair(0, 0x100000, 240);
        if (row.colorIsDepth) {
            pair.flags = 1;
        } else {
            pair.depthAddress = 0x200000;
            pair.depthWrite = true;
            const std::vector<uint8_t> ram(size_t(320) * 2 * 240, 0);
            workload.fbStorage.store(0, 0x200000, ram.data(), uint32_t(ram.size()));
        }
        pair.colorChanged = row.colorChanged;
        pair.depthChanged = row.depthChanged;
        RE64::PairPreparation prep;
        ASSERT_TRUE(RE64::preparePair(workload, pair, {}, local.fbManager, local.targetManager, nullptr, 0, prep));
        ASSERT_NE(prep.depthTarget, nullptr);
        RE64::RenderWorker& worker = *gpu->workers[0];
        worker.commandList->begin();
        if (prep.colorTarget != nullptr) {
            prep.colorTarget->resize(&worker, prep.targetWidth, prep.targetHeight);
        }
        prep.depthTarget->resize(&worker, prep.targetWidth, prep.targetHeight);
        prep.depthFramebuffer->loadedRows = prep.depthFramebuffer->height; // nothing left to load
        prep.depthFramebuffer->lastWriteType = RE64::Framebuffer::Type::Depth;
        auto& commands = static_cast<rhi::RecordingCommandList&>(*worker.commandList).commands;
        const size_t before = commands.size();
        RE64::loadPairContents(&worker, prep, pair, 0, workload.fbStorage, local.natives[0], local.changePool,
                               local.targetManager, gpu->library);
        bool depthCleared = false;
        for (size_t c = before; c < commands.size(); ++c) {
            if (const auto* clear = std::get_if<rhi::RecordedClearDepthStencil>(&commands[c])) {
                depthCleared = depthCleared || clear->clearDepth;
            }
        }
        worker.commandList->end();
        EXPECT_EQ(depthCleared, row.cleared);
        EXPECT_EQ(prep.depthFramebuffer->lastWriteType == RE64::Framebuffer::Type::None, row.cleared);
        EXPECT_EQ(prep.depthFramebuffer->loadedRows, prep.depthFramebuffer->height);
    }
}

} // namespace
