// Commands per second through the raw RDP list walk with the renderer's own RDP table: texture
// rectangles and triangles with shade, texture and depth coefficients, drawn into a workload that
// is emptied between runs; next to the same list walked with functions that do nothing. The ratio
// of the two rates is the cost of decoding and drawing.

#include "re64/gbi/gbi_rdp.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include "frame_doubles.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr size_t PairCount = 1024; // a rectangle and a triangle each

void nothing(DisplayListSink*, DisplayList**) { benchmark::ClobberMemory(); }

DisplayList record(uint32_t w0, uint32_t w1) {
    DisplayList r;
    r.w0 = w0;
    r.w1 = w1;
    return r;
}

// A shaded, textured, depth-tested triangle (22 records) whose attributes all change across it.
void appendTriangle(std::vector<DisplayList>& list, uint32_t i) {
    const uint32_t y = 40 + (i % 64) * 4;
    list.push_back(record(0x0F000000u | 1u << 16 | (y + 40), (y + 20) << 16 | y));
    list.push_back(record((130u + i % 50) << 16, 0));
    list.push_back(record(100u << 16, 0x8000));
    list.push_back(record(90u << 16, 0x4000));
    // Shade: values, x steps, their fractions, edge and y steps.
    list.push_back(record(0x00640032, 0x00FF00FF));
    list.push_back(record(0x00040000, 0x00000000));
    list.push_back(record(0x80000000, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    list.push_back(record(0x0002FFFF, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    // Texture: s, t, w and their steps.
    list.push_back(record(0x00200010, 0x00010000));
    list.push_back(record(0x00010000, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    list.push_back(record(0x00000002, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    list.push_back(record(0x80000000, 0x00000000));
    list.push_back(record(0x00000000, 0x00000000));
    // Depth.
    list.push_back(record(0x40000000, 0x01000000));
    list.push_back(record(0x00800000, 0x00000000));
}

void appendRectangle(std::vector<DisplayList>& list, uint32_t i) {
    const uint32_t x = (i % 64) * 16;
    list.push_back(record(0x24000000u | (x + 64) << 12 | 0x060, 1u << 24 | x << 12 | 0x020));
    list.push_back(record(0x00000100, 0x04000400));
}

struct RDPWalk {
    std::unique_ptr<uint8_t[]> image{new uint8_t[RDRAM::DefaultSize]()};
    // The walk's RDRAM check stores into the write slot; a slot is always free.
    re64_test::FreeWorkloadQueue queue;
    State state{image.get(), nullptr, nullptr};
    Interpreter interpreter;
    GBI nothingTable;
    std::vector<DisplayList> list;

    RDPWalk() {
        state.external.workloadQueue = &queue;
        state.external.interpreter = &interpreter;
        interpreter.setup(&state);
        state.rdp->setGBI();
        // Perspective texturing, so the triangles divide by w.
        state.rdp->setOtherMode(1u << 19, 0x20);
        nothingTable.map = interpreter.gbiManager.getGBIForRDP()->map;
        for (GBIFunction& f : nothingTable.map) {
            if (f != nullptr) {
                f = &nothing;
            }
        }
        for (uint32_t i = 0; i < PairCount; ++i) {
            appendRectangle(list, i);
            appendTriangle(list, i);
        }
    }

    void walk() { interpreter.processRDPLists(0, list.data(), list.data() + list.size()); }

    // An empty workload drawing into a new 320-pixel colour image pair.
    void beginWorkload() {
        queue.workloads[0].reset();
        state.resetDrawCall();
        state.rdp->setColorImage(0, 2, 320, 0x100000);
        state.rdp->colorImageChanged = true;
    }
};

void RealTable(benchmark::State& run) {
    RDPWalk walk;
    for (auto _ : run) {
        run.PauseTiming();
        walk.beginWorkload();
        run.ResumeTiming();
        walk.walk();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(2 * PairCount));
    run.counters["triangles"] = double(walk.state.currentWorkload().drawData.rdpPositions.size() / 12);
}
BENCHMARK(RealTable);

void NothingTable(benchmark::State& run) {
    RDPWalk walk;
    walk.state.rdp->gbi = &walk.nothingTable;
    for (auto _ : run) {
        walk.walk();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(2 * PairCount));
}
BENCHMARK(NothingTable);

} // namespace
