// The full sync on the real frame state, workloads and present queue, with the draw data uploaded
// on the recording driver: its edge cases as one table, the order of hand-over, early present and
// task completion, the uploads and their recording, TMEM as each draw saw it, the reinterpretation
// operations, and the CPU-framebuffer hold with pixels a MIPS program stored under qemu-mips. The
// texture manager and cache stand-ins log what the full sync asks of them.

#include "full_sync_rig.hpp"
#include "guest_image.hpp"
#include "recorder_double.hpp"

#include "re64/frame/draw_data_lists.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/texture_cache_sync.hpp"
#include "re64/frame/texture_uploads.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"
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

class TextureManagerDouble final : public TextureUploads {
public:
    explicit TextureManagerDouble(Events& events) : events(events) {}
    uint64_t uploadTexture(DisplayListSink& state, const LoadTile& tile, TextureLookup*, uint64_t submission,
                           uint32_t width, uint32_t height, uint32_t tlutMode) override {
        tmemSeen.push_back(state.rdp->tmem);
        return log("texture tmem " + std::to_string(tile.tmem) + " " + sizes(submission, width, height, tlutMode));
    }
    uint64_t uploadTMEM(DisplayListSink&, const LoadTile& tile, TextureLookup*, uint64_t submission, uint32_t start,
                        uint32_t size, uint32_t width, uint32_t height, uint32_t tlutMode) override {
        // The same TMEM range gives the same hash, as a content hash would here.
        events.push_back("tmem " + std::to_string(start) + "+" + std::to_string(size) + " tile " +
                         std::to_string(tile.tmem) + " " + sizes(submission, width, height, tlutMode));
        return tmemHash(start, size);
    }
    void uploadEmpty(DisplayListSink&, TextureLookup*, uint64_t submission, uint32_t width, uint32_t height,
                     uint64_t hash) override {
        events.push_back("empty " + std::to_string(hash) + " " + sizes(submission, width, height, 0));
    }
    void removeHashes(const std::vector<uint64_t>& hashes) override {
        events.push_back("remove " + std::to_string(hashes.size()));
    }

