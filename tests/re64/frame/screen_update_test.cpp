// Screen updates and CPU framebuffer completion: what the frame state publishes into the present
// ring at a VI update, read back by the test standing in for the present thread; the RAM copy and
// its hash (checked against xxhsum); the effect packet's conversion table and legacy pixels; the
// debugger's paused repeat; and the completion of a held-back picture with its profiler counters.

#include "state_doubles.hpp"

#include "guest_image.hpp"
#include "picture_vi.hpp"
#include "recorder_double.hpp"
#include "test_support/run_program.hpp"

#include "re64/cpu_framebuffer_effects.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/state/state.hpp"
#include "re64/state/workload_queue.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Named, so that its helpers cannot meet a neighbour's in a unity batch.
namespace screen_update_test {

using namespace RE64;
using re64_test::ScriptedWorkloadQueue;
using re64_test::StateLog;
using Events = std::vector<std::string>;
using Words = std::vector<uint32_t>;

re64_test::GuestImage& image() {
    static re64_test::GuestImage shared;
    return shared;
}

constexpr uint32_t FramebufferAddress = 0x100000;

using re64_test::pictureVI;

// The same registers with no pixel type: not visible.
VI blankVI() {
    VI vi = pictureVI(FramebufferAddress);
    vi.status = 0;
    return vi;
}

// The recording test driver and the shader library's common shaders on it, made once.
struct RecordingGPU {
    RecordingGPU() : device(renderInterface.createDevice("")) {
        library.setupCommonShaders(renderInterface, *device);
        library.setupMultisamplingShaders(renderInterface, *device, {});
    }
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    ShaderLibrary library{false, false};
};

RecordingGPU& gpu() {
    static RecordingGPU shared;
    return shared;
}

// The frame state over the shared image with a present ring whose consumer side the test drives.
struct ScreenRig {
    ScreenRig() {
        state.external.workloadQueue = &queue;
        state.external.presentQueue = &presents;
        state.external.enhancementConfig = &enhancements;
        state.external.framebufferGraphicsWorker = worker.get();
        state.external.shaderLibrary = &gpu().library;
        state.renderTargetManager = std::make_unique<RenderTargetManager>();
        presents.setupRing({});
        image().fillPattern(FramebufferAddress, 320 * 240 * 4, 7);
    }
    ScreenRig(const ScreenRig&) = delete;
    ScreenRig& operator=(const ScreenRig&) = delete;

    // The present thread's side: takes the next published present, shows it and releases its slot.
    std::optional<Present> consume() {
        if (presents.readCursor == presents.writeCursor) {
            return std::nullopt;
        }
        Present* present = presents.threadTakePresent();
        Present copy;
        copy.vi = present->vi;
        copy.framebufferOperations = present->framebufferOperations;
        copy.ramFramebufferBytes = present->ramFramebufferBytes;
        copy.cpuEffectWords = present->cpuEffectWords;
        copy.cpuFramebufferWidth = present->cpuFramebufferWidth;
        copy.cpuFramebufferHeight = present->cpuFramebufferHeight;
        copy.paused = present->paused;
        copy.hostRedraw = present->hostRedraw;
        copy.presentId = present->presentId;
        copy.workloadId = present->workloadId;
        presents.notifyPresentId(*present);
        // A paused repeat's slot was released when it was first shown.
        if (!present->paused) {
            presents.threadAdvanceBarrier();
        }
        return copy;
    }

    // Makes the RAM bytes of `vi` the ones last shown, so that only a change of them publishes.
    void showRAMOf(const VI& vi) {
        state.updateScreen(vi, true, nullptr, 0);
        EXPECT_TRUE(consume().has_value());
    }

    // A 320 x 240 16-bit framebuffer at the picture's address that the CPU drew, uploaded up to
    // `ramHash`.
    Framebuffer& trackPicture(uint64_t ramHash, uint32_t width = 320) {
        Framebuffer& fb = state.framebufferManager.get(FramebufferAddress, 2, width, 240);
        fb.largestImageBytes = fb.addressEnd - fb.addressStart;
        fb.ramHash = ramHash;
        return fb;
    }
    uint64_t pictureHash() const {
        const Framebuffer* fb = state.framebufferManager.find(FramebufferAddress);
        return XXH3_64bits(image().data() + FramebufferAddress, fb->largestImageBytes);
    }

