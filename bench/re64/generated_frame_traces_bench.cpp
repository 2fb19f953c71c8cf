// One generated frame rendered by the workload queue on the recording driver (one pair of 64 game
// calls, a camera, an entity, an untagged and a sprite-owned transform, matched against the previous
// workload) with the four traces of generated frames and the sprite modifier switched on, next to the
// same call with every switch off, frame by frame in turn; and the four trace calls alone, on and off
// (off, they are all the traces add to a frame). Prints the ratio of the median frames, on / off, and
// the calls' share of the untraced frame while off.
//
// Standard error goes to /dev/null while a side is measured, so the terminal does not set the pace.
// The line counters restart before every call, so no trace reaches its limit and falls silent.

#include "bench_frame.hpp"
#include "bench_support/latency.hpp"
#include "recording_raster_bench.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/state/generated_frame_traces.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/hle/transform_group.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using RE64::float4x4;

constexpr uint32_t PairDraws = 64;
constexpr int Rounds = 1000; // frames of each side
constexpr uint32_t Current = 0, Previous = 1; // ring slots

constexpr const char* TraceVariables[] = {"DWG_GENERATED_POSE_TRACE", "DWG_ENTITY_TRANSFORM_TRACE",
                                          "DWG_CAMERA_OWNERSHIP_TRACE", "DWG_UNTAGGED_CAMERA_TRACE",
                                          "DWG_SPRITE_TRACE"};

// The switches are read once per process; this program renders on its one thread only, so they can
// be read anew between the sides.
void switchTraces(bool on) {
    for (const char* name : TraceVariables) {
        if (on) {
            setenv(name, "1", 1);
        } else {
            unsetenv(name);
        }
    }
    RE64::GeneratedFrameTraceSwitches::rereadInForkedChild();
}

// Standard error on `fd` for the object's life.
class StderrTo {
public:
    explicit StderrTo(int fd) : saved(dup(STDERR_FILENO)) { dup2(fd, STDERR_FILENO); }
    ~StderrTo() {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    StderrTo(const StderrTo&) = delete;
    StderrTo& operator=(const StderrTo&) = delete;

private:
    int saved;
};

float4x4 scaledTranslation(float s, float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m[0].x = m[1].y = m[2].z = s;
    m[3] = RE64::float4{x, y, z, 1.0f};
    return m;
}

// Appends a transform of group `id` to every per-transform list; `model` only for an entity.
void addTransform(RE64::Workload& workload, uint32_t id, const float4x4& world, const float4x4* model = nullptr) {
    RE64::DrawData& d = workload.drawData;
    RE64::TransformGroup group;
    group.matrixId = id;
    d.transformGroupIndices.push_back(uint32_t(d.transformGroups.size()));
    d.transformGroups.push_back(group);
    d.worldTransforms.push_back(RE64::toInterop(world));
    d.modelTransforms.push_back(RE64::toInterop(model != nullptr ? *model : world));
    d.modelTransformFlags.push_back(model != nullptr ? 1 : 0);
    d.transformCameraIndices.push_back(RE64::DrawData::NoCamera);
    d.billboardAnchors.push_back({});
    d.transformAddresses.push_back(0x80200000u + 0x40u * uint32_t(d.transformAddresses.size()));
    d.transformPhysicalAddresses.push_back(0x200000u + 0x40u * uint32_t(d.transformPhysicalAddresses.size()));
    workload.transformVertexStarts.push_back(0);
}

// Transforms 1..4 after the neutral entry 0: the camera (scale 2, from z 4 to z 5), entity 7 (its
// model from the origin to x 1, its world the model times the camera), an untagged transform and a
// sprite-owned one. `now` is 1 for the current workload, 0 for the previous one.
void addTransforms(RE64::Workload& workload, float now) {
    const float4x4 camera = scaledTranslation(2, 0, 0, 4 + now);
    const float4x4 model = scaledTranslation(1, now, 0, 0);
    addTransform(workload, RE64::CameraTransformId, camera);
    addTransform(workload, 7, RE64::mul(model, camera), &model);
    addTransform(workload, 0, scaledTranslation(1, 0, 1, 0));
    addTransform(workload, 0x20000001u, scaledTranslation(1, 1, 2, 2 + now));
    RE64::GameFrame::buildTransformIdMap(workload);
}

// A queue set up by hand with what frame rendering uses, interpolation worker 0, and a generated
// frame over ring slot 0 matched against slot 1.
struct GeneratedFrame {
    re64_bench::RecordingRaster raster;
    re64_bench::EmptyTextureCache textures;
    re64_bench::FreeQueue queue;
    RE64::SharedQueueResources shared;
    RE64::RenderTargetManager targets;
    RE64::RenderTarget output{0, RE64::Framebuffer::Type::Color, {}, false};
    RE64::GameFrame current;
    RE64::GameFrame previous;
    RE64::FrameRenderRequest request;