    std::vector<std::array<uint8_t, 4096>> tmemSeen;
    static uint64_t tmemHash(uint32_t start, uint32_t size) { return 0x100000 + uint64_t(start) * 0x10000 + size; }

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
        {"render-to-RAM byte 255 takes the configuration's on: it needs the GPU objects",
         [](Harness& h) { h.emulator.renderToRAM = true; }, "Rendering to RAM needs the RSP processor",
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
        {"a zero factor in the VI history keeps its previous logical rate",
         [](Harness& h) {
             h.state.viHistory.logicalRate = 20;
             h.state.viHistory.factors[0] = 2;
             h.state.viHistory.factors[2] = 2;
         },
         "", [](Harness& h) { EXPECT_EQ(h.workload().logicalRefreshRate, 20u); }},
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

// Present Early: a picture drawn into a framebuffer no recent VI showed is presented once, when the
// VI first switches to it; nothing else a VI update does changes.
TEST(FullSync, APictureNoRecentVIShowedIsPresentedOnceWhenTheVISwitchesToIt) {
    constexpr uint32_t A = 0x100000, B = 0x140000, C = 0x180000;
    auto show = [](Harness& h, uint32_t address) { h.state.updateScreen(pictureVI(address), false, nullptr, 0); };
    auto draw = [](Harness& h, uint32_t address, uint16_t width = 320) {
        h.addPair(address, width);
        ASSERT_EQ(h.run(), "");
    };
    struct Case {
        const char* name;
        std::function<void(Harness&)> steps;
        uint64_t presents;
        uint32_t presentedAddress; // of the last present
    };
    const Case cases[] = {
        {"drawn while the VI shows another: presented at the switch, once",
         [&](Harness& h) {
             show(h, A);
             draw(h, B);
             EXPECT_EQ(h.state.lastPresentId, 0u) << "no VI showed it yet";
             show(h, B);
             show(h, B); // unchanged registers
             show(h, A);
         },
         1, B},
        {"drawn into a framebuffer in the history: presented at the full sync, not at the switch",
         [&](Harness& h) {
             show(h, B);
             show(h, A);
             draw(h, B);
             EXPECT_EQ(h.state.lastPresentId, 1u);
             show(h, B);
         },
         1, B},
        {"the VI switching elsewhere first: the picture waits for its own framebuffer",
         [&](Harness& h) {
             show(h, A);
             draw(h, B);
             show(h, C);
             EXPECT_EQ(h.state.lastPresentId, 0u);
             show(h, B);
         },
         1, B},
        {"a newer draw into the waiting framebuffer takes its place",
         [&](Harness& h) {
             show(h, A);
             draw(h, B);
             draw(h, B);
             show(h, B);
         },
         1, B},
        {"the full sync presenting the waiting framebuffer after all forgets it",
         [&](Harness& h) {
             show(h, A);
             draw(h, B);
             h.state.viHistory.entries[0].vi = pictureVI(B);
             draw(h, B);
             EXPECT_EQ(h.state.lastPresentId, 1u);
             show(h, B);
         },
         1, B},
        {"two waiting framebuffers: each presented when the VI shows it",
         [&](Harness& h) {
             show(h, A);
             draw(h, C);
             draw(h, B);
             show(h, B);
             show(h, C);
         },
         2, C},
        {"the VI shows another width at that address: not the picture",
         [&](Harness& h) {
             show(h, A);
             draw(h, B, 640);
             show(h, B);
         },
         0, 0},
        {"a picture held for the CPU's completion is not presented at the switch",
         [&](Harness& h) {
             h.state.cpuFramebufferCompletionEnabled = true;
             h.state.taskFinal = true;
             show(h, A);
             draw(h, B);
             show(h, B);
         },
         0, 0},
        {"skip-buffering mode: the switch is presented as every change is",
         [&](Harness& h) {
             h.enhancements.presentationMode = PresentationMode::SkipBuffering;
             show(h, A);
             draw(h, B);
             show(h, B);
         },
         2, B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.presentEarly();
        c.steps(h);
        EXPECT_EQ(h.state.lastPresentId, c.presents);
        if (c.presents != 0) {
            const Present& last = h.presents.presents[c.presents - 1];
            EXPECT_EQ(last.presentId, c.presents);
            EXPECT_EQ(last.vi.fbAddress(), c.presentedAddress);
            EXPECT_EQ(last.workloadId, h.state.lastWorkloadId);
        }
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
        std::memset(static_cast<void*>(&m), 0x10 + i, sizeof(m)); // a byte pattern per matrix
        data.viewProjTransforms.push_back(m);
    }
    for (int i = 0; i < 2; ++i) {
        interop::float4x4 m{};
        std::memset(static_cast<void*>(&m), 0x40 + i, sizeof(m));
        data.worldTransforms.push_back(m);
    }
    data.faceIndices.insert(data.faceIndices.end(), {0, 1, 2});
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
    // The draw data's own lists went through the first uploader into their pairs in the same list.
    const rhi::RenderBuffer* faces = w.drawBuffers.pairs[DrawBufferPair::FaceIndices].gpuBuffer.get();
    ASSERT_NE(faces, nullptr);
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const rhi::RecordedCommand& command) {
        const auto* copy = std::get_if<rhi::RecordedCopyBufferRegion>(&command);
        return copy != nullptr && copy->dstBuffer.ref == faces && copy->size == data.faceIndices.size() * 4;
    }));
    EXPECT_EQ(h.events, (Events{"wait uploads", "evict 1", "hand over 0, presents 0", "slot after 1"}));
}

// A sampled tile of TMEM word `tmem`, 16 x 2 16-bit texels.
DrawCallTile sampledTile(uint16_t tmem) {
    DrawCallTile t;
    t.valid = true;
    t.tile.siz = 2;
    t.tile.tmem = tmem;
    t.width = 16;
    t.height = 2;
    return t;
}

