// Commands per second of an F3DQRN list through the microcode walk with the renderer's F3DQRN
// table (a matrix slot, ten-byte vertices and one command of triangle records per batch), next to
// an F3DEX2 list of the same geometry (a modelview matrix, sixteen-byte vertices and tri2 commands).
// Both draw into a workload emptied between runs. The ratio of the two command rates, and of their
// triangle rates, is what F3DQRN's record reading costs or saves.

#include "re64/gbi/gbi_f3dex2.hpp"
#include "re64/gbi/gbi_f3dqrn.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include "frame_doubles.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Batches = 512;
constexpr uint32_t VerticesPerBatch = 8;
constexpr uint32_t TrianglesPerBatch = 8;
constexpr uint32_t ListAddress = 0x100000;
constexpr uint32_t MatrixAddress = 0x300000;
constexpr uint32_t ViewportAddress = 0x300100;
constexpr uint32_t VertexAddress = 0x310000;
constexpr uint32_t TriangleAddress = 0x320000;
constexpr uint32_t Framebuffer = 0x400000;

uint32_t op(uint32_t opcode, uint32_t low = 0) { return opcode << 24 | (low & 0xFFFFFFu); }

// The triangles of a batch over its eight vertices.
constexpr uint8_t Triangles[TrianglesPerBatch][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7},
                                                     {0, 1, 5}, {0, 5, 4}, {2, 3, 7}, {2, 7, 6}};

struct Image {
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[RDRAM::DefaultSize]()};

    void byte(uint32_t a, uint8_t v) { bytes[a ^ 3] = v; }
    void half(uint32_t a, uint16_t v) { std::memcpy(&bytes[a ^ 2], &v, 2); }
    void word(uint32_t a, uint32_t v) { std::memcpy(&bytes[a], &v, 4); }

    // A scale matrix in 16.16: integer halves first, then the fractions.
    void matrix(uint32_t a, float scale) {
        for (uint32_t k = 0; k < 16; ++k) {
            const float v = (k % 5 == 0) ? (k == 15 ? 1.0f : scale) : 0.0f;
            const int32_t fixed = int32_t(v * 65536.0f);
            half(a + 2 * k, uint16_t(uint32_t(fixed) >> 16));
            half(a + 32 + 2 * k, uint16_t(fixed & 0xFFFF));
        }
    }
};

struct Walk {
    Image image;
    re64_test::FreeWorkloadQueue queue;
    State state{image.bytes.get(), nullptr, nullptr};
    Interpreter interpreter;
    GBI table;
    std::vector<DisplayList> list;
    uint32_t commands = 0;

    explicit Walk(bool qrn) {
        state.external.workloadQueue = &queue;
        state.external.interpreter = &interpreter;
        interpreter.setup(&state);
        GBI_RDP::setup(&table, true);
        if (qrn) {
            GBI_F3DQRN::setup(&table);
            table.family = uint32_t(GBIFamily::F3DQRN);
        } else {
            GBI_F3DEX2::setup(&table);
            table.family = uint32_t(GBIFamily::F3DEX2);
        }
        interpreter.currentGBI = &table;
        state.rsp->setGBI(&table);
        table.resetHook(&state);
        image.matrix(MatrixAddress, 1.0f);
        image.matrix(MatrixAddress + 64, 0.01f);
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            image.half(ViewportAddress + 2 * i, uint16_t(viewport[i]));
        }
        for (uint32_t v = 0; v < VerticesPerBatch; ++v) {
            const int16_t x = int16_t(v % 4 * 10 - 15), y = int16_t(v / 4 * 10 - 5);
            if (qrn) {
                const uint32_t a = VertexAddress + 10 * v;
                image.byte(a, uint8_t(uint16_t(x) >> 8));
                image.byte(a + 1, uint8_t(x));
                image.byte(a + 2, uint8_t(uint16_t(y) >> 8));
                image.byte(a + 3, uint8_t(y));
                for (uint32_t b = 4; b < 10; ++b) {
                    image.byte(a + b, b < 6 ? 0 : 0xFF);
                }
            } else {
                const uint32_t a = VertexAddress + 16 * v;
                image.half(a, uint16_t(x));
                image.half(a + 2, uint16_t(y));
                image.half(a + 4, 0);
                image.half(a + 6, 0);
                image.word(a + 8, uint32_t(v * 32) << 16 | v * 32);
                image.word(a + 12, 0xFFFFFFFFu);
            }
        }
        for (uint32_t t = 0; t < TrianglesPerBatch; ++t) {
            const uint32_t a = TriangleAddress + 16 * t;
            image.word(a, uint32_t(Triangles[t][0]) << 16 | uint32_t(Triangles[t][1]) << 8 | Triangles[t][2]);
            image.word(a + 4, t * 32 << 16);
            image.word(a + 8, t * 32);
            image.word(a + 12, 0);
        }