    GeneratedFrame() {
        rhi::RenderDevice* device = raster.device.get();
        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targets;
        queue.external.sharedResources = &shared;
        queue.external.rasterShaderCache = &raster.cache;
        queue.external.textureCache = &textures;
        queue.external.shaderLibrary = &raster.library;
        queue.interpolationWorkers[0] = std::make_unique<RE64::RenderWorker>(device, "Workload Interpolation 0",
                                                                             rhi::RenderCommandListType::DIRECT);
        queue.framebufferRenderer = std::make_unique<RE64::FramebufferRenderer>(&worker(), &raster.library);
        queue.rspProcessor = std::make_unique<RE64::RSPProcessor>(device);
        // The two processors a matched frame runs upload through uploaders of their own.
        queue.projectionProcessor.setup(&worker());
        queue.transformProcessor.setup(&worker());
        queue.framebufferManager.device = device;

        // Ids above 2079, so the untagged-camera trace visits the workload.
        RE64::Workload& now = queue.workloads[Current];
        re64_bench::fillPairs(now, worker(), 1, PairDraws);
        now.workloadId = 2100;
        addTransforms(now, 1);
        RE64::DrawData& d = now.drawData;
        for (uint32_t v = 0; v < d.worldIndices.size(); v++) {
            d.worldIndices[v] = uint16_t(v % d.worldTransforms.size()); // every transform is drawn
            d.positions.insert(d.positions.end(), {float(v % 7), float(v % 5), 1.0f});
        }
        RE64::Workload& before = queue.workloads[Previous];
        before.begin(1);
        before.workloadId = 2099;
        addTransforms(before, 0);

        RE64::GameFrameMap::WorkloadMatch& link = current.frameMap.workloads[Current];
        link.valid = true;
        link.previousWorkloadIndex = Previous;
        for (uint32_t t = 0; t < d.worldTransforms.size(); t++) {
            link.transforms.push_back({true, t});
        }
        link.viewProjections.resize(1);
        link.viewProjections[0].matched = true;
        link.viewProjections[0].interpolateScale = true;
        current.workloadIndices = {Current};
        current.matched = true;
        previous.matched = true;

        request.currentFrame = &current;
        request.previousFrame = &previous;
        request.currentWeight = 0.5f;
        request.previousWeight = 0.5f;
        request.outputTargetKey = RE64::RenderTargetKey(re64_bench::pairColorAddress(0), re64_bench::PairWidth, 2,
                                                        RE64::Framebuffer::Type::Color);
        request.outputPairIndex = 0;
        request.outputTarget = &output;
        request.targetModifier = 1;
        request.workerIndex = 0;
    }
    ~GeneratedFrame() { worker().wait(); }

    RE64::RenderWorker& worker() { return *queue.interpolationWorkers[0]; }
    // The queue's workloads as frame rendering hands them to the traces.
    RE64::WorkloadRecords records() {
        for (size_t i = 0; i < slots.size(); i++) {
            slots[i] = &queue.workloads[i];
        }
        return slots;
    }
    std::array<RE64::Workload*, RE64::WorkloadQueue::StoredWorkloadCount> slots{};

