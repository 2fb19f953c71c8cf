// The geometry profiler's CPU capture of a 32,768-vertex workload on the render thread, next to a plain
// copy of the same vertex and index arrays into vectors that already have room, in the same run; then
// the operator-new calls of one warm capture (the records take one reservation, the file one buffer,
// the attachment writer its queue entry).
//
//   bench_re64_geometry_capture [rounds]

#include "new_counter.hpp"
#include "re64/frame/game_frame.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/frame/workload.hpp"
#include "workload_fill.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t Vertices = 32768;

struct PlainCopy {
    std::vector<float> positions, velocities, texcoords;
    std::vector<uint8_t> colors;
    std::vector<uint16_t> viewProj, world, fog;
    std::vector<uint32_t> indices;
    std::vector<RE64::float3> screen;
    std::vector<RE64::float4> clip;

    bool copy(const RE64::DrawData& d) {
        positions.assign(d.positions.begin(), d.positions.end());
        velocities.assign(d.velocities.begin(), d.velocities.end());
        texcoords.assign(d.texcoords.begin(), d.texcoords.end());
        colors.assign(d.colors.begin(), d.colors.end());
        viewProj.assign(d.viewProjIndices.begin(), d.viewProjIndices.end());
        world.assign(d.worldIndices.begin(), d.worldIndices.end());
        fog.assign(d.fogIndices.begin(), d.fogIndices.end());
        indices.assign(d.faceIndices.begin(), d.faceIndices.end());
        screen.assign(d.screenPositions.begin(), d.screenPositions.end());
        clip.assign(d.clipPositions.begin(), d.clipPositions.end());
        return world.size() == Vertices;
    }
};

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Every capture takes a group of the window, at most 256.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    if (rounds <= 0 || rounds > 250) {
        std::fprintf(stderr, "usage: %s [rounds, 1..250]\n", argv[0]);
        return 1;
    }
    char folderTemplate[] = "/tmp/geometry-capture-bench.XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderTemplate;
    const std::string output = (folder / "trace").string();
    setenv("RE64_PROFILE_OUTPUT", output.c_str(), 1);
    setenv("RE64_PROFILE_GEOMETRY", "1", 1);
    setenv("RE64_PROFILE_GEOMETRY_INTERVAL", "1", 1);
    setenv("RE64_PROFILE_GEOMETRY_CAPTURES", "256", 1);

    auto workload = std::make_unique<RE64::Workload>();
    workload_test::FillCounts counts = workload_test::countsFor(Vertices);
    workload_test::fillWorkload(*workload, counts, 7);
    if (workload->drawData.worldIndices.size() != Vertices) {
        std::fprintf(stderr, "the fill made %zu vertices\n", workload->drawData.worldIndices.size());
        return 1;
    }
    // Every vertex names a transform and viewport the workload has, so each gets its ten records.
    RE64::DrawData& d = workload->drawData;
    const size_t projections = std::min(d.viewProjTransforms.size(), d.viewports.size());
    for (uint32_t v = 0; v < Vertices; v++) {
        d.viewProjIndices[v] = uint16_t(v % projections);
        d.worldIndices[v] = uint16_t(v % d.worldTransforms.size());
    }
    RE64::GameFrameMap frameMap;
    uint64_t output_number = 0;
    uint64_t fileRecords = 0;
    // One capture: its render-thread time; the file is written and removed outside it.
    const auto capture = [&](uint64_t& newCalls) {
        workload->workloadId = ++output_number;
        RE64::GeometryReadback readback;
        const uint64_t before = dwg_bench::operatorNewCalls();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = RE64::profileGeometry(*workload, frameMap, 0, output_number, 1.0f, false, false, readback);
        const auto end = std::chrono::steady_clock::now();
        newCalls = dwg_bench::operatorNewCalls() - before;
        RE64::PerformanceProfiler::drainAttachments();
        const std::string suffix = ".geometry-cpu-" + std::to_string(output_number) + "-" +
                                   std::to_string(output_number) + ".bin";
        std::error_code error;
        const uint64_t bytes = std::filesystem::file_size(output + suffix, error);
        fileRecords = error ? 0 : (bytes - 32) / 24;
        std::filesystem::remove(output + suffix);
        return ok ? std::chrono::duration<double, std::milli>(end - start).count() : -1.0;
    };
    PlainCopy plain;
    const auto copy = [&] {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = plain.copy(workload->drawData);
        const auto end = std::chrono::steady_clock::now();
        return ok ? std::chrono::duration<double, std::milli>(end - start).count() : -1.0;
    };

    uint64_t newCalls = 0;
    if (capture(newCalls) < 0 || copy() < 0) { // warm: the thread's scratch, the copy's capacity
        std::fprintf(stderr, "the first capture was refused\n");
        return 1;
    }
    std::vector<double> captureMs, copyMs;
    uint64_t warmNewCalls = 0;
    for (int i = 0; i < rounds; i++) {
        const double ms = capture(newCalls);
        if (ms < 0) {
            std::fprintf(stderr, "capture %d was refused\n", i);
            return 1;
        }
        captureMs.push_back(ms);
        warmNewCalls = std::max(warmNewCalls, newCalls);
        copyMs.push_back(copy());
    }
    const double captureMedian = medianOf(captureMs), copyMedian = medianOf(copyMs);
    std::printf("geometry capture, %u vertices, %zu indices: %.3f ms (median of %d)\n", Vertices,
                workload->drawData.faceIndices.size(), captureMedian, rounds);
    std::printf("plain copy of the vertex and index arrays: %.3f ms\n", copyMedian);
    std::printf("ratio capture / copy: %.2f\n", captureMedian / copyMedian);
    std::printf("operator new per warm capture (most of any round): %llu\n",
                static_cast<unsigned long long>(warmNewCalls));
    // The capture's one reservation: ten records a vertex, half an index each and 1,024 more.
    const uint64_t reserved = 10ull * Vertices + 1024 + workload->drawData.faceIndices.size() * 4 / 8;
    std::printf("records in the file: %llu, reserved up front: %llu (%s)\n",
                static_cast<unsigned long long>(fileRecords), static_cast<unsigned long long>(reserved),
                fileRecords <= reserved ? "no growth" : "grown once past the reservation");
    // The run's reports go into the folder too; end the run before removing it.
    RE64::PerformanceProfiler::finish();
    std::filesystem::remove_all(folder);
    return 0;
}
