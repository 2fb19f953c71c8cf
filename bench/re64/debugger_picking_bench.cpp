// The render debugger's pick under the cursor over a workload of 5,000 game calls and 100,000
// triangles (one pair of 50 perspective projections, 100 calls of 20 triangles each, laid over the
// picture so that the point falls in a handful of them), in one run next to a bare loop over the
// same face indices, screen positions and barycentric tests:
// - one pick;
// - the bare loop.

#include "re64/tools/debugger_inspector.hpp"
#include "re64/frame/workload.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Projections = 50;
constexpr uint32_t CallsPerProjection = 100;
constexpr uint32_t TrianglesPerCall = 20;
constexpr uint32_t Calls = Projections * CallsPerProjection;
constexpr uint32_t Triangles = Calls * TrianglesPerCall;
const float2 PickPoint{161.3f, 119.7f};

struct Frame {
    Workload workload;

    Frame() {
        FramebufferPair& pair = growLiveList(workload.fbPairs, workload.fbPairCount);
        pair.reset();
        DrawData& data = workload.drawData;
        data.faceIndices.clear();
        data.screenPositions.clear();
        // Triangles of 8 x 8 pixels walking a 40 x 30 grid over 320 x 240, one layer over another:
        // the point lies in one triangle of each layer of 2,400, so most calls miss.
        uint32_t cell = 0;
        for (uint32_t j = 0; j < Projections; ++j) {
            pair.changeProjection(j, Projection::Type::Perspective);
            for (uint32_t k = 0; k < CallsPerProjection; ++k) {
                GameCall call;
                call.callDesc.triangleCount = TrianglesPerCall;
                call.faceIndicesStart = uint32_t(data.faceIndices.size());
                for (uint32_t t = 0; t < TrianglesPerCall; ++t, ++cell) {
                    const float x = float((cell / 2) % 40) * 8.0f;
                    const float y = float(((cell / 2) / 40) % 30) * 8.0f;
                    const float z = float(cell % 997) / 997.0f;
                    const bool upper = cell % 2 == 0;
                    const float3 corners[3] = {upper ? float3{x, y, z} : float3{x + 8, y + 8, z},
                                               upper ? float3{x + 8, y, z} : float3{x, y + 8, z},
                                               upper ? float3{x, y + 8, z} : float3{x + 8, y, z}};
                    for (const float3& corner : corners) {
                        data.faceIndices.push_back(uint32_t(data.screenPositions.size()));
                        data.screenPositions.push_back(corner);
                    }
                }
                pair.addGameCall(call);
                ++workload.drawCallCount;
            }
        }
    }
};

Frame& frame() {
    static Frame made;
    return made;
}

void OnePick(benchmark::State& bench) {
    Frame& f = frame();
    size_t picked = 0;
    for (auto _ : bench) {
        std::vector<DebuggerInspector::CallIndices> calls = pickDrawCalls(f.workload, PickPoint);
        picked = calls.size();
        benchmark::DoNotOptimize(calls);
    }
    bench.counters["picked"] = double(picked);
    bench.SetItemsProcessed(bench.iterations() * Triangles);
}
BENCHMARK(OnePick)->Unit(benchmark::kMicrosecond);

// The floor: every triangle's barycentric test and depth, no calls, no candidates, no sort.
void BareBarycentricLoop(benchmark::State& bench) {
    Frame& f = frame();
    const DrawData& data = f.workload.drawData;
    uint32_t hits = 0;
    for (auto _ : bench) {
        hits = 0;
        for (uint32_t t = 0; t < Triangles; ++t) {
            const float3& a = data.screenPositions[data.faceIndices[3 * t]];
            const float3& b = data.screenPositions[data.faceIndices[3 * t + 1]];
            const float3& c = data.screenPositions[data.faceIndices[3 * t + 2]];
            const float2 uw = barycentricCoordinates(PickPoint, {a.x, a.y}, {b.x, b.y}, {c.x, c.y});
            if (uw.x >= 0.0f && uw.y >= 0.0f && uw.x + uw.y <= 1.0f) {
                const float depth = a.z + (b.z - a.z) * uw.x + (c.z - a.z) * uw.y;
                hits += depth >= 0.0f && depth <= 1.0f ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    bench.counters["hits"] = double(hits);
    bench.SetItemsProcessed(bench.iterations() * Triangles);
}
BENCHMARK(BareBarycentricLoop)->Unit(benchmark::kMicrosecond);

} // namespace
