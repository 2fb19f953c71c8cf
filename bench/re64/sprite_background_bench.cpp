// The scaled one-cycle background of a 320 x 240 16-bit image drawn unscaled through the S2DEX
// command, next to the same band loads and rectangles called on the RDP directly (recorded from one
// run of the command). The ratio of the two is the cost of the band arithmetic and record reads.
// The fast path is off on both sides, so neither hashes the image.

#include "bench_frame.hpp"

#include "re64/gbi/display_list.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/gbi/gbi_s2dex.hpp"
#include "re64/hle/load_operation.hpp"
#include "re64/hle/rdp.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t RecordAddress = 0x200000;
constexpr uint32_t ImageAddress = 0x300000;

void storeHalf(uint8_t* image, uint32_t address, uint16_t value) { std::memcpy(image + (address ^ 2), &value, 2); }
void storeWord(uint8_t* image, uint32_t address, uint32_t value) { std::memcpy(image + address, &value, 4); }

struct BackgroundFrame {
    re64_bench::BenchFrame frame;
    EnhancementConfiguration enhancements;
    DisplayList command;

    BackgroundFrame() {
        enhancements.framebufferFastPath = false;
        frame.state.external.enhancementConfig = &enhancements;
        uint8_t* image = frame.image.get();
        storeHalf(image, RecordAddress + 2, 320 * 4);
        storeHalf(image, RecordAddress + 6, 320 * 4);
        storeHalf(image, RecordAddress + 10, 240 * 4);
        storeHalf(image, RecordAddress + 14, 240 * 4);
        storeWord(image, RecordAddress + 16, ImageAddress);
        image[(RecordAddress + 23) ^ 3] = 2;
        storeHalf(image, RecordAddress + 28, 1024);
        storeHalf(image, RecordAddress + 30, 1024);
        command.w0 = 0x01000000;
        command.w1 = RecordAddress;
    }

    void begin() {
        frame.queue.workloads[0].reset();
        frame.state.resetDrawCall();
        RDP& rdp = *frame.state.rdp;
        rdp.reset();
        rdp.setColorImage(0, 2, 320, 0x100000);
        rdp.colorImageChanged = true;
        rdp.setScissor(0, 0, 0, 1280, 960);
    }
};

void BM_Bg1CycCommand(benchmark::State& run) {
    BackgroundFrame f;
    for (auto _ : run) {
        f.begin();
        DisplayList* cursor = &f.command;
        GBI_S2DEX::bg1Cyc(&f.frame.state, &cursor);
        benchmark::DoNotOptimize(f.frame.queue.workloads[0].drawData.loadOperations.data());
    }
}
BENCHMARK(BM_Bg1CycCommand);

void BM_SameLoadsAndRectanglesOnTheRDP(benchmark::State& run) {
    BackgroundFrame f;
    f.begin();
    DisplayList* cursor = &f.command;
    GBI_S2DEX::bg1Cyc(&f.frame.state, &cursor);
    f.frame.state.flush();
    const std::vector<LoadOperation> loads = f.frame.queue.workloads[0].drawData.loadOperations;
    std::vector<FixedRect> rects;
    const Workload& workload = f.frame.queue.workloads[0];
    for (uint32_t p = 0; p < workload.fbPairCount; ++p) {
        for (uint32_t j = 0; j < workload.fbPairs[p].projectionCount; ++j) {
            const Projection& projection = workload.fbPairs[p].projections[j];
            for (uint32_t c = 0; c < projection.gameCallCount; ++c) {
                rects.push_back(projection.gameCalls[c].callDesc.rect);
            }
        }
    }
    for (auto _ : run) {
        f.begin();
        RDP& rdp = *f.frame.state.rdp;
        rdp.setTile(0, 0, 2, 21, 0, 0, 1, 1, 15, 15, 0, 0);
        size_t r = 0;
        for (const LoadOperation& load : loads) {
            const LoadTile& t = load.tile;
            rdp.setTile(7, t.fmt, t.siz, t.line, t.tmem, 0, 0, 0, 0, 0, 0, 0);
            rdp.setTextureImage(load.texture.fmt, load.texture.siz, load.texture.width, load.texture.address);
            rdp.loadTile(7, load.uls, load.ult, load.lrs, load.lrt);
            if (r < rects.size()) {
                const FixedRect& rect = rects[r++];
                rdp.drawTexRect(rect.ulx, rect.uly, rect.lrx, rect.lry, 0, 0, 0, 1024, 1024, false);
            }
        }
        benchmark::DoNotOptimize(f.frame.queue.workloads[0].drawData.loadOperations.data());
    }
    run.counters["loads"] = double(loads.size());
    run.counters["rectangles"] = double(rects.size());
}
BENCHMARK(BM_SameLoadsAndRectanglesOnTheRDP);

} // namespace
