// Commands per second of a 100,000-command F3DEX2 list (one load of 16 vertices, then 15 tri2
// commands, over and over) through the microcode walk with the renderer's F3DEX2 table, into a
// workload emptied between runs; next to the same list walked with functions that do nothing. The
// ratio of the two rates is the cost of decoding, loading vertices and drawing.

#include "bench_frame.hpp"

#include "re64/gbi/gbi_f3dex2.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rdp.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace RE64;

constexpr uint32_t ListAddress = 0x200000;
constexpr uint32_t VertexAddress = 0x100000;
constexpr uint32_t VerticesPerLoad = 16;
constexpr uint32_t TrianglePairsPerLoad = 15;
constexpr uint32_t CommandsPerBlock = 1 + TrianglePairsPerLoad;
constexpr uint32_t CommandCount = 100000;
constexpr uint32_t BlockCount = CommandCount / CommandsPerBlock;
static_assert(BlockCount * CommandsPerBlock == CommandCount);

void nothing(DisplayListSink*, DisplayList**) { benchmark::ClobberMemory(); }

// A triangle's three slots as F3DEX2 names vertices: twice the slot, one byte each.
uint32_t triangleWord(uint32_t a, uint32_t b, uint32_t c) { return (a * 2) << 16 | (b * 2) << 8 | c * 2; }

struct F3DEX2Walk {
    re64_bench::BenchFrame frame;
    State& state = frame.state;
    Interpreter interpreter;
    GBI table;
    GBI nothingTable;
    uint32_t framebuffer = 0x300000;

    F3DEX2Walk() {
        state.external.interpreter = &interpreter;
        interpreter.setup(&state);
        table.family = uint32_t(GBIFamily::F3DEX2);
        GBI_RDP::setup(&table, true);
        GBI_F3DEX2::setup(&table);
        nothingTable = table;
        for (GBIFunction& f : nothingTable.map) {
            if (f != nullptr) {
                f = &nothing;
            }
        }
        state.rsp->setGBI(&table);
        RSP& rsp = *state.rsp;
        rsp.modelViewStack[0] = float4x4::identity();
        rsp.viewProjMatrixStack[0] = float4x4::identity();
        rsp.projMatrixStack[0] = float4x4::identity();
        rsp.viewportStack[0] = interop::RSPViewport{float3(160, 120, 1), float3(160, 120, 0)};
        state.rdp->setScissor(0, 0, 0, 1280, 960);

        const RDRAM rdram = state.checkedRDRAM();
        // A ring of vertices around the centre, each record (x, y, z, 0, s, t, colour) in console order.
        for (uint32_t i = 0; i < VerticesPerLoad; ++i) {
            const uint32_t r = VertexAddress + 16 * i;
            const int16_t x = int16_t(i == 0 ? 0 : (i % 4) * 20 - 30);
            const int16_t y = int16_t(i == 0 ? 0 : (i / 4) * 20 - 30);
            rdram.writeWord(r + 0, uint32_t(uint16_t(x)) << 16 | uint16_t(y));
            rdram.writeWord(r + 4, 0);
            rdram.writeWord(r + 8, 0);
            rdram.writeWord(r + 12, 0xFF8040FFu);
        }
        uint32_t at = ListAddress;
        const auto put = [&](uint32_t w0, uint32_t w1) {
            rdram.writeWord(at, w0);
            rdram.writeWord(at + 4, w1);
            at += 8;
        };
        for (uint32_t b = 0; b < BlockCount; ++b) {
            put(0x01000000u | VerticesPerLoad << 12 | (VerticesPerLoad * 2), VertexAddress);
            for (uint32_t t = 0; t < TrianglePairsPerLoad; ++t) {
                const uint32_t v = 1 + t % (VerticesPerLoad - 2);
                put(0x06000000u | triangleWord(0, v, v + 1), triangleWord(v + 1, v, 0));
            }
        }
    }

    void walk() {
        DisplayList* first = reinterpret_cast<DisplayList*>(frame.image.get() + ListAddress);
        interpreter.processDisplayLists(ListAddress, first, first + CommandCount);
    }

    // An empty workload drawing into a new colour image pair.
    void beginWorkload() {
        frame.queue.workloads[0].reset();
        state.resetDrawCall();
        framebuffer ^= 0x40000;
        state.rdp->setColorImage(0, 2, 320, framebuffer);
    }
};

void RealTable(benchmark::State& run) {
    F3DEX2Walk walk;
    walk.interpreter.currentGBI = &walk.table;
    for (auto _ : run) {
        run.PauseTiming();
        walk.beginWorkload();
        run.ResumeTiming();
        walk.walk();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(CommandCount));
    run.counters["triangles"] = double(walk.state.currentWorkload().drawData.faceIndices.size() / 3);
}
BENCHMARK(RealTable)->Unit(benchmark::kMillisecond);

void NothingTable(benchmark::State& run) {
    F3DEX2Walk walk;
    walk.interpreter.currentGBI = &walk.nothingTable;
    for (auto _ : run) {
        walk.walk();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(CommandCount));
}
BENCHMARK(NothingTable)->Unit(benchmark::kMillisecond);

} // namespace
