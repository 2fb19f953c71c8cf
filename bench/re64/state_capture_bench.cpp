// Capture and restore (prepare and commit) of a fresh one-sample renderer's state next to copying
// as many bytes as its image holds, in the same run.

#include "state_capture_rig.hpp"

#include "re64/frame/state_capture.hpp"
#include "recording/recording_device.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Renderer {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
    rhi::RecordingDevice device;
    re64_test::PlainStateGPUMaker maker;
    re64_test::FreeWorkloadQueue queue;
    re64_test::StateCaptureRig rig{rdram.data(), maker, queue, device};
};

Renderer& renderer() {
    static Renderer shared;
    return shared;
}

void BM_Capture(benchmark::State& run) {
    Renderer& r = renderer();
    for (auto _ : run) {
        std::vector<uint8_t> image = RE64::captureRendererState(r.rig.state);
        benchmark::DoNotOptimize(image.data());
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * 175208);
}
BENCHMARK(BM_Capture);

void BM_PrepareAndCommit(benchmark::State& run) {
    Renderer& r = renderer();
    const std::vector<uint8_t> image = RE64::captureRendererState(r.rig.state);
    for (auto _ : run) {
        RE64::PreparedRendererState prepared(r.rig.state, image);
        prepared.commit();
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * 175208);
}
BENCHMARK(BM_PrepareAndCommit);

// The reference: one copy of the image's bytes into a new vector.
void BM_Copy175208Bytes(benchmark::State& run) {
    const std::vector<uint8_t> source(175208, 0x5A);
    for (auto _ : run) {
        std::vector<uint8_t> copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * 175208);
}
BENCHMARK(BM_Copy175208Bytes);

} // namespace

BENCHMARK_MAIN();