    std::unique_ptr<RenderWorker> worker =
        std::make_unique<RenderWorker>(gpu().device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    StateLog log;
    ScriptedWorkloadQueue queue{log};
    PresentQueue presents;
    EnhancementConfiguration enhancements;
    uint32_t miRegister = 0;
    State state{image().data(), &miRegister, nullptr};
};

// --- publish rules ---------------------------------------------------------------------------------

class ScreenUpdateTest : public ::testing::Test, public ScreenRig {};

struct PublishCase {
    const char* name;
    std::function<void(ScreenRig&)> before;
    VI vi;
    bool presentNow;
    bool published;
    bool viPushed;
    std::optional<uint32_t> factorPushed; // the newest factor, when one was pushed
    uint32_t viCountAfter;
    bool uploaded = false; // a CPU-drawn picture went to the GPU and into the present
};

TEST(ScreenUpdate, PublishRules) {
    const VI picture = pictureVI(FramebufferAddress);
    auto same = [](const VI& vi) {
        return [vi](ScreenRig& r) { r.state.lastScreenVI = vi; };
    };
    auto sameAndShown = [](const VI& vi, uint32_t count) {
        return [vi, count](ScreenRig& r) {
            r.showRAMOf(vi);
            r.state.lastScreenVI = vi;
            r.state.viCountSinceFactor = count;
        };
    };
    auto presentEarly = [](ScreenRig& r) { r.enhancements.presentationMode = PresentationMode::PresentEarly; };
    const PublishCase cases[] = {
        {"blank, registers unchanged", same(blankVI()), blankVI(), false, false, false, {}, 0},
        {"blank, registers changed", nullptr, blankVI(), false, true, false, {}, 0},
        {"blank, unchanged, present now", same(blankVI()), blankVI(), true, true, false, {}, 0},
        {"visible, registers changed", nullptr, picture, false, true, true, 1, 0},
        {"visible, unchanged, RAM unchanged", sameAndShown(picture, 2), picture, false, false, false, {}, 3},
        {"visible, unchanged, RAM changed",
         [&](ScreenRig& r) {
             sameAndShown(picture, 4)(r);
             image().storeWord(FramebufferAddress + 640, 0xDEADBEEF);
         },
         picture, false, true, false, 5, 0},
        {"visible, unchanged, RAM unchanged, present now", sameAndShown(picture, 2), picture, true, true, false, {}, 2},
        {"present early: changed registers only tracked", presentEarly, picture, false, false, true, 1, 0},
        {"present early: unchanged registers counted",
         [&](ScreenRig& r) {
             presentEarly(r);
             r.state.lastScreenVI = picture;
             r.state.viCountSinceFactor = 6;
         },
         picture, false, false, false, {}, 7},
        {"present early, presenting from RAM: published",
         [&](ScreenRig& r) {
             presentEarly(r);
             r.presents.presentFromRAM = true;
         },
         picture, false, true, true, 1, 0},
        {"present early does not hold back a present now", presentEarly, picture, true, true, false, {}, 0},
        {"a new CPU-drawn picture",
         [&](ScreenRig& r) {
             sameAndShown(picture, 3)(r);
             r.trackPicture(0);
         },
         picture, false, true, false, {}, 4, true},
        {"an unchanged CPU-drawn picture",
         [&](ScreenRig& r) {
             sameAndShown(picture, 3)(r);
             r.trackPicture(0);
             r.state.framebufferManager.find(FramebufferAddress)->ramHash = r.pictureHash();
         },
         picture, false, false, false, {}, 4},
        {"a CPU-drawn picture of another width is not the VI's",
         [&](ScreenRig& r) {
             sameAndShown(picture, 3)(r);
             r.trackPicture(0, 640);
         },
         picture, false, false, false, {}, 4},
        {"a new CPU-drawn picture presented now", [&](ScreenRig& r) { r.trackPicture(0); }, picture, true, true,
         false, {}, 0, true},
    };
    for (const PublishCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig r;
        r.state.lastWorkloadId = 9;
        if (c.before) {
            c.before(r);
        }
        const uint64_t presentId = r.state.lastPresentId;
        const VIHistory history = r.state.viHistory;
        const VI trackedBefore = r.state.lastScreenVI;

        r.state.updateScreen(c.vi, c.presentNow, nullptr, 0);

        const std::optional<Present> shown = r.consume();
        ASSERT_EQ(shown.has_value(), c.published);
        EXPECT_EQ(r.state.lastPresentId, presentId + (c.published ? 1 : 0));
        if (shown) {
            EXPECT_EQ(shown->presentId, presentId + 1);
            EXPECT_EQ(shown->workloadId, 9u);
            EXPECT_EQ(shown->vi, c.vi);
            EXPECT_FALSE(shown->paused);
            EXPECT_FALSE(shown->hostRedraw);
            EXPECT_TRUE(shown->cpuEffectWords.empty());
            EXPECT_EQ(shown->ramFramebufferBytes.size(), c.vi.visible() ? 320u * 240 * 2 : 0u);
            EXPECT_EQ(shown->framebufferOperations.size(), c.uploaded ? 1u : 0u);
            if (c.uploaded && !shown->framebufferOperations.empty()) {
                const FramebufferOperation& write = shown->framebufferOperations[0];
                EXPECT_EQ(write.type, FramebufferOperation::Type::WriteChanges);
                EXPECT_EQ(write.writeChanges.address, FramebufferAddress);
                EXPECT_NE(r.presents.presentChangePool.get(write.writeChanges.id), nullptr)
                    << "the change waits in the present queue's pool";
            }
            EXPECT_EQ(shown->cpuFramebufferWidth, c.uploaded ? 320u : 0u);
            EXPECT_EQ(shown->cpuFramebufferHeight, c.uploaded ? 240u : 0u);
        }
        if (const Framebuffer* fb = r.state.framebufferManager.find(FramebufferAddress)) {
            EXPECT_EQ(fb->nativeTarget.readBufferCount != 0, c.uploaded) << "uploaded only when its bytes changed";
            if (fb->width == 320) {
                EXPECT_EQ(fb->ramHash, r.pictureHash()) << "the uploaded bytes' hash is kept";
            }
        }
        EXPECT_EQ(r.state.viHistory.viCursor != history.viCursor, c.viPushed);
        if (c.viPushed) {
            EXPECT_EQ(r.state.viHistory.top().vi, c.vi);
            EXPECT_EQ(r.state.viHistory.top().framebufferWidth, 320u);
        }
        EXPECT_EQ(r.state.viHistory.factorCursor != history.factorCursor, c.factorPushed.has_value());
        if (c.factorPushed) {
            EXPECT_EQ(r.state.viHistory.factors[r.state.viHistory.factorCursor], *c.factorPushed);
        }
        EXPECT_EQ(r.state.viCountSinceFactor, c.viCountAfter);
        EXPECT_EQ(r.state.lastScreenVI, c.presentNow ? trackedBefore : c.vi)
            << "only regular updates track the registers";
        EXPECT_FALSE(r.state.updateScreenTimer.running());
    }
}

TEST_F(ScreenUpdateTest, APresentNowShowsTheWorkloadHeldForTheCPU) {
    state.lastWorkloadId = 12;
    state.cpuFramebufferPending = true;
    state.cpuFramebufferWorkloadId = 10;
    state.updateScreen(pictureVI(FramebufferAddress), true, nullptr, 0);
    std::optional<Present> shown = consume();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->workloadId, 10u);