        add(op(0xFF, 2u << 19 | 319), Framebuffer); // 16-bit colour image, 320 wide
        add(op(0xED), 1280u << 12 | 960u);          // scissor
        if (qrn) {
            add(op(0x03, 0x800010), ViewportAddress);     // F3D moveMem viewport
            add(op(0x01), MatrixAddress | 1);              // the camera in slot 0
        } else {
            add(op(0xDC, 1u << 19 | 8), ViewportAddress); // moveMem viewport
            add(op(0xDA, 0x380007), MatrixAddress);        // projection load
        }
        commands = 0;
        for (uint32_t b = 0; b < Batches; ++b) {
            if (qrn) {
                add(op(0x01, 0x810000), MatrixAddress + 64); // slot 1 times the camera
                add(op(0x04, VerticesPerBatch << 19), VertexAddress);
                add(op(0x05, (TrianglesPerBatch - 1) << 20 | 1u << 16), TriangleAddress);
            } else {
                add(op(0xDA, 0x380003), MatrixAddress + 64); // modelview load
                add(op(0x01, VerticesPerBatch << 12 | VerticesPerBatch * 2), VertexAddress);
                for (uint32_t t = 0; t < TrianglesPerBatch; t += 2) {
                    add(op(0x06, tri2Word(Triangles[t])), tri2Word(Triangles[t + 1]));
                }
            }
        }
        for (size_t i = 0; i < list.size(); ++i) {
            image.word(ListAddress + uint32_t(8 * i), list[i].w0);
            image.word(ListAddress + uint32_t(8 * i) + 4, list[i].w1);
        }
    }

    static uint32_t tri2Word(const uint8_t (&t)[3]) { return uint32_t(t[0] * 2) << 16 | uint32_t(t[1] * 2) << 8 | t[2] * 2; }

    void add(uint32_t w0, uint32_t w1) {
        DisplayList r;
        r.w0 = w0;
        r.w1 = w1;
        list.push_back(r);
        ++commands;
    }

    void walk() {
        auto* start = reinterpret_cast<DisplayList*>(image.bytes.get() + ListAddress);
        interpreter.processDisplayLists(ListAddress, start, start + list.size());
    }

    void beginWorkload() {
        queue.workloads[0].reset();
        state.resetDrawCall();
        ++state.workloadCounter;
        // The emptied workload has no pair: the list's colour image must open one again.
        state.rdp->colorImageChanged = true;
    }
};

void walkList(benchmark::State& run, bool qrn) {
    Walk walk(qrn);
    for (auto _ : run) {
        run.PauseTiming();
        walk.beginWorkload();
        run.ResumeTiming();
        walk.walk();
    }
    const DrawData& data = walk.state.currentWorkload().drawData;
    if (data.faceIndices.size() != size_t(3) * Batches * TrianglesPerBatch) {
        run.SkipWithError("the list did not draw every triangle");
        return;
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(walk.commands));
    run.counters["triangles/s"] =
        benchmark::Counter(double(Batches * TrianglesPerBatch), benchmark::Counter::kIsIterationInvariantRate);
}

void F3DQRNList(benchmark::State& run) { walkList(run, true); }
BENCHMARK(F3DQRNList);

void F3DEX2List(benchmark::State& run) { walkList(run, false); }
BENCHMARK(F3DEX2List);

} // namespace
