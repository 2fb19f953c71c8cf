// Matching two game frames of 2,000 tagged world transforms and drawing the in-between transforms
// (match + TransformProcessor::process, rigid lerps and inverse-transposes included) next to a plain
// element-wise lerp of the same matrices. Compare the two times for the ratio.

#include "re64/frame/game_frame.hpp"
#include "re64/common/matrix_transform.hpp"
#include "re64/frame/transform_processor.hpp"
#include "re64/frame/workload.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t Count = 2000;

struct Frames {
    std::array<std::unique_ptr<RE64::Workload>, 2> storage{std::make_unique<RE64::Workload>(),
                                                           std::make_unique<RE64::Workload>()};
    std::array<RE64::Workload*, 2> pointers{storage[0].get(), storage[1].get()};
    RE64::GameFrame previous;
    RE64::GameFrame current;

    RE64::WorkloadRecords records() const { return RE64::WorkloadRecords(pointers.data(), pointers.size()); }
};

// Each transform turns about z and moves a little from one frame to the next.
void fill(RE64::Workload& w, float phase) {
    RE64::DrawData& d = w.drawData;
    d.worldTransforms.clear();
    d.transformGroups.clear();
    d.transformGroupIndices.clear();
    for (uint32_t t = 0; t < Count; t++) {
        RE64::TransformGroup group;
        group.matrixId = 1000 + t;
        d.transformGroups.push_back(group);
        d.transformGroupIndices.push_back(t);
        const float a = float(t) * 0.01f + phase;
        const RE64::float4x4 m{std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0,
                               float(t) + phase, 2.0f * phase, -float(t), 1};
        d.worldTransforms.push_back(RE64::toInterop(m));
    }
}

Frames& frames() {
    static Frames f = [] {
        Frames made;
        fill(*made.storage[0], 0.0f);
        fill(*made.storage[1], 0.1f);
        const uint32_t zero = 0;
        const uint32_t one = 1;
        made.previous.set(made.records(), &zero, 1);
        made.current.set(made.records(), &one, 1);
        return made;
    }();
    return f;
}

void MatchAndProcess(benchmark::State& state) {
    Frames& f = frames();
    RE64::TransformProcessor processor;
    const RE64::TransformProcessor::ProcessParams params{nullptr, f.records(), &f.current, &f.previous,
                                                         0.5f,    0.25f,       true,        false};
    for (auto _ : state) {
        RE64::GameFrame::MatchFlags flags;
        f.current.match(f.records(), f.previous, flags);
        processor.process(params);
        benchmark::DoNotOptimize(f.storage[1]->drawData.drawnWorldTransforms.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Count);
}

void PlainLerp(benchmark::State& state) {
    Frames& f = frames();
    const auto& before = f.storage[0]->drawData.worldTransforms;
    const auto& now = f.storage[1]->drawData.worldTransforms;
    std::vector<RE64::interop::float4x4> out(Count);
    for (auto _ : state) {
        for (uint32_t t = 0; t < Count; t++) {
            out[t] = RE64::toInterop(RE64::lerpMatrix(RE64::fromInterop(before[t]), RE64::fromInterop(now[t]), 0.5f));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Count);
}

BENCHMARK(MatchAndProcess);
BENCHMARK(PlainLerp);

} // namespace
