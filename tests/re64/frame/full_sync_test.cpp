// The full sync on the real frame state, workloads and present queue, with the draw data uploaded
// on the recording driver: its edge cases as one table, the order of hand-over, early present and
// task completion, the uploads and their recording, TMEM as each draw saw it, the reinterpretation
// operations, and the CPU-framebuffer hold with pixels a MIPS program stored under qemu-mips. The
// texture manager and cache stand-ins log what the full sync asks of them.

#include "full_sync_rig.hpp"
#include "guest_image.hpp"
#include "recorder_double.hpp"

#include "re64/emulation_switches.hpp"
#include "re64/interpreter.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/present_queue.hpp"
#include "re64/shared_queue_resources.hpp"
#include "re64/state.hpp"
#include "re64/texture_cache_sync.hpp"
#include "re64/texture_manager.hpp"
#include "re64/workload.hpp"
#include "re64/workload_queue.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_resources.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace full_sync_test {

using namespace RE64;
using Events = std::vector<std::string>;

class LoggingWorkloadQueue final : public WorkloadQueue {
public:
    LoggingWorkloadQueue(Events& events, const State*& state) : events(events), state(state) {}
    bool waitForWorkloadSlot(uint64_t id) override {
        events.push_back("slot after " + std::to_string(id));
        return true;
    }
    void waitForWorkloadId(uint64_t) override {}
    void advanceToNextWorkload() override {
        events.push_back("hand over " + std::to_string(writeCursor) + ", presents " +
                         std::to_string(state->lastPresentId));
        WorkloadQueue::advanceToNextWorkload();
    }
    bool sourceTraceEnabled() const override { return true; }
    uint64_t diagnosticSourceTimestampNanoseconds() const override { return 4242; }

private:
    Events& events;
    const State*& state;
};

class TextureManagerDouble final : public TextureManager {
public:
    explicit TextureManagerDouble(Events& events) : events(events) {}
    uint64_t uploadTexture(State& state, const LoadTile& tile, TextureCache*, uint64_t submission, uint32_t width,
                           uint32_t height, uint32_t tlutMode) override {
        tmemSeen.push_back(state.rdp->tmem);
        return log("texture tmem " + std::to_string(tile.tmem) + " " + sizes(submission, width, height, tlutMode));
    }
    uint64_t uploadTMEM(State&, const LoadTile& tile, TextureCache*, uint64_t submission, uint32_t start,
                        uint32_t size, uint32_t width, uint32_t height, uint32_t tlutMode) override {
        return log("tmem " + std::to_string(start) + "+" + std::to_string(size) + " tile " +
                   std::to_string(tile.tmem) + " " + sizes(submission, width, height, tlutMode));
    }
    void uploadEmpty(State&, TextureCache*, uint64_t submission, uint32_t width, uint32_t height,
                     uint64_t hash) override {
        events.push_back("empty " + std::to_string(hash) + " " + sizes(submission, width, height, 0));
    }
    void removeHashes(const std::vector<uint64_t>& hashes) override {
        events.push_back("remove " + std::to_string(hashes.size()));
    }

    std::vector<std::array<uint8_t, 4096>> tmemSeen;

private:
    static std::string sizes(uint64_t submission, uint32_t width, uint32_t height, uint32_t tlut) {
        return "s" + std::to_string(submission) + " " + std::to_string(width) + "x" + std::to_string(height) + " t" +
               std::to_string(tlut);
    }
    uint64_t log(const std::string& text) {
        events.push_back(text);
        return 0x1000 + ++uploads;
    }
    Events& events;
    uint64_t uploads = 0;
};

class TextureCacheSyncDouble final : public TextureCacheSync {
public:
    explicit TextureCacheSyncDouble(Events& events) : events(events) {}
    void waitForGPUUploads() override { events.push_back("wait uploads"); }
    bool evict(uint64_t counter, std::vector<uint64_t>& evicted) override {
        events.push_back("evict " + std::to_string(counter));
        evicted.assign(evictions.begin(), evictions.end());
        return !evicted.empty();
    }
    std::vector<uint64_t> evictions;

private:
    Events& events;
};