    // A regular update names the newest workload even while a picture is held.
    state.updateScreen(blankVI(), false, nullptr, 0);
    shown = consume();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->workloadId, 12u);
}

TEST_F(ScreenUpdateTest, AnUpdateEmptiesWhatTheSlotCarriedBefore) {
    Present& slot = presents.presents[0];
    slot.framebufferOperations.resize(2);
    slot.cpuEffectWords = {1, 2, 3};
    slot.ramFramebufferBytes = {4, 5};
    slot.cpuFramebufferWidth = 8;
    slot.cpuFramebufferHeight = 9;
    state.updateScreen(blankVI(), false, nullptr, 0);
    EXPECT_TRUE(slot.framebufferOperations.empty());
    EXPECT_TRUE(slot.cpuEffectWords.empty());
    EXPECT_TRUE(slot.ramFramebufferBytes.empty());
    EXPECT_EQ(slot.cpuFramebufferWidth, 0u);
    EXPECT_EQ(slot.cpuFramebufferHeight, 0u);
    EXPECT_EQ(presents.writeCursor, 1);
}

// Four regular updates of one CPU-drawn picture (registers unchanged), the bytes changing every
// second tick: each change publishes and feeds the logical rate with the ticks it lasted.
TEST_F(ScreenUpdateTest, ACPUDrawnPictureFeedsTheLogicalRate) {
    const VI picture = pictureVI(FramebufferAddress);
    state.updateScreen(picture, false, nullptr, 0);
    ASSERT_TRUE(consume());
    for (int tick = 1; tick <= 6; ++tick) {
        SCOPED_TRACE(tick);
        if (tick % 2 == 0) {
            image().storeWord(FramebufferAddress + 4 * tick, 0x1000u + tick);
        }
        state.updateScreen(picture, false, nullptr, 0);
        EXPECT_EQ(consume().has_value(), tick % 2 == 0);
    }
    EXPECT_EQ(state.viHistory.factors[0], 2u);
    EXPECT_EQ(state.viHistory.factors[1], 2u);
    EXPECT_EQ(state.viHistory.factors[2], 2u);
    EXPECT_EQ(state.viHistory.logicalRateFromFactors(), 30u);
}