TEST(FullSync, EachCallsTilesSeeTMEMAsItWasWhenTheCallWasMade) {
    Harness h;
    RDP& rdp = *h.state.rdp;
    Workload& w = h.state.currentWorkload();
    DrawData& data = w.drawData;
    const uint32_t sources[3] = {0x400000, 0x400100, 0x400200};
    for (uint32_t k = 0; k < 3; ++k) {
        image().fillPattern(sources[k], 64, 11 + k);
    }
    // A block load of 32 16-bit texels (64 bytes) into TMEM word `tmem`, recorded by the RDP.
    auto load = [&](uint32_t source, uint16_t tmem) {
        rdp.setTextureImage(0, 2, 32, source);
        rdp.setTile(7, 0, 2, 0, tmem, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadBlock(7, 0, 0, 31, 0);
    };
    // The TMEM the console holds after the same loads: RDRAM's bytes in console order.
    std::array<uint8_t, 4096> model{};
    auto modelLoad = [&](uint32_t source, uint16_t tmem) {
        for (uint32_t i = 0; i < 64; ++i) {
            model[tmem * 8u + i] = image().data()[(source + i) ^ 3];
        }
    };

    FramebufferPair& pair = h.addPair(0x100000);
    pair.projections[0].gameCallCount = 0;
    pair.gameCallCount = 0;
    auto addCall = [&](uint32_t loadsFirst, const std::vector<DrawCallTile>& tiles) {
        GameCall call;
        call.callDesc.triangleCount = 2;
        call.callDesc.loadOperations.first = loadsFirst;
        call.callDesc.loadOperations.count = uint32_t(data.loadOperations.size()) - loadsFirst;
        call.callDesc.tileIndex = uint32_t(data.callTiles.size());
        call.callDesc.tileCount = uint32_t(tiles.size());
        data.callTiles.insert(data.callTiles.end(), tiles.begin(), tiles.end());
        data.rdpTiles.resize(data.callTiles.size());
        pair.addGameCall(call);
    };
    const uint32_t first = uint32_t(data.loadOperations.size());
    load(sources[0], 0);
    std::vector<std::array<uint8_t, 4096>> expected;
    modelLoad(sources[0], 0);
    expected.push_back(model);
    addCall(first, {sampledTile(0)});
    DrawCallTile known = sampledTile(0);
    known.textureHash = 0x77;
    DrawCallTile outside = sampledTile(0);
    outside.valid = false;
    DrawCallTile large = sampledTile(0);
    large.exceedsTMEM = true;
    addCall(uint32_t(data.loadOperations.size()), {known, outside, large});
    const uint32_t third = uint32_t(data.loadOperations.size());
    load(sources[1], 0);
    load(sources[2], 16);
    modelLoad(sources[1], 0);
    modelLoad(sources[2], 16);
    expected.push_back(model);
    addCall(third, {sampledTile(16)});
    ASSERT_EQ(data.loadOperations.size() - first, 3u);

    ASSERT_EQ(h.run(), "");
    ASSERT_EQ(h.textures.tmemSeen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(h.textures.tmemSeen[i] == expected[i]);
    }
    EXPECT_EQ(h.events, (Events{"texture tmem 0 s0 16x2 t0", "empty 119 s0 16x2 t0", "tmem 0+4096 tile 0 s0 16x2 t0",
                                "texture tmem 16 s0 16x2 t0", "wait uploads", "evict 1", "hand over 0, presents 0",
                                "slot after 1"}));
    const std::vector<DrawCallTile>& tiles = h.workload().drawData.callTiles;
    const size_t base = tiles.size() - 5;
    EXPECT_EQ(tiles[base].textureHash, 0x1001u);
    EXPECT_EQ(tiles[base + 1].textureHash, 0x77u);
    EXPECT_EQ(tiles[base + 3].textureHash, TextureManagerDouble::tmemHash(0, 4096));
    EXPECT_EQ(tiles[base + 4].textureHash, 0x1002u);
    // The last replayed load is the record of the TMEM address it names.
    EXPECT_EQ(rdp.tmemLoadOperations[16].texture.address, sources[2]);
    EXPECT_EQ(rdp.tmemLoadOperations[0].texture.address, sources[1]);
}

// A call that samples no tile keeps the tile index a call of an earlier workload left (the draw state
// loads tiles only for calls that sample some): here it points past the next call's tile. That tile is
// still prepared in its own call's turn, from TMEM with its load replayed, not from TMEM as the walk
// left it.
TEST(FullSync, ACallSamplingNoTileLeavesTheNextCallsTileToItsOwnTurn) {
    Harness h;
    RDP& rdp = *h.state.rdp;
    Workload& w = h.state.currentWorkload();
    DrawData& data = w.drawData;
    const uint32_t sources[2] = {0x400000, 0x400100};
    for (uint32_t k = 0; k < 2; ++k) {
        image().fillPattern(sources[k], 64, 21 + k);
    }
    std::array<uint8_t, 4096> model{};
    std::vector<std::array<uint8_t, 4096>> expected;
    FramebufferPair& pair = h.addPair(0x100000);
    pair.projections[0].gameCallCount = 0;
    pair.gameCallCount = 0;
    auto addCall = [&](uint32_t loadsFirst, uint32_t tileIndex, uint32_t tileCount) {
        GameCall call;
        call.callDesc.triangleCount = 2;
        call.callDesc.loadOperations.first = loadsFirst;
        call.callDesc.loadOperations.count = uint32_t(data.loadOperations.size()) - loadsFirst;
        call.callDesc.tileIndex = tileIndex;
        call.callDesc.tileCount = tileCount;
        pair.addGameCall(call);
    };
    const uint32_t base = uint32_t(data.callTiles.size());
    addCall(uint32_t(data.loadOperations.size()), base + 1, 0); // a fill: no tile, a stale index
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t loadsFirst = uint32_t(data.loadOperations.size());
        rdp.setTextureImage(0, 2, 32, sources[k]);
        rdp.setTile(7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadBlock(7, 0, 0, 31, 0);
        for (uint32_t i = 0; i < 64; ++i) {
            model[i] = image().data()[(sources[k] + i) ^ 3];
        }
        expected.push_back(model);
        data.callTiles.push_back(sampledTile(0));
        data.rdpTiles.resize(data.callTiles.size());
        addCall(loadsFirst, base + k, 1);
    }

    ASSERT_EQ(h.run(), "");
    ASSERT_EQ(h.textures.tmemSeen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(h.textures.tmemSeen[i] == expected[i]) << "the tile saw TMEM of another call";
    }
}

// A framebuffer tile read as `siz`-bit texels of a 16-bit framebuffer, from source copy 7.
DrawCallTile framebufferTile(uint8_t siz, uint16_t uls = 0, uint32_t tlutMode = 0, uint8_t palette = 0) {
    DrawCallTile t;
    t.valid = true;
    t.fromFramebuffer = true;
    t.reinterpret = true;
    t.textureHash = 7;
    t.tile.fmt = 2;
    t.tile.siz = siz;
    t.tile.uls = uls;
    t.tile.palette = palette;
    t.tlutMode = tlutMode;
    t.framebufferSiz = 2;
    t.framebufferFmt = 0;
    t.width = 32;
    t.height = 8;
    return t;
}

TEST(FullSync, ReinterpretationsOnePerKeyWithPalettesAndTheULSCorrection) {
    struct Case {
        const char* name;
        DrawCallTile tile;
        int16_t scale;
        bool fixULS;
        std::vector<std::string> palette; // the palette upload asked for, if any
        uint64_t tlutHash;
        bool ulScaleS;
        uint32_t shift;
        uint32_t mask;
    };
    const uint32_t All = 0xFFFFFFFFu;
    const Case cases[] = {
        {"8-bit, no palette", framebufferTile(1), 1024, true, {}, 0, true, 0, All},
        {"8-bit with an RGBA palette: the whole upper half", framebufferTile(1, 0, 0x8000), 1024, true,
         {"tmem 2048+2048 tile 0 s0 256x1 t32768"}, TextureManagerDouble::tmemHash(2048, 2048), true, 0, All},
        {"8-bit with an IA palette", framebufferTile(1, 0, 0xC000), 1024, true,
         {"tmem 2048+2048 tile 0 s0 256x1 t49152"}, TextureManagerDouble::tmemHash(2048, 2048), true, 0, All},
        {"4-bit palette 3: its own 256 bytes", framebufferTile(0, 0, 0x8000, 3), 1024, true,
         {"tmem 2432+256 tile 0 s0 32x1 t32768"}, TextureManagerDouble::tmemHash(2432, 256), true, 0, All},
        {"q = 2, uls 5 texels: shifted, too far for the fix", framebufferTile(1, 20), 2048, true, {}, 0, true, 1, All - 1},
        {"q = 2, uls 1 texel: the fix", framebufferTile(1, 4), 2048, true, {}, 0, false, 1, All - 1},
        {"q = 2, uls 1 texel, fix off", framebufferTile(1, 4), 2048, false, {}, 0, true, 1, All - 1},
        {"q = 4, 4-bit, uls 3 texels: the fix", framebufferTile(0, 12), 4096, true, {}, 0, false, 3, All - 3},
        {"q = 4, 4-bit, uls 6 texels: past 2^(2-0)", framebufferTile(0, 24), 4096, true, {}, 0, true, 2, All - 3},
        {"q = 3 is no power of two", framebufferTile(1, 4), 3072, true, {}, 0, true, 0, All},
        {"q = 1", framebufferTile(1, 4), 1024, true, {}, 0, true, 0, All},
        {"a fraction in uls", framebufferTile(1, 5), 2048, true, {}, 0, true, 0, All},
        {"not narrower than the framebuffer", framebufferTile(2, 4), 2048, true, {}, 0, true, 0, All},
        {"not a multiple of 1.0", framebufferTile(1, 4), 2560, true, {}, 0, true, 0, All},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.enhancements.reinterpretFixULS = c.fixULS;
        Workload& w = h.state.currentWorkload();
        FramebufferPair& pair = h.addPair(0x100000);
        DrawCall& call = pair.projections[0].gameCalls[0].callDesc;
        call.rectScale[0] = c.scale;
        call.tileIndex = uint32_t(w.drawData.callTiles.size());
        call.tileCount = 2; // the same tile twice: one operation
        w.drawData.callTiles.push_back(c.tile);
        w.drawData.callTiles.push_back(c.tile);
        uint32_t loads = uint32_t(w.drawData.loadOperations.size());
        uint32_t tiles = call.tileIndex;
        h.state.reinterpretTileMap.clear();
        h.state.fullSyncFramebufferPairTiles(w, pair, loads, tiles);
        EXPECT_EQ(tiles, call.tileIndex + 2);
        Events palette = c.palette;
        if (!palette.empty()) {
            palette.push_back(palette[0]); // each tile asks for its palette's hash
        }
        EXPECT_EQ(h.events, palette);
        ASSERT_EQ(pair.startOperations.size(), 1u);
        const auto& r = pair.startOperations[0].reinterpretTile;
        EXPECT_EQ(pair.startOperations[0].type, FramebufferOperation::Type::ReinterpretTile);
        EXPECT_EQ(r.srcId, 7u);
        // From the framebuffer's 16-bit RGBA pixels to the tile's colour-indexed texels.
        EXPECT_EQ(r.srcSiz, 2u);
        EXPECT_EQ(r.srcFmt, 0u);
        EXPECT_EQ(r.dstSiz, c.tile.tile.siz);
        EXPECT_EQ(r.dstFmt, 2u);
        EXPECT_EQ(r.ulScaleS, c.ulScaleS);
        EXPECT_TRUE(r.ulScaleT);
        EXPECT_EQ(r.texelShift, (std::array<uint32_t, 2>{c.shift, 0}));
        EXPECT_EQ(r.texelMask, (std::array<uint32_t, 2>{c.mask, All}));
        EXPECT_EQ(r.tlutHash, c.tlutHash);
        // The tile keeps the other mode's bits in place; the key holds the two-bit field a saved
        // state accepts, and the shader is told the palette's entry format.
        const uint32_t field = c.tile.tlutMode >> 14;
        EXPECT_EQ(r.tlutFormat, field == 3 ? 1u : 0u);
        ASSERT_EQ(h.state.reinterpretTileMap.size(), 1u);
        EXPECT_EQ(h.state.reinterpretTileMap.begin()->first.tlutMode, field);
        EXPECT_EQ(r.palette, c.tile.tile.palette);
        const DrawCallTile& a = w.drawData.callTiles[call.tileIndex];
        const DrawCallTile& b = w.drawData.callTiles[call.tileIndex + 1];
        EXPECT_EQ(a.textureHash, r.dstId);
        EXPECT_EQ(b.textureHash, r.dstId);
        EXPECT_NE(r.dstId, 7u);
    }
}

TEST(FullSync, DistinctKeysGetAnOperationEach) {
    Harness h;
    Workload& w = h.state.currentWorkload();
    FramebufferPair& pair = h.addPair(0x100000);
    DrawCall& call = pair.projections[0].gameCalls[0].callDesc;
    call.tileIndex = uint32_t(w.drawData.callTiles.size());
    DrawCallTile otherSource = framebufferTile(1);
    otherSource.textureHash = 8;
    DrawCallTile notReinterpreted = framebufferTile(1);
    notReinterpreted.reinterpret = false;
    const std::vector<DrawCallTile> tiles = {framebufferTile(1), framebufferTile(0), otherSource, framebufferTile(1),
                                             notReinterpreted, framebufferTile(1, 0, 2)};
    call.tileCount = uint32_t(tiles.size());
    w.drawData.callTiles.insert(w.drawData.callTiles.end(), tiles.begin(), tiles.end());
    uint32_t loads = 0;
    uint32_t cursor = call.tileIndex;
    h.state.fullSyncFramebufferPairTiles(w, pair, loads, cursor);
    EXPECT_EQ(pair.startOperations.size(), 4u) << "the fourth tile repeats the first's key";
    const DrawCallTile* t = &w.drawData.callTiles[call.tileIndex];
    EXPECT_EQ(t[3].textureHash, t[0].textureHash);
    EXPECT_NE(t[1].textureHash, t[0].textureHash);
    EXPECT_NE(t[2].textureHash, t[0].textureHash);
    EXPECT_EQ(t[4].textureHash, 7u) << "a framebuffer tile that needs no reinterpretation keeps its copy";
    EXPECT_NE(t[5].textureHash, t[0].textureHash) << "a palette makes another key";
}

// The halfwords a MIPS program stored as a 16-bit framebuffer and the words it read back, under
// qemu-mips.
struct StoredPicture {
    std::vector<uint32_t> words;
    std::vector<uint32_t> halfwords;
};

StoredPicture storedPicture() {
    const dwg::test::ProgramResult run = dwg::test::run_program({DWG_QEMU_MIPS, DWG_CPU_PICTURE_PROGRAM});
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    StoredPicture picture;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const uint32_t value = uint32_t(std::stoul(line.substr(equals + 1), nullptr, 16));
        if (line.rfind("word=", 0) == 0) {
            picture.words.push_back(value);
        } else if (line.rfind("half=", 0) == 0) {
            picture.halfwords.push_back(value);
        }
    }
    return picture;
}