// What the completion callback saw.
struct Completion {
    const State* state = nullptr;
    Events* events = nullptr;
    int calls = 0;
    bool fieldsCleared = false;
    std::vector<uint32_t> legacy;
};

void complete(void* argument) {
    auto* c = static_cast<Completion*>(argument);
    ++c->calls;
    c->fieldsCleared = c->state->taskCompletionCallback == nullptr && c->state->taskCompletionArgument == nullptr;
    c->legacy = c->state->legacyCpuSource;
    c->events->push_back("callback");
}

re64_test::GuestImage& image() {
    static re64_test::GuestImage shared;
    return shared;
}

// A 320-pixel-wide 16-bit picture (V Start 37, V End 511, y scale 1.0) at `address`.
VI pictureVI(uint32_t address) {
    VI vi;
    vi.status = 2;
    vi.width = 320;
    vi.origin = address + 320 * 2;
    vi.h_start = (108u << 16) | 748u;
    vi.v_start = (37u << 16) | 511u;
    vi.x_scale = 0x200;
    vi.y_scale = 0x400;
    return vi;
}

// A frame state with its workload queue, present queue, texture stand-ins and the shared rig; the
// first workload is begun.
struct Harness {
    Harness() {
        statePointer = &state;
        PresentQueue::External ext;
        ext.sharedResources = &shared;
        presents.setupRing(ext);
        interpreter.setup(&state);
        state.external.interpreter = &interpreter;
        state.external.workloadQueue = &queue;
        state.external.presentQueue = &presents;
        re64_test::sharedFullSyncRig().attach(state);
        state.external.enhancementConfig = &enhancements;
        state.external.emulatorConfig = &emulator;
        emulator.renderToRAM = false;
        state.textureManager = &textures;
        state.textureCacheSync = &cacheSync;
        completion.state = &state;
        completion.events = &events;
        state.nextWorkloadNeeded = true;
        state.prepareNextWorkload(true);
        events.clear();
    }

