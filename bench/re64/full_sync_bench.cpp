// The full sync over 1,000 and 10,000 closed draw calls of one tile each (shader descriptions and
// parameters, the draw-data uploads and their recorded copies on the recording test driver, the
// tile preparation, the hand-over and the task's completion), next to copying the same draw data
// with memcpy in the same run. Then operator-new calls per warm full sync. Last, the full sync of
// 1,000 calls with developer mode on and no overlay open (the state editor returns at once) next to
// the same with developer mode off.
//
//   bench_re64_full_sync [rounds]

#include "new_counter.hpp"
#include "re64/frame/buffer_uploader.hpp"
#include "re64/frame/draw_data_lists.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/texture_uploads.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"
#include "recording/recording_device.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace RE64;

class FreeQueue final : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

// Hands out hashes and does nothing else: the cost measured is the full sync's own.
class CountingTextures final : public TextureUploads {
public:
    uint64_t uploadTexture(DisplayListSink&, const LoadTile&, TextureLookup*, uint64_t, uint32_t, uint32_t,
                           uint32_t) override {
        return ++count;
    }
    uint64_t uploadTMEM(DisplayListSink&, const LoadTile&, TextureLookup*, uint64_t, uint32_t, uint32_t, uint32_t,
                        uint32_t, uint32_t) override {
        return ++count;
    }
    void uploadEmpty(DisplayListSink&, TextureLookup*, uint64_t, uint32_t, uint32_t, uint64_t) override { ++count; }
    void removeHashes(const std::vector<uint64_t>&) override {}
    uint64_t count = 0;
};

void noCompletion(void*) {}

struct Bench {
    Bench() {
        PresentQueue::External ext;
        ext.sharedResources = &shared;
        presents.setupRing(ext);
        interpreter.setup(&state);
        emulator.renderToRAM = false;
        state.external.interpreter = &interpreter;
        state.external.workloadQueue = &queue;
        state.external.presentQueue = &presents;
        state.external.device = &device;
        state.external.framebufferGraphicsWorker = &worker;
        state.external.drawDataUploader = &drawData;
        state.external.drawDataUploaderSecondary = &transforms;
        state.external.emulatorConfig = &emulator;
        state.external.enhancementConfig = &enhancements;
        state.external.userConfig = &user;
        state.textureManager = &textures;
        state.nextWorkloadNeeded = true;
    }

    // The workload at the write cursor with `calls` closed calls of one 16-bit tile each, in one
    // pair and projection, with a transform per call and a triangle's vertices each.
    void fill(uint32_t calls) {
        state.prepareNextWorkload(true);
        Workload& w = state.currentWorkload();
        DrawData& data = w.drawData;
        w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        FramebufferPair& pair = w.fbPairs[0];
        pair.changeProjection(0, Projection::Type::Perspective);
        data.viewProjTransforms.resize(data.viewProjTransforms.size() + 1);
        for (uint32_t c = 0; c < calls; ++c) {
            GameCall call;
            call.callDesc.triangleCount = 1;
            call.callDesc.tileIndex = uint32_t(data.callTiles.size());
            call.callDesc.tileCount = 1;
            DrawCallTile tile;
            tile.valid = true;
            tile.tile.siz = 2;
            tile.width = 32;
            tile.height = 32;
            data.callTiles.push_back(tile);
            data.rdpTiles.emplace_back();
            data.worldTransforms.emplace_back();
            for (int v = 0; v < 3; ++v) {
                data.positions.insert(data.positions.end(), {float(c), float(v), 1.0f, 1.0f});
                data.texcoords.insert(data.texcoords.end(), {0.0f, 1.0f});
                data.colors.insert(data.colors.end(), {255, 255, 255, 255});
                data.worldIndices.push_back(uint16_t(c));
                data.faceIndices.push_back(uint32_t(data.worldIndices.size() - 1));
            }
            pair.addGameCall(call);
        }
        state.taskFinal = true;
        state.taskCompletionCallback = &noCompletion;
    }