TEST(FullSync, AHeldPictureStoresItsVIAndHandsTheCallbackTheCPUsPixels) {
    constexpr uint32_t Address = 0x180000;
    constexpr uint32_t Width = 320, Height = 2; // what the program stores
    const StoredPicture picture = storedPicture();
    ASSERT_EQ(picture.words.size(), Width * Height / 2);
    ASSERT_EQ(picture.halfwords.size(), Width * Height);
    // Loaded as the host holds RDRAM: each big-endian word as one native word.
    std::memcpy(image().data() + Address, picture.words.data(), picture.words.size() * 4);

    Harness h;
    h.presentEarly();
    h.state.cpuFramebufferCompletionEnabled = true;
    h.state.taskFinal = true;
    h.setCallback();
    const VI vi = pictureVI(Address);
    h.state.viHistory.entries[2].vi = vi;
    h.addPair(Address);
    Framebuffer& fb = h.state.framebufferManager.get(Address, 2, Width, Height);
    fb.nativeTarget.quantizationState = true;
    fb.nativeTarget.quantizationWidth = Width;
    fb.nativeTarget.colorQuantizations = {{0, 0}, {4, 0}}; // row 1 was not converted on the GPU
    ASSERT_EQ(h.run(), "");

    EXPECT_TRUE(h.state.cpuFramebufferPending);
    EXPECT_TRUE(h.state.cpuFramebufferVI == vi);
    EXPECT_EQ(h.state.cpuFramebufferWorkloadId, 1u);
    EXPECT_EQ(h.state.lastPresentId, 0u) << "held, not presented";
    EXPECT_EQ(h.workload().cpuFramebufferFrame, true);
    EXPECT_EQ(h.completion.calls, 1);
    EXPECT_EQ(h.completion.legacy, picture.halfwords) << "filled before the callback ran";
    EXPECT_EQ(h.events.back(), "callback");

    // A native target that still covers every row needs no legacy pixels.
    Harness covered;
    covered.presentEarly();
    covered.state.cpuFramebufferCompletionEnabled = true;
    covered.state.taskFinal = true;
    covered.setCallback();
    covered.state.viHistory.entries[2].vi = vi;
    covered.addPair(Address);
    Framebuffer& whole = covered.state.framebufferManager.get(Address, 2, Width, Height);
    whole.nativeTarget.quantizationState = true;
    whole.nativeTarget.quantizationWidth = Width;
    whole.nativeTarget.colorQuantizations = {{0, 0}, {3, 0}};
    ASSERT_EQ(covered.run(), "");
    EXPECT_EQ(covered.completion.calls, 1);
    EXPECT_TRUE(covered.completion.legacy.empty());
}

} // namespace full_sync_test