    // One call as the render-thread loop makes it; the recording driver has finished it on return.
    uint64_t render() {
        const uint64_t sequence = queue.threadRenderFrame(request);
        worker().wait();
        return sequence;
    }
};

GeneratedFrame& frame() {
    static GeneratedFrame shared;
    return shared;
}

uint32_t linesWritten() {
    const RE64::GeneratedFrameTraceCounters& lines = RE64::GeneratedFrameTraceCounters::process();
    return lines.generatedPose + lines.entityTransforms + lines.cameraOwnership + lines.untaggedCamera;
}

// Median frame times of the two sides and of the traced frame's extra time over its untraced
// neighbour, in microseconds, for the closing lines.
dwg::bench::LatencySummary tracesOff{}, tracesOn{}, tracesExtra{};

// The two sides in turn, each iteration a frame of each in alternating order, timed apart: the
// recording driver keeps every submission, so a side measured after the other would pay for the
// longer log, and the machine's load moves both alike.
void BM_GeneratedFrame(benchmark::State& run) {
    GeneratedFrame& f = frame();
    std::vector<double> off, on, extra;
    bool wrongLines = false;
    const int null = open("/dev/null", O_WRONLY);
    {
        StderrTo quiet(null);
        for (auto _ : run) {
            double seconds = 0.0;
            const bool onFirst = off.size() % 2 == 1;
            for (const bool traced : {onFirst, !onFirst}) {
                switchTraces(traced);
                RE64::GeneratedFrameTraceCounters::process() = {}; // no trace reaches its limit
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(f.render());
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                seconds += took;
                (traced ? on : off).push_back(took * 1e6);
                // One line from each trace (the untagged-camera trace prints the sprite only).
                wrongLines = wrongLines || linesWritten() != (traced ? 4u : 0u);
            }
            extra.push_back(on.back() - off.back());
            run.SetIterationTime(seconds);
        }
    }
    close(null);
    if (wrongLines) {
        run.SkipWithError("the traces did not write one line each per traced frame");
        return;
    }
    tracesOff = dwg::bench::summarise_latencies(off);
    tracesOn = dwg::bench::summarise_latencies(on);
    tracesExtra = dwg::bench::summarise_latencies(extra);
    run.counters["off_median_us"] = tracesOff.median;
    run.counters["on_median_us"] = tracesOn.median;
    run.counters["on_per_off"] = tracesOn.median / tracesOff.median;
    run.counters["extra_median_us"] = tracesExtra.median;
}
BENCHMARK(BM_GeneratedFrame)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMicrosecond);

// What frame rendering calls of the traces, on the frame it just rendered, alone.
void BM_TraceCalls(benchmark::State& run) {
    GeneratedFrame& f = frame();
    const RE64::WorkloadRecords records = f.records();
    switchTraces(run.range(0) != 0);
    const int null = open("/dev/null", O_WRONLY);
    {
        StderrTo quiet(null);
        for (auto _ : run) {
            RE64::GeneratedFrameTraceCounters::process() = {};
            RE64::traceGeneratedPose(records, f.request);
            RE64::traceEntityTransforms(records, f.request);
            RE64::traceCameraOwnership(records, f.request);
            RE64::traceUntaggedCamera(records, f.request);
            benchmark::ClobberMemory();
        }
    }
    close(null);
}
BENCHMARK(BM_TraceCalls)->ArgName("traces")->Arg(0)->Arg(1);

// Renders one frame with the traces on into a file and checks that each trace found its work.
bool tracesHaveWork() {
    GeneratedFrame& f = frame();
    switchTraces(true);
    RE64::GeneratedFrameTraceCounters::process() = {};
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::perror("tmpfile");
        return false;
    }
    {
        StderrTo captured(fileno(file));
        f.render();
    }
    std::string text(16384, '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    switchTraces(false);
    bool ok = true;
    for (const char* expected : {" mapped_view_projections=1 ", " mapped_transforms=5 ", " eligible_entities=1 ",
                                 "DWG_A186_VERTEX workload=2100 weight=0.500000000 transform=4 "}) {
        if (text.find(expected) == std::string::npos) {
            std::fprintf(stderr, "the traced frame lacks \"%s\":\n%s", expected, text.c_str());
            ok = false;
        }
    }
    return ok;
}

// The trace calls' times per iteration, in seconds, for the closing lines.
class CallsReporter final : public benchmark::ConsoleReporter {
public:
    CallsReporter() : ConsoleReporter(OO_Tabular) {}

    double callsOff = 0.0;
    double callsOn = 0.0;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.error_occurred) {
                continue;
            } else if (r.benchmark_name() == "BM_TraceCalls/traces:0") {
                callsOff = seconds;
            } else if (r.benchmark_name() == "BM_TraceCalls/traces:1") {
                callsOn = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || !tracesHaveWork()) {
        return 1;
    }
    CallsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (tracesOff.median == 0.0) {
        return 0; // filtered out or failed
    }
    std::printf("generated frame, median of %d: traces off %.1f us (p99 %.1f), on %.1f us (p99 %.1f)\n", Rounds,
                tracesOff.median, tracesOff.p99, tracesOn.median, tracesOn.p99);
    std::printf("ratio traces on / off: %.3f\n", tracesOn.median / tracesOff.median);
    std::printf("a traced frame's extra time over its untraced neighbour: %.1f us (median)\n", tracesExtra.median);
    if (reporter.callsOff != 0.0 && reporter.callsOn != 0.0) {
        std::printf("the four trace calls alone: %.1f us with the traces on; %.1f ns, %.4f%% of the untraced frame, "
                    "with them off\n",
                    reporter.callsOn * 1e6, reporter.callsOff * 1e9, 100.0 * reporter.callsOff * 1e6 / tracesOff.median);
    }
    return 0;
}