// --- the RAM copy ------------------------------------------------------------------------------------

uint64_t xxhsum(const std::vector<uint8_t>& bytes) {
    const dwg::test::ProgramResult result =
        dwg::test::run_program({"xxhsum", "-H3", "-"}, std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    const size_t at = result.out.find("= ");
    if (at == std::string::npos) {
        ADD_FAILURE() << "xxhsum printed: " << result.out;
        return 0;
    }
    return std::stoull(result.out.substr(at + 2), nullptr, 16);
}

TEST_F(ScreenUpdateTest, TheRAMCopyIsThePictureAtTheFramebufferAddressHashedAsXxhsumDoes) {
    struct Case {
        const char* name;
        VI vi;
        uint32_t address;
        uint64_t length;
    };
    // Origins near the end: the copy stops at the end of the 8 MiB image.
    const Case cases[] = {
        {"16-bit", pictureVI(FramebufferAddress, 2), FramebufferAddress, 320 * 240 * 2},
        {"32-bit", pictureVI(FramebufferAddress + 8, 3), FramebufferAddress + 8, 320 * 240 * 4},
        {"16-bit running past the end", pictureVI(0x7F0000, 2), 0x7F0000, 0x10000},
        {"32-bit starting past the end", pictureVI(0x900000, 3), 0x900000, 0},
    };
    image().fillPattern(0x7F0000, 0x10000, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.vi.fbAddress(), c.address);
        state.updateScreen(c.vi, true, nullptr, 0);
        const std::optional<Present> shown = consume();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->ramFramebufferBytes.size(), c.length);
        if (c.length != 0) {
            EXPECT_EQ(std::memcmp(shown->ramFramebufferBytes.data(), image().data() + c.address, c.length), 0);
        }
        EXPECT_EQ(state.lastScreenHash, xxhsum(shown->ramFramebufferBytes));
    }
}

// --- the paused repeat -------------------------------------------------------------------------------