    // Bytes the full sync uploads: every uploaded list, the transforms and the game calls.
    uint64_t drawDataBytes() {
        const DrawData& data = state.currentWorkload().drawData;
        uint64_t bytes = 0;
        for (const DrawDataUpload& upload : DrawDataUploads) {
            bytes += DrawDataRangeLists[upload.range].view(data).count * upload.elementBytes;
        }
        bytes += (data.viewProjTransforms.size() + data.worldTransforms.size()) * 64;
        return bytes;
    }

    SharedQueueResources shared;
    PresentQueue presents;
    FreeQueue queue;
    Interpreter interpreter;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancements;
    UserConfiguration user;
    rhi::RecordingDevice device;
    RenderWorker worker{&device, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT};
    BufferUploader drawData{&device};
    BufferUploader transforms{&device};
    CountingTextures textures;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(RDRAM::DefaultSize);
    State state{rdram.data(), nullptr, nullptr};
};

double median(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void run(uint32_t calls, int rounds) {
    Bench bench;
    // Every workload slot twice, so that each has grown its lists and GPU buffers.
    for (int i = 0; i < 2 * WorkloadQueue::WorkloadCount; ++i) {
        bench.fill(calls);
        bench.state.fullSync();
    }
    std::vector<double> syncMs, copyMs;
    std::vector<uint8_t> copy;
    uint64_t allocations = 0;
    for (int r = 0; r < rounds; ++r) {
        bench.fill(calls);
        // The same bytes copied once, as the reference.
        const uint64_t bytes = bench.drawDataBytes();
        copy.resize(bytes);
        const DrawData& data = bench.state.currentWorkload().drawData;
        auto start = std::chrono::steady_clock::now();
        uint64_t offset = 0;
        for (const DrawDataUpload& upload : DrawDataUploads) {
            const DrawDataListView list = DrawDataRangeLists[upload.range].view(data);
            const uint64_t size = list.count * upload.elementBytes;
            if (size != 0) {
                std::memcpy(copy.data() + offset, list.data, size);
            }
            offset += size;
        }
        std::memcpy(copy.data() + offset, data.viewProjTransforms.data(), data.viewProjTransforms.size() * 64);
        offset += data.viewProjTransforms.size() * 64;
        std::memcpy(copy.data() + offset, data.worldTransforms.data(), data.worldTransforms.size() * 64);
        copyMs.push_back(msSince(start));

        const uint64_t before = dwg_bench::operatorNewCalls();
        start = std::chrono::steady_clock::now();
        bench.state.fullSync();
        syncMs.push_back(msSince(start));
        allocations += dwg_bench::operatorNewCalls() - before;
    }
    const double sync = median(syncMs);
    const double plain = median(copyMs);
    std::printf("full sync, %u draw calls: %.3f ms (median of %d)\n", calls, sync, rounds);
    std::printf("memcpy of the same draw data: %.3f ms\n", plain);
    std::printf("ratio full sync / copy: %.1f\n", sync / plain);
    std::printf("operator new per warm full sync: %.1f\n", double(allocations) / rounds);
}

// Rounds alternate between the two modes, so that both see the same machine.
void runDeveloperMode(uint32_t calls, int rounds) {
    Bench bench;
    for (int i = 0; i < 2 * WorkloadQueue::WorkloadCount; ++i) {
        bench.fill(calls);
        bench.state.fullSync();
    }
    std::vector<double> onMs, offMs;
    for (int r = 0; r < 2 * rounds; ++r) {
        const bool developer = r % 2 == 0;
        bench.user.developerMode = developer;
        bench.fill(calls);
        const auto start = std::chrono::steady_clock::now();
        bench.state.fullSync();
        (developer ? onMs : offMs).push_back(msSince(start));
    }
    const double on = median(onMs);
    const double off = median(offMs);
    std::printf("full sync, %u draw calls, developer mode on, no overlay: %.3f ms (median of %d)\n", calls, on, rounds);
    std::printf("the same with developer mode off: %.3f ms\n", off);
    std::printf("ratio developer mode on / off: %.2f\n", on / off);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 1;
    }
    run(1000, rounds);
    run(10000, rounds);
    runDeveloperMode(1000, rounds);
    return 0;
}