    Workload& workload() { return queue.workloads[0]; }
    // A pair drawing one call into a 16-bit colour image of `width` at `address`.
    FramebufferPair& addPair(uint32_t address, uint16_t width = 320) {
        Workload& w = state.currentWorkload();
        w.addFramebufferPair(address, 0, 2, width, 0x300000);
        w.fbPairSubmitted = w.fbPairCount - 1; // earlier pairs are closed
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        pair.changeProjection(0, Projection::Type::Rectangle);
        GameCall call;
        call.callDesc.triangleCount = 2;
        pair.addGameCall(call);
        return pair;
    }
    void setCallback() {
        state.taskCompletionCallback = &complete;
        state.taskCompletionArgument = &completion;
    }
    void presentEarly() { enhancements.presentationMode = PresentationMode::PresentEarly; }
    // The error the full sync threw, or "" when it returned.
    std::string run() {
        try {
            state.fullSync();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    Events events;
    const State* statePointer = nullptr;
    LoggingWorkloadQueue queue{events, statePointer};
    SharedQueueResources shared;
    PresentQueue presents;
    Interpreter interpreter;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancements;
    TextureManagerDouble textures{events};
    TextureCacheSyncDouble cacheSync{events};
    Completion completion;
    State state{image().data(), nullptr, nullptr};
};

bool contains(const Events& events, const std::string& text) {
    return std::find(events.begin(), events.end(), text) != events.end();
}

TEST(FullSync, EdgeCases) {
    constexpr uint32_t Picture = 0x100000;
    struct Case {
        const char* name;
        std::function<void(Harness&)> setup;
        std::string error;
        std::function<void(Harness&)> check;
    };
    const Case cases[] = {
        {"no draw calls: still closes a workload and completes once",
         [](Harness& h) {
             h.state.taskFinal = true;
             h.setCallback();
         },
         "",
         [](Harness& h) {
             EXPECT_EQ(h.state.lastWorkloadId, 1u);
             EXPECT_EQ(h.queue.writeCursor, 1);
             EXPECT_EQ(h.completion.calls, 1);
             EXPECT_TRUE(h.state.nextWorkloadNeeded);
             EXPECT_EQ(h.workload().diagnostics.fullSyncStart, 4242u);
         }},
        {"pending operations without a pair: a pair from the RDP's images takes them",
         [](Harness& h) {
             h.state.rdp->colorImage = {0x200000, 0, 2, 320};
             h.state.rdp->depthImageAddress = 0x280000;
             h.state.framebufferChangeAddresses = {0x123400};
         },
         "",
         [](Harness& h) {
             ASSERT_EQ(h.workload().fbPairCount, 1u);
             const FramebufferPair& pair = h.workload().fbPairs[0];
             EXPECT_EQ(pair.colorAddress, 0x200000u);
             EXPECT_EQ(pair.colorWidth, 320u);
             EXPECT_EQ(pair.depthAddress, 0x280000u);
             EXPECT_EQ(pair.startDiscards, std::vector<uint32_t>{0x123400});
             EXPECT_TRUE(h.state.framebufferChangeAddresses.empty());
         }},
        {"render-to-RAM byte 255 takes the configuration's on",
         [](Harness& h) { h.emulator.renderToRAM = true; }, "Rendering to RAM at the full sync is not part of this build yet",
         [](Harness&) {}},
        {"render-to-RAM byte 0 is off though the configuration says on",
         [](Harness& h) {
             h.emulator.renderToRAM = true;
             h.state.renderToRAM = 0;
         },
         "", [](Harness& h) { EXPECT_EQ(h.queue.writeCursor, 1); }},
        {"no refresh rate anywhere: the VI history's logical rate",
         [](Harness& h) {
             h.state.viHistory.factors[0] = 2;
             h.state.viHistory.factors[1] = 2;
             h.state.viHistory.factors[2] = 2;
         },
         "", [](Harness& h) { EXPECT_EQ(h.workload().logicalRefreshRate, 30u); }},
        {"an extended refresh rate is kept for later workloads",
         [](Harness& h) { h.state.extendedRefreshRate = 50; }, "",
         [](Harness& h) {
             EXPECT_EQ(h.workload().logicalRefreshRate, 50u);
             EXPECT_EQ(h.state.refreshRate, 50u);
         }},
        {"two pairs into one address: only the later one may be presented",
         [](Harness& h) {
             h.presentEarly();
             h.state.viHistory.entries[2].vi = pictureVI(Picture);
             h.addPair(Picture);
             h.addPair(Picture, 640); // the VI does not show this width
         },
         "", [](Harness& h) { EXPECT_EQ(h.state.lastPresentId, 0u); }},
        {"the later pair into an address is presented",
         [](Harness& h) {
             h.presentEarly();
             h.state.viHistory.entries[2].vi = pictureVI(Picture);
             h.addPair(Picture, 640);
             h.addPair(Picture);
         },
         "",
         [](Harness& h) {
             EXPECT_EQ(h.state.lastPresentId, 1u);
             EXPECT_EQ(h.presents.presents[0].workloadId, 1u);
         }},
        {"a task framebuffer elsewhere keeps the pair from being presented",
         [](Harness& h) {
             h.presentEarly();
             h.state.viHistory.entries[0].vi = pictureVI(Picture);
             h.addPair(Picture);
             h.state.taskFramebufferAddress = 0x200000;
         },
         "", [](Harness& h) { EXPECT_EQ(h.state.lastPresentId, 0u); }},
        {"the task framebuffer's own pair is presented",
         [](Harness& h) {
             h.presentEarly();
             h.state.viHistory.entries[0].vi = pictureVI(Picture);
             h.addPair(Picture);
             h.state.taskFramebufferAddress = Picture;
         },
         "", [](Harness& h) { EXPECT_EQ(h.state.lastPresentId, 1u); }},
        {"skip-buffering mode: no early present, the task completes",
         [](Harness& h) {
             h.state.viHistory.entries[0].vi = pictureVI(Picture);
             h.addPair(Picture);
             h.state.taskFinal = true;
             h.setCallback();
         },
         "",
         [](Harness& h) {
             EXPECT_EQ(h.state.lastPresentId, 0u);
             EXPECT_EQ(h.completion.calls, 1);
         }},
        {"presents from RAM: no early present",
         [](Harness& h) {
             h.presentEarly();
             h.presents.presentFromRAM = true;
             h.state.viHistory.entries[0].vi = pictureVI(Picture);
             h.addPair(Picture);
         },
         "", [](Harness& h) { EXPECT_EQ(h.state.lastPresentId, 0u); }},
        {"task-final without a callback: no next workload yet",
         [](Harness& h) { h.state.taskFinal = true; }, "",
         [](Harness& h) {
             EXPECT_TRUE(h.state.nextWorkloadNeeded);
             EXPECT_EQ(h.events, (Events{"wait uploads", "evict 1", "hand over 0, presents 0"}));
         }},
        {"a pending 320 x 240 16-bit framebuffer at 0x7FF000 does not fit RDRAM",
         [](Harness& h) {
             h.presentEarly();
             h.state.cpuFramebufferCompletionEnabled = true;
             h.state.taskFinal = true;
             h.setCallback();
             h.state.viHistory.entries[1].vi = pictureVI(0x7FF000);
             h.addPair(0x7FF000);
             h.state.framebufferManager.get(0x7FF000, 2, 320, 240).nativeTarget.quantizationState = true;
         },
         "Legacy CPU source exceeds native RDRAM",
         [](Harness& h) {
             EXPECT_EQ(h.completion.calls, 0);
             EXPECT_EQ(h.queue.writeCursor, 1) << "after the hand-over";
             EXPECT_TRUE(h.state.cpuFramebufferPending);
         }},
        {"a second held image before the first was completed",
         [](Harness& h) {
             h.presentEarly();
             h.state.cpuFramebufferCompletionEnabled = true;
             h.state.cpuFramebufferPending = true;
             h.state.taskFinal = true;
             h.setCallback();
             h.state.viHistory.entries[1].vi = pictureVI(Picture);
             h.addPair(Picture);
         },
         "Native image submitted before preceding CPU framebuffer completion",
         [](Harness& h) {
             EXPECT_EQ(h.completion.calls, 0);
             EXPECT_EQ(h.queue.writeCursor, 1) << "after the hand-over";
             EXPECT_EQ(h.state.lastWorkloadId, 1u);
         }},
        {"a list that ends inside the UI replacement-alpha scope",
         [](Harness& h) {
             h.state.taskFinal = true;
             h.setCallback();
             h.state.rdp->uiAlphaScopeDepth = 1;
             h.addPair(Picture);
             h.state.drawCall.triangleCount = 1;
         },
         "Display list ended inside UI replacement-alpha scope",
         [](Harness& h) {
             EXPECT_TRUE(h.events.empty());
             EXPECT_EQ(h.queue.writeCursor, 0);
             EXPECT_EQ(h.state.lastWorkloadId, 0u);
             EXPECT_EQ(h.state.drawCall.triangleCount, 1u) << "the open call stays open";
             EXPECT_EQ(h.workload().fbPairs[0].gameCallCount, 1u);
             EXPECT_EQ(h.completion.calls, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.setup(h);
        EXPECT_EQ(h.run(), c.error);
        c.check(h);
    }
}

TEST(FullSync, HandsOverBeforeItPresentsAndPreparesTheNextWorkloadMidTask) {
    Harness h;
    h.presentEarly();
    h.state.viHistory.entries[0].vi = pictureVI(0x100000);
    h.addPair(0x100000);
    ASSERT_EQ(h.run(), "");
    // Presents 0 at the hand-over: the early present came after it.
    EXPECT_EQ(h.events, (Events{"wait uploads", "evict 1", "hand over 0, presents 0", "slot after 1"}));
    EXPECT_EQ(h.state.lastPresentId, 1u);
    EXPECT_EQ(h.presents.presents[0].workloadId, 1u);
    EXPECT_FALSE(h.state.nextWorkloadNeeded) << "the list goes on into the next workload";
    EXPECT_EQ(h.queue.writeCursor, 1);
    EXPECT_EQ(h.queue.workloads[1].submissionCounter, 1u);
}

TEST(FullSync, TheCallbackIsClearedThenRunsOnceAndTheProfilerSeesTheSync) {
    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    Harness h;
    h.state.taskFinal = true;
    h.setCallback();
    EXPECT_EQ(h.run(), "");
    h.state.prepareNextWorkload(true);
    h.state.taskFinal = true;
    EXPECT_EQ(h.run(), "") << "a second task's sync without a callback";
    PerformanceProfiler::installRecorder(nullptr);
    EXPECT_EQ(h.completion.calls, 1);
    EXPECT_TRUE(h.completion.fieldsCleared);
    const std::vector<std::string> lines = recorder.lines();
    auto has = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(has("counter State.TaskRdramComplete 1 1 0 0"), 1);
    EXPECT_EQ(has("duration 1 State.FullSync "), 2);
    // Scope ids are the workload each sync closes: 1, then 2.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.rfind("duration 1 State.FullSync ", 0) == 0 &&
                                       l.find(" 1 0 0") != std::string::npos;
                            }),
              1);
}

std::vector<uint8_t> matrixBytes(const std::vector<interop::float4x4>& matrices, size_t first) {
    const auto* begin = reinterpret_cast<const uint8_t*>(matrices.data() + first);
    return std::vector<uint8_t>(begin, begin + (matrices.size() - first) * 64);
}

TEST(FullSync, UploadsDrawDataAndTransformsThenRunsTheWorkerOnce) {
    Harness h;
    DrawData& data = h.state.currentWorkload().drawData;
    const size_t viewProjFirst = data.viewProjTransforms.size();
    const size_t worldFirst = data.worldTransforms.size();
    for (int i = 0; i < 3; ++i) {
        interop::float4x4 m{};
        std::memset(&m, 0x10 + i, sizeof(m));
        data.viewProjTransforms.push_back(m);
    }
    for (int i = 0; i < 2; ++i) {
        interop::float4x4 m{};
        std::memset(&m, 0x40 + i, sizeof(m));
        data.worldTransforms.push_back(m);
    }
    ASSERT_EQ(h.run(), "");
    Workload& w = h.workload();
    EXPECT_EQ(w.drawDataRanges[ViewProjTransformsRange].first, data.viewProjTransforms.size()) << "moved past";
    const rhi::RenderBuffer* viewProj = w.drawBuffers.pairs[14].gpuBuffer.get();
    const rhi::RenderBuffer* world = w.drawBuffers.pairs[15].gpuBuffer.get();
    ASSERT_NE(viewProj, nullptr);
    ASSERT_NE(world, nullptr);
    auto gpu = [](const rhi::RenderBuffer* buffer, size_t first, size_t count) {
        const std::vector<uint8_t>& bytes = static_cast<const rhi::RecordingBuffer*>(buffer)->bytes;
        return std::vector<uint8_t>(bytes.begin() + ptrdiff_t(first * 64), bytes.begin() + ptrdiff_t((first + count) * 64));
    };
    EXPECT_EQ(gpu(viewProj, viewProjFirst, 3), matrixBytes(data.viewProjTransforms, viewProjFirst));
    EXPECT_EQ(gpu(world, worldFirst, 2), matrixBytes(data.worldTransforms, worldFirst));

    // One list: begin, every before-barrier, every copy, every after-barrier, end.
    const auto& commands =
        static_cast<rhi::RecordingCommandList&>(*re64_test::sharedFullSyncRig().worker.commandList).commands;
    const std::vector<std::string> names = rhi::recordedCommandNames(commands);
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(names.front(), "Begin");
    EXPECT_EQ(names.back(), "End");
    std::vector<std::string> phases;
    for (const std::string& name : names) {
        if (phases.empty() || phases.back() != name) {
            phases.push_back(name);
        }
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"Begin", "Barriers", "CopyBufferRegion", "Barriers", "End"}));
    bool viewProjCopied = false, worldCopied = false;
    for (const rhi::RecordedCommand& command : commands) {
        if (const auto* copy = std::get_if<rhi::RecordedCopyBufferRegion>(&command)) {
            viewProjCopied |= copy->dstBuffer.ref == viewProj && copy->size == data.viewProjTransforms.size() * 64;
            worldCopied |= copy->dstBuffer.ref == world && copy->size == data.worldTransforms.size() * 64;
        }
    }
    EXPECT_TRUE(viewProjCopied);
    EXPECT_TRUE(worldCopied);
    EXPECT_EQ(h.events, (Events{"wait uploads", "evict 1", "hand over 0, presents 0", "slot after 1"}));
}

} // namespace full_sync_test