TEST_F(ScreenUpdateTest, APausedUpdateRepeatsTheLastFrameAndReturnsWhileStillPaused) {
    // One present published and shown.
    state.lastWorkloadId = 5;
    state.updateScreen(blankVI(), false, nullptr, 0);
    ASSERT_TRUE(consume());
    queue.writeCursor = 2;
    log.events.clear();

    state.debuggerInspector.paused = true;
    state.debuggerInspector.renderer.framebufferIndex = 0;
    state.debuggerInspector.renderer.framebufferAddress = 0x4000;
    state.updateScreen(pictureVI(FramebufferAddress), false, nullptr, 0);

    EXPECT_EQ(log.events, (Events{"waitForWorkloadId 5", "workloads waitForIdle", "repeatLastWorkload"}));
    EXPECT_EQ(state.lastWorkloadId, 6u);
    EXPECT_EQ(queue.workloads[1].workloadId, 6u) << "the previous workload slot, stamped again";
    EXPECT_TRUE(queue.workloads[1].paused);
    const Present& repeated = presents.presents[0];
    EXPECT_EQ(repeated.presentId, 2u);
    EXPECT_EQ(state.lastPresentId, 2u);
    EXPECT_EQ(repeated.workloadId, 6u);
    EXPECT_TRUE(repeated.paused);
    EXPECT_FALSE(repeated.hostRedraw);
    EXPECT_TRUE(repeated.hasPresentFramebufferAddress);
    EXPECT_EQ(repeated.presentFramebufferAddress, 0x4000);
    EXPECT_EQ(presents.readCursor, 0) << "the present thread shows the previous slot again";
    EXPECT_EQ(presents.writeCursor, 1) << "nothing new published";
    EXPECT_EQ(state.lastScreenVI, blankVI()) << "the registers are not tracked while paused";

    // A present now is never held by the debugger.
    log.events.clear();
    presents.readCursor = 1;
    state.updateScreen(blankVI(), true, nullptr, 0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(presents.writeCursor, 2);
}

// The debugger lets go while its repeat is queued: the same update goes on as a regular one.
class ReleasingQueue : public ScriptedWorkloadQueue {
public:
    ReleasingQueue(StateLog& log, State& state) : ScriptedWorkloadQueue(log), state(state) {}
    void repeatLastWorkload() override {
        ScriptedWorkloadQueue::repeatLastWorkload();
        state.debuggerInspector.paused = false;
    }
    State& state;
};

TEST_F(ScreenUpdateTest, AnUpdateWhoseRepeatEndsThePauseGoesOnToPublish) {
    ReleasingQueue releasing(log, state);
    state.external.workloadQueue = &releasing;
    state.updateScreen(blankVI(), false, nullptr, 0);
    ASSERT_TRUE(consume());
    log.events.clear();

    state.debuggerInspector.paused = true;
    const VI picture = pictureVI(FramebufferAddress);
    state.updateScreen(picture, false, nullptr, 0);
    EXPECT_EQ(log.events, (Events{"waitForWorkloadId 0", "workloads waitForIdle", "repeatLastWorkload"}));
    const std::optional<Present> repeated = consume();
    ASSERT_TRUE(repeated) << "the repeat first";
    EXPECT_TRUE(repeated->paused);
    EXPECT_EQ(repeated->presentId, 2u);
    const std::optional<Present> shown = consume();
    ASSERT_TRUE(shown) << "then the update itself";
    EXPECT_EQ(shown->presentId, 3u);
    EXPECT_EQ(shown->workloadId, 1u) << "the repeated workload";
    EXPECT_FALSE(shown->paused);
    EXPECT_EQ(shown->vi, picture);
    EXPECT_EQ(state.lastScreenVI, picture);
}

// --- effect words ------------------------------------------------------------------------------------

// A kind-1 packet of width x height pixels, every pixel inactive; the caller edits its records.
struct Packet {
    uint32_t width;
    uint32_t height;
    Words words;

    Packet(uint32_t w, uint32_t h, uint32_t kind = 1) : width(w), height(h) {
        words = {CpuFramebufferEffects::Magic, kind, w, h, w * h, 0};
        for (uint32_t i = 0; i < w * h; ++i) {
            words.insert(words.end(), {CpuFramebufferEffects::NoChain, i, 0, 0xF800F800u, 0xF800u});
        }
        if (kind == CpuFramebufferEffects::KindCursor) {
            words.insert(words.end(), {CpuFramebufferEffects::SpanMagic, 24, 0, 0});
            words.insert(words.end(), 20, 0);
        }
    }
    uint32_t* pixel(uint32_t i) { return words.data() + 6 + 5 * i; }
};

struct EffectRig : ScreenRig {
    // A tracked 16-bit framebuffer of 4 x 3 pixels whose RAM hash is current (no upload), with
    // converted rows of (pattern, seed) = (row, 100 + row), a picture that shows it and the
    // legacy pixels a full sync would have read.
    EffectRig() {
        fb = &state.framebufferManager.get(Address, 2, 4, 3);
        fb->ramHash = XXH3_64bits(nullptr, 0);
        fb->nativeTarget.quantizationWidth = 4;
        fb->nativeTarget.quantizationState = true;
        for (uint32_t row = 0; row < 3; ++row) {
            fb->nativeTarget.colorQuantizations.push_back({row, 100 + row});
        }
        vi.status = 2;
        vi.width = 4;
        vi.origin = Address + 8;
        vi.h_start = (108u << 16) | 748u;
        vi.v_start = (10u << 16) | 14u; // two half-line pairs: height 4
        vi.x_scale = 0x400;
        vi.y_scale = 0x400;
        for (uint32_t i = 0; i < 12; ++i) {
            legacy.push_back(0xA000 + i);
        }
    }

    // The words the update stored, or the message it threw.
    std::string run(const Packet& packet) {
        try {
            state.updateScreen(vi, true, packet.words.data(), packet.words.size());
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }
    Words tableOf(const Packet& packet) const {
        const Words& stored = presents.presents[0].cpuEffectWords;
        return Words(stored.begin() + ptrdiff_t(packet.words.size()), stored.end());
    }

    static constexpr uint32_t Address = 0x200000;
    Framebuffer* fb = nullptr;
    VI vi;
    Words legacy;
};

class EffectTables : public ::testing::Test, public EffectRig {};

TEST_F(EffectTables, ConvertedRowsGiveTheirConversionAndNoLegacyPixels) {
    Packet packet(4, 3);
    packet.pixel(5)[2] = 0x10000 | 0x21; // a tint: active, reading pixel 5
    state.legacyCpuSource = legacy;
    ASSERT_EQ(run(packet), "");
    EXPECT_EQ(tableOf(packet), (Words{0, 100, 1, 101, 2, 102}));
    const std::optional<Present> shown = consume();
    ASSERT_TRUE(shown);
    EXPECT_EQ(Words(shown->cpuEffectWords.begin(), shown->cpuEffectWords.begin() + ptrdiff_t(packet.words.size())),
              packet.words);
}

TEST_F(EffectTables, UnconvertedRowsPointIntoTheLegacyPixelsWhenAnActivePixelNeedsThem) {
    struct Case {
        const char* name;
        std::function<void(EffectRig&, Packet&)> edit;
        std::string message; // without legacy pixels
        Words table;         // when accepted
        bool legacyAppended;
    };
    // Unconverted rows are written as (4, 0); their legacy index is filled in below.
    const Case cases[] = {
        {"an inactive pixel reads an unconverted row",
         [](EffectRig& t, Packet& p) {
             t.fb->nativeTarget.colorQuantizations[1].ditherPattern = 4;
             p.pixel(0)[1] = 5;
         },
         "", {0, 100, 4, 0, 2, 102}, false},
        {"an active pixel reads a row converted another way",
         [](EffectRig& t, Packet& p) {
             t.fb->nativeTarget.colorQuantizations[1].ditherPattern = 4;
             p.pixel(0)[1] = 5;
             p.pixel(0)[4] |= 0x10000;
         },
         "CPU effect source has no completed native color conversion", {0, 100, 4, 0, 2, 102}, true},
        {"an active pixel reads a row without a record",
         [](EffectRig& t, Packet& p) {
             t.fb->nativeTarget.colorQuantizations.resize(2);
             p.pixel(1)[1] = 9;
             p.pixel(1)[0] = 0;
         },
         "CPU effect source has no completed native color conversion", {0, 100, 1, 101, 4, 0}, true},
        {"the native copy had another width",
         [](EffectRig& t, Packet& p) {
             t.fb->nativeTarget.quantizationWidth = 8;
             p.pixel(1)[2] = 0x10000;
         },
         "CPU effect source has no completed native color conversion", {4, 0, 4, 0, 4, 0}, true},
        {"a literal colour needs no source row",
         [](EffectRig& t, Packet& p) {
             t.fb->nativeTarget.quantizationWidth = 8;
             p.pixel(1)[1] = CpuFramebufferEffects::LiteralSource | 0x1234;
             p.pixel(1)[2] = 0x10000;
         },
         "", {4, 0, 4, 0, 4, 0}, false},
        {"a cursor packet needs every row converted",
         [](EffectRig& t, Packet& p) {
             p = Packet(4, 3, CpuFramebufferEffects::KindCursor);
             t.fb->nativeTarget.colorQuantizations[2].ditherPattern = 0xFFFFFFFF;
         },
         "CPU cursor source has no completed native color conversion", {0, 100, 1, 101, 4, 0}, true},
    };
    for (const Case& c : cases) {
        for (const bool withLegacy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withLegacy ? ", legacy pixels ready" : ", no legacy pixels"));
            EffectRig t;
            Packet packet(4, 3);
            c.edit(t, packet);
            if (withLegacy) {
                t.state.legacyCpuSource = legacy;
            }
            const std::string message = t.run(packet);
            if (!withLegacy && !c.message.empty()) {
                EXPECT_EQ(message, c.message);
                EXPECT_EQ(t.presents.writeCursor, 0) << "refused before anything is published";
                EXPECT_EQ(t.state.lastPresentId, 0u);
                continue;
            }
            ASSERT_EQ(message, "");
            Words expected = c.table;
            const uint32_t start = uint32_t(packet.words.size()) + 6;
            for (uint32_t row = 0; row < 3; ++row) {
                if (expected[2 * row] == 4) {
                    expected[2 * row + 1] = start + 4 * row;
                }
            }
            if (c.legacyAppended) {
                expected.insert(expected.end(), legacy.begin(), legacy.end());
            }
            EXPECT_EQ(t.tableOf(packet), expected);
            EXPECT_EQ(t.presents.writeCursor, 1);
        }
    }
}

TEST_F(EffectTables, WordsNeedATracked16BitFramebufferAsWideAndAtLeastAsTall) {
    const std::string message = "CPU effect operands do not own a native RGBA16 readback";
    struct Case {
        const char* name;
        std::function<void(EffectRig&)> edit;
        Packet packet;
    };
    const Case cases[] = {
        {"no framebuffer", [](EffectRig& t) { t.state.framebufferManager.framebuffers.clear(); }, Packet(4, 3)},
        {"another width", nullptr, Packet(2, 3)},
        {"taller than the framebuffer", nullptr, Packet(4, 4)},
        {"a 32-bit framebuffer", [](EffectRig& t) { t.fb->siz = 3; }, Packet(4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig t;
        if (c.edit) {
            c.edit(t);
        }
        EXPECT_EQ(t.run(c.packet), message);
        EXPECT_EQ(t.presents.writeCursor, 0);
        EXPECT_EQ(t.presents.presents[0].cpuEffectWords, c.packet.words) << "the slot keeps the words";
    }
    EffectRig shorter;
    EXPECT_EQ(shorter.run(Packet(4, 2)), "") << "a packet may cover fewer rows than the framebuffer";
}

// --- completion --------------------------------------------------------------------------------------

struct CompletionRig : EffectRig {
    CompletionRig() {
        PerformanceProfiler::installRecorder(&recorder);
        state.lastWorkloadId = 21;
        state.lastPresentId = 30;
        state.cpuFramebufferPending = true;
        state.cpuFramebufferWorkloadId = 20;
        state.cpuFramebufferVI = vi;
        state.legacyCpuSource = legacy;
    }
    std::string complete(uint32_t address, const Words& words) {
        try {
            state.completeCpuFramebuffer(address, words.data(), words.size());
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    ~CompletionRig() { PerformanceProfiler::installRecorder(nullptr); }
    // The counters among the recorder's lines.
    Events counters() const {
        Events lines;
        for (const std::string& line : recorder.lines()) {
            if (line.rfind("counter ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    RecorderDouble recorder{1, true};
};

class Completion : public ::testing::Test, public CompletionRig {};

TEST_F(Completion, PublishesTheWordsWithTheHeldWorkloadAndClearsTheHold) {
    const Packet packet(4, 3);
    ASSERT_EQ(complete(Address, packet.words), "");
    const std::optional<Present> shown = consume();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->presentId, 31u);
    EXPECT_EQ(shown->workloadId, 20u) << "the held workload, not the newest";
    EXPECT_EQ(shown->cpuEffectWords.size(), packet.words.size() + 6);
    EXPECT_EQ(counters(), (Events{"counter State.CpuEffectWords 66 20 30 2097152",
                                        "counter State.CpuImageComplete 1 20 31 2097152"}));
    EXPECT_FALSE(state.cpuFramebufferPending);
    EXPECT_EQ(state.cpuFramebufferWorkloadId, 0u);
    EXPECT_TRUE(state.legacyCpuSource.empty());
    EXPECT_EQ(state.lastScreenVI, VI{}) << "a completion leaves the VI tracking alone";
    EXPECT_EQ(state.viHistory.viCursor, 0);

    // A late or repeated completion is harmless.
    ASSERT_EQ(complete(0x1234, {1, 2}), "");
    EXPECT_FALSE(consume());
}

TEST_F(Completion, AnEmptyPacketPresentsWithoutWords) {
    ASSERT_EQ(complete(Address, {}), "");
    const std::optional<Present> shown = consume();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->cpuEffectWords.empty());
    EXPECT_EQ(shown->workloadId, 20u);
    EXPECT_FALSE(state.cpuFramebufferPending);
}

TEST_F(Completion, NothingHappensWhileNothingIsHeld) {
    state.cpuFramebufferPending = false;
    ASSERT_EQ(complete(Address, Packet(4, 3).words), "");
    EXPECT_FALSE(consume());
    EXPECT_TRUE(counters().empty());
    EXPECT_EQ(state.lastPresentId, 30u);
    EXPECT_EQ(state.legacyCpuSource, legacy);
}

TEST_F(Completion, RefusalsLeaveThePictureHeld) {
    struct Case {
        const char* name;
        uint32_t address;
        Words words;
        std::string message;
        bool invalidArgument;
    };
    Words truncated = Packet(4, 3).words;
    truncated.pop_back();
    Packet noSource(4, 3);
    noSource.pixel(0)[1] = 5;
    noSource.pixel(0)[2] = 0x10000;
    const Case cases[] = {
        {"another framebuffer", Address + 0x1000, Packet(4, 3).words,
         "CPU framebuffer completion does not own the pending native image: completed=2101248 expected=2097152 "
         "workload=20",
         false},
        {"a virtual address", 0x80000000u | Address, Packet(4, 3).words,
         "CPU framebuffer completion does not own the pending native image: completed=2149580800 "
         "expected=2097152 workload=20",
         false},
        {"a bad packet", Address, truncated, "Truncated CPU framebuffer operands", true},
        {"a source the framebuffer cannot supply", Address, noSource.words,
         "CPU effect source has no completed native color conversion", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompletionRig t;
        if (std::string(c.name) == "a source the framebuffer cannot supply") {
            t.fb->nativeTarget.colorQuantizations[1].ditherPattern = 4;
            t.state.legacyCpuSource.clear();
        }
        bool invalidArgument = false;
        try {
            t.state.completeCpuFramebuffer(c.address, c.words.data(), c.words.size());
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            invalidArgument = true;
            EXPECT_EQ(error.what(), c.message);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(invalidArgument, c.invalidArgument);
        EXPECT_TRUE(t.state.cpuFramebufferPending);
        EXPECT_EQ(t.state.cpuFramebufferWorkloadId, 20u);
        EXPECT_EQ(t.presents.writeCursor, 0);
        EXPECT_FALSE(t.consume());
    }
}

} // namespace screen_update_test
