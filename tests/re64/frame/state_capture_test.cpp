// Capture and restore of the renderer state over a set-up frame state on the recording driver: the
// image of a fresh renderer, corruption and truncation of a captured image (nothing live changes),
// the save-state boundary, compatibility with the live sample pattern, and the round trip with
// every reset of the commit.

#include "state_doubles.hpp"
#include "state_texture_records.hpp"

#include "full_sync_rig.hpp"
#include "state_capture_rig.hpp"

#include "re64/app/application.hpp"
#include "re64/host/prepared_renderer_state.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/state_capture.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/state/workload_queue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace state_capture_test {

using namespace RE64;
using re64_test::StateLog;

// Word indices of the image (each word 8 bytes): the schema, the core section, the RDP section,
// then the native and enhanced manager sections and the two quantization counts.
constexpr size_t CoreWord = 1;
constexpr size_t LastScreenVIWord = CoreWord + 17;
constexpr size_t ViHistoryWord = LastScreenVIWord + 14;
constexpr size_t PresentHistoryWord = ViHistoryWord + 51;
constexpr size_t TargetRateWord = PresentHistoryWord + 51;
constexpr size_t RegistersWord = TargetRateWord + 3;
constexpr size_t DMEMWord = RegistersWord + 9;
constexpr size_t IMEMWord = DMEMWord + 4096;
constexpr size_t RDPWord = IMEMWord + 4096;
constexpr size_t TextureWord = RDPWord + 512;
constexpr size_t TilesWord = TextureWord + 4;
constexpr size_t ColorImageWord = TilesWord + 8 * 15 + 8;
constexpr size_t RectAlignWord = ColorImageWord + 7;
constexpr size_t FlagsWord = RectAlignWord + 21;
constexpr size_t LoadOperationsWord = FlagsWord + 6;
constexpr size_t OtherModeWord = LoadOperationsWord + 512 * 25;
constexpr size_t CombineWord = OtherModeWord + 2;
constexpr size_t EnvWord = CombineWord + 3;
constexpr size_t PrimWord = EnvWord + 5;
constexpr size_t PrimDepthWord = PrimWord + 7;
constexpr size_t ScissorWord = PrimDepthWord + 3 + 5 + 5 + 2;
constexpr size_t KeyWord = ScissorWord + 8 + 6;
constexpr size_t PendingWord = KeyWord + 6;
constexpr size_t CrashedWord = PendingWord + 2 + 3;
constexpr size_t NativeWord = CrashedWord + 2;
constexpr size_t EnhancedWord = NativeWord + 12;
constexpr size_t QuantizationWord = EnhancedWord + 12;
static_assert(NativeWord * 8 == 175000);
static_assert((QuantizationWord + 2) * 8 == 175208);

constexpr const char* Unfinished = "Renderer has an unfinished display list at save-state boundary";
constexpr const char* Debugger = "Exit renderer debugger/script execution before using game save states";
constexpr const char* Precision = "Restore requires the saved framebuffer precision and anti-aliasing setting";
constexpr const char* Pattern = "Restore requires the saved anti-aliasing sample pattern";

uint64_t wordAt(const std::vector<uint8_t>& image, size_t word) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        value |= uint64_t{image.at(word * 8 + i)} << (8 * i);
    }
    return value;
}

void setWord(std::vector<uint8_t>& image, size_t word, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) {
        image.at(word * 8 + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t floatWord(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A capture right after a commit differs from the restored image only in the two image-changed
// flags, which the commit sets so that the next draw starts a new framebuffer pair.
std::vector<uint8_t> withoutChangedFlags(std::vector<uint8_t> image);

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

std::vector<uint8_t> withoutChangedFlags(std::vector<uint8_t> image) {
    setWord(image, ColorImageWord + 4, 0);
    setWord(image, ColorImageWord + 6, 0);
    return image;
}

std::unique_ptr<RenderTarget> emptyTarget() {
    return std::make_unique<RenderTarget>(0x100000, Framebuffer::Type::Color, rhi::RenderMultisampling{}, false);
}

std::vector<uint8_t>& rdram() {
    static std::vector<uint8_t> memory(0x800000);
    return memory;
}

// The render side of the workload queue as a double that logs what a restore does to it.
class RenderSideQueue final : public re64_test::ScriptedWorkloadQueue {
public:
    explicit RenderSideQueue(StateLog& log) : ScriptedWorkloadQueue(log), log_(log) {}
    uint32_t framebufferRendererFrameCounter() const override { return counter; }
    void setFramebufferRendererFrameCounter(uint32_t value) noexcept override {
        log_.events.push_back("queue setFrameCounter " + std::to_string(value));
        counter = value;
    }
    void destroyRenderFramebuffers() noexcept override { log_.events.push_back("queue destroyRenderFramebuffers"); }
    void resetInterpolationHistory() noexcept override { log_.events.push_back("queue resetInterpolationHistory"); }
    void resetFramebufferRendererFrame() noexcept override {
        log_.events.push_back("queue resetFramebufferRendererFrame");
    }

    uint32_t counter = 0;

private:
    StateLog& log_;
};

class StateCaptureTest : public ::testing::Test {
protected:
    StateCaptureTest() { log.events.clear(); }

    // Values unlike a fresh renderer's in every part of the core and RDP sections.
    void dirtyEverything() {
        state.rdpHalf1 = 0x12345678;
        state.rdpHalf2 = 0x9ABCDEF0;
        state.extendedRefreshRate = 90;
        state.renderToRAM = 1;
        state.vertexTestZActive = true;
        state.ditherNoiseStrength = 0.25f;
        state.texcoordWrapPoint = {2048.0f, 1024.5f};
        state.nativeCopyCounter = 17;
        state.displayListCounter = 991;
        state.displayListAddress = 0x2000;
        state.rdramCheckRequested = false;
        state.taskIsFrame = false;
        state.refreshRate = 30;
        state.lastScreenHash = 0x0102030405060708ull;
        state.viCountSinceFactor = 2;
        state.lastScreenVI.status = 0x0000000E;
        state.lastScreenVI.origin = 0x00200280;
        state.lastScreenVI.width = 320;
        state.lastScreenVI.h_start = (108u << 16) | 748u;
        state.lastScreenVI.v_start = (37u << 16) | 511u;
        state.lastScreenVI.x_scale = 0x200;
        state.lastScreenVI.y_scale = 0x400;
        state.viHistory.pushVI(state.lastScreenVI, 320);
        state.viHistory.pushFactor(2);
        presents.viHistory.pushFactor(3);
        shared.targetRate = 20;
        queue.counter = 41;
        state.framebufferRenderer->advanceFrame(false);
        for (size_t i = 0; i < dp.size(); ++i) {
            dp[i] = 0x100 + static_cast<uint32_t>(i);
        }
        for (size_t i = 0; i < dmem.size(); ++i) {
            dmem[i] = static_cast<uint8_t>(i * 7);
            imem[i] = static_cast<uint8_t>(i * 13);
        }
        RDP& rdp = *state.rdp;
        rdp.tmem[5] = 0xAB;
        rdp.texture = {0x1000, 2, 1, 64};
        rdp.tiles[3].fmt = 2;
        rdp.tiles[3].line = 8;
        rdp.tiles[3].palette = 4;
        rdp.tileReplacementHashes[7] = 0xDEAD;
        rdp.colorImage = {0x100000, 0, 2, 320};
        rdp.depthImageAddress = 0x180000;
        rdp.rectAlign.leftOffset = -4;
        rdp.scissorAlign.rightOrigin = 0x400;
        rdp.rectAspect = 2;
        rdp.extendedFlags = 0x03001000 | 1u | (2u << 1);
        rdp.tmemLoadOperations[9].type = LoadOperation::Type::TLUT;
        rdp.tmemLoadOperations[9].tileIndex = 7;
        rdp.otherMode = {0x0C192078, 0xEF000CF0};
        rdp.combineStackSize = 2;
        rdp.combineStack[1] = {0xFC121824, 0xFF33FFFF};
        rdp.envColorStack[0] = {0.5f, 0.25f, 0.125f, 1.0f};
        rdp.primLODStack[0] = {0.5f, 0.25f, 0.0f, 0.0f};
        rdp.scissorStackSize = 3;
        rdp.scissorStack[2] = FixedRect(4, 8, 1280, 960);
        rdp.scissorModeStack[2] = 2;
        rdp.convertK = {1, -2, 3, -4, 5, -6};
        rdp.keyScale = {1.0f, 2.0f, 3.0f};
        rdp.pendingCommandSize = 3;
        rdp.pendingCommandMissing = 13;
        rdp.pendingCommandBytes = {0x24, 0x01, 0x02};
        rdp.drawSuppressed = true;
    }

    std::vector<uint8_t> capture() { return captureRendererState(state); }

    StateLog log;
    re64_test::RecordingGPUMaker maker{log};
    RenderSideQueue queue{log};
    re64_test::StateCaptureRig rig{rdram().data(), maker, queue, re64_test::sharedFullSyncRig().device};
    State& state = rig.state;
    PresentQueue& presents = rig.presents;
    SharedQueueResources& shared = rig.shared;
    RenderTargetManager& enhancedTargets = rig.enhancedTargets;
    Interpreter& interpreter = rig.interpreter;
    std::array<uint32_t, 9>& dp = rig.registers;
    std::array<uint8_t, 4096>& dmem = rig.dmem;
    std::array<uint8_t, 4096>& imem = rig.imem;
    std::unique_ptr<Application>& application = rig.application;
    // Stands in where a test needs an address that is not dereferenced.
    uint32_t standIn = 0;
};

// --- a fresh renderer ------------------------------------------------------------------------------

TEST_F(StateCaptureTest, AFreshOneSampleRendererTakes175208Bytes) {
    const std::vector<uint8_t> image = capture();
    ASSERT_EQ(image.size(), 175208u);
    EXPECT_EQ(wordAt(image, 0), 4u);
    EXPECT_EQ(wordAt(image, NativeWord), 1u) << "one sample";
    EXPECT_EQ(wordAt(image, EnhancedWord), 1u);
    for (size_t word = NativeWord + 7; word < NativeWord + 12; ++word) {
        EXPECT_EQ(wordAt(image, word), 0u) << "an empty collection at word " << word;
    }
    EXPECT_EQ(wordAt(image, QuantizationWord), 0u);
    EXPECT_EQ(wordAt(image, QuantizationWord + 1), 0u);
    EXPECT_TRUE(log.events.empty()) << "a capture only reads";
}

TEST_F(StateCaptureTest, TheImageCarriesTheLiveValuesAtTheirPlaces) {
    dirtyEverything();
    const std::vector<uint8_t> image = capture();
    EXPECT_EQ(wordAt(image, CoreWord), 0x12345678u);
    EXPECT_EQ(wordAt(image, CoreWord + 5), floatWord(0.25f));
    EXPECT_EQ(wordAt(image, LastScreenVIWord + 1), 0x00200280u);
    EXPECT_EQ(wordAt(image, TargetRateWord), 20u);
    EXPECT_EQ(wordAt(image, TargetRateWord + 1), 1u) << "the state's framebuffer renderer advanced once";
    EXPECT_EQ(wordAt(image, TargetRateWord + 2), 41u);
    EXPECT_EQ(wordAt(image, RegistersWord + 8), 0x108u);
    EXPECT_EQ(wordAt(image, DMEMWord + 1), 7u);
    EXPECT_EQ(wordAt(image, IMEMWord + 4095), static_cast<uint8_t>(4095 * 13));
    EXPECT_EQ(wordAt(image, RDPWord), 0xAB0000000000ull);
    EXPECT_EQ(wordAt(image, TextureWord), 0x1000u);
    EXPECT_EQ(wordAt(image, FlagsWord + 1), 2u) << "true bilerp";
    EXPECT_EQ(wordAt(image, FlagsWord + 3), 256u) << "draw scale";
    EXPECT_EQ(wordAt(image, LoadOperationsWord + 9 * 25), 2u) << "TLUT";
    EXPECT_EQ(wordAt(image, CombineWord), 2u);
    EXPECT_EQ(wordAt(image, CombineWord + 3), 0xFC121824u);
    EXPECT_EQ(wordAt(image, EnvWord + 2), 1u) << "env depth after two combine levels";
    EXPECT_EQ(wordAt(image, ScissorWord + 2), 3u) << "scissor depth after two combine levels";
}

// --- corrupt and truncated images --------------------------------------------------------------------

struct Mutation {
    const char* name;
    size_t word; // index of the word (without the stack shift of the dirty image)
    uint64_t value;
    const char* failure;
};

TEST_F(StateCaptureTest, EveryCorruptionOfAFieldIsRefusedAndChangesNothing) {
    const std::vector<uint8_t> valid = capture();
    const float infinity = std::numeric_limits<float>::infinity();
    const uint64_t nan = floatWord(std::numeric_limits<float>::quiet_NaN());
    const char* range = "Renderer integer outside field range";
    const size_t historyCursor = ViHistoryWord + 48;
    const size_t tile0 = TilesWord;
    const size_t operation0 = LoadOperationsWord;
    // A visible VI (16-bit, 320 wide, 240 lines at y scale 1.0 over 480 half-lines) whose pieces
    // the rows below break one at a time.
    const Mutation rows[] = {
        {"schema 0", 0, 0, "Unsupported renderer state schema"},
        {"schema 5", 0, 5, "Unsupported renderer state schema"},
        {"schema above 32 bits", 0, 0x100000004ull, range},
        {"rdpHalf1 above 32 bits", CoreWord, 0x100000000ull, range},
        {"extended refresh rate 65536", CoreWord + 2, 0x10000, range},
        {"render to RAM 256", CoreWord + 3, 256, range},
        {"vertex test flag 2", CoreWord + 4, 2, range},
        {"dither noise NaN", CoreWord + 5, nan, "Invalid saved extended renderer parameters"},
        {"dither noise upper bits", CoreWord + 5, 0x13F800000ull, "Invalid renderer float representation"},
        {"extended RDRAM", CoreWord + 6, 1, "Extended renderer RAM is not part of this game state ABI"},
        {"wrap point x zero", CoreWord + 7, 0, "Invalid saved extended renderer parameters"},
        {"wrap point y negative", CoreWord + 8, floatWord(-1.0f), "Invalid saved extended renderer parameters"},
        {"wrap point x infinite", CoreWord + 7, floatWord(infinity), "Invalid saved extended renderer parameters"},
        {"native copy counter above 32 bits", CoreWord + 9, 0x100000000ull, range},
        {"task flag 2", CoreWord + 13, 2, range},
        {"refresh rate 65536", CoreWord + 14, 0x10000, range},
        {"VI register above 32 bits", LastScreenVIWord + 3, 0x100000000ull, range},
        {"VI history cursor 3", historyCursor, 3, "Invalid saved VI history cursor"},
        {"VI history factor cursor -1", historyCursor + 1, 0xFFFFFFFFFFFFFFFFull, "Invalid saved VI history cursor"},
        {"present VI history cursor 3", PresentHistoryWord + 48, 3, "Invalid saved VI history cursor"},
        {"VI history cursor unsigned 32-bit", historyCursor, 0xFFFFFFFFull, range},
        {"target rate above 32 bits", TargetRateWord, 0x100000000ull, range},
        {"DPC status above 32 bits", RegistersWord + 4, 0x100000000ull, range},
        {"DMEM byte 256", DMEMWord + 100, 256, range},
        {"IMEM last byte 256", IMEMWord + 4095, 256, range},
        {"texture address past 24 bits", TextureWord, 0x1000000, "Invalid saved RDP texture image"},
        {"texture format 5", TextureWord + 1, 5, "Invalid saved RDP texture image"},
        {"texture size 4", TextureWord + 2, 4, "Invalid saved RDP texture image"},
        {"tile format 5", tile0, 5, "Invalid saved RDP tile"},
        {"tile line 512", tile0 + 2, 512, "Invalid saved RDP tile"},
        {"tile TMEM 512", tile0 + 3, 512, "Invalid saved RDP tile"},
        {"tile palette 16", tile0 + 4, 16, "Invalid saved RDP tile"},
        {"tile clamp 4", tile0 + 5, 4, "Invalid saved RDP tile"},
        {"tile shift 16", tile0 + 10, 16, "Invalid saved RDP tile"},
        {"tile line as u16 overflow", tile0 + 2, 0x10000, range},
        {"colour image past 24 bits", ColorImageWord, 0x1000000, "Invalid saved RDP framebuffer image"},
        {"colour image format 5", ColorImageWord + 1, 5, "Invalid saved RDP framebuffer image"},
        {"colour image size 4", ColorImageWord + 2, 4, "Invalid saved RDP framebuffer image"},
        {"depth image past 24 bits", ColorImageWord + 5, 0x1000000, "Invalid saved RDP framebuffer image"},
        {"colour image changed 2", ColorImageWord + 4, 2, range},
        {"alignment offset unsigned", RectAlignWord + 2, 0xFFFFFFFFull, range},
        {"upscale 2D 2", FlagsWord, 2, "Invalid saved RDP extended flags"},
        {"true bilerp 4", FlagsWord + 1, 4, "Invalid saved RDP extended flags"},
        {"scale LOD 2", FlagsWord + 2, 2, "Invalid saved RDP extended flags"},
        {"draw scale 512", FlagsWord + 3, 512, "Invalid saved RDP extended flags"},
        {"draw scale origin 4096", FlagsWord + 4, 4096, "Invalid saved RDP extended flags"},
        {"draw scale mode 4", FlagsWord + 5, 4, "Invalid saved RDP extended flags"},
        {"load operation type 3", operation0, 3, "Invalid saved RDP load operation"},
        {"load operation type -1", operation0, 0xFFFFFFFFFFFFFFFFull, "Invalid saved RDP load operation"},
        {"load operation type unsigned", operation0, 0xFFFFFFFFull, "Renderer enum outside field range"},
        {"load operation tile index 8", operation0 + 20, 8, "Invalid saved RDP load tile index"},
        {"load operation tile format 5", operation0 + 1, 5, "Invalid saved RDP tile"},
        {"load operation texture format 5", operation0 + 17, 5, "Invalid saved RDP texture image"},
        {"last load operation texture address", operation0 + 511 * 25 + 16, 0x1000000,
         "Invalid saved RDP texture image"},
        {"other mode above 32 bits", OtherModeWord + 1, 0x100000000ull, range},
        {"combine depth 0", CombineWord, 0, "Invalid saved RDP stack size"},
        {"combine depth 17", CombineWord, 17, "Invalid saved RDP stack size"},
        {"env colour infinite", EnvWord + 1, floatWord(infinity), "Non-finite saved renderer color"},
        {"env colour NaN alpha", EnvWord + 4, nan, "Non-finite saved renderer color"},
        {"prim LOD infinite", PrimWord + 5, floatWord(infinity), "Non-finite saved renderer vector"},
        {"prim depth NaN", PrimDepthWord + 1, nan, "Non-finite saved renderer vector"},
        {"prim depth stack -1", PrimDepthWord, 0xFFFFFFFFFFFFFFFFull, "Invalid saved RDP stack size"},
        {"fill stack 17", PrimDepthWord + 3 + 5 + 5, 17, "Invalid saved RDP stack size"},
        {"scissor depth 0", ScissorWord, 0, "Invalid saved RDP stack size"},
        {"scissor mode 4", ScissorWord + 5, 4, "Invalid saved RDP scissor mode"},
        {"convert K unsigned", ScissorWord + 8, 0x80000000ull, range},
        {"key centre NaN", KeyWord + 1, nan, "Non-finite saved renderer vector"},
        {"key scale infinite", KeyWord + 5, floatWord(infinity), "Non-finite saved renderer vector"},
        {"partial command of 257", PendingWord, 257, "Invalid saved partial RDP command"},
        {"partial command missing 257", PendingWord + 1, 257, "Invalid saved partial RDP command"},
        {"crashed", CrashedWord, 1, "Cannot restore crashed RDP state"},
        {"crash reason 1", CrashedWord + 1, 1, "Cannot restore crashed RDP state"},
        {"crash reason unsigned", CrashedWord + 1, 0x80000000ull, "Renderer enum outside field range"},
        {"native sample count 3", NativeWord, 3, "Invalid saved GPU sample count"},
        {"native sample count 0", NativeWord, 0, "Invalid saved GPU sample count"},
        {"native locations flag 2", NativeWord + 1, 2, range},
        {"native location x 8", NativeWord + 2, 8, "Invalid saved sample location"},
        {"native location y -9", NativeWord + 3, 0xFFFFFFFFFFFFFFF7ull, "Invalid saved sample location"},
        {"native location without sign extension", NativeWord + 2, 0xF8, range},
        {"native HDR 2", NativeWord + 4, 2, range},
        {"native render targets over bound", NativeWord + 7, 4097, "Renderer save-state collection exceeds bound"},
        {"native framebuffers over bound", NativeWord + 8, 4097, "Renderer save-state collection exceeds bound"},
        {"native tile copies over bound", NativeWord + 9, 65537, "Renderer save-state collection exceeds bound"},
        {"native regions over bound", NativeWord + 10, 4097, "Renderer save-state collection exceeds bound"},
        {"native reinterpretations over bound", NativeWord + 11, 65537,
         "Renderer save-state collection exceeds bound"},
        {"native render target without its entry", NativeWord + 7, 1, "Invalid saved render target key"},
        {"enhanced sample count 16", EnhancedWord, 16, "Invalid saved GPU sample count"},
        {"enhanced tile copies over bound", EnhancedWord + 9, 0x100000000ull,
         "Renderer save-state collection exceeds bound"},
        {"native quantization owners over bound", QuantizationWord, 4097,
         "Renderer save-state collection exceeds bound"},
        {"native quantization owner without a framebuffer", QuantizationWord, 1,
         "Saved quantization owner count mismatch"},
        {"enhanced quantization owners", QuantizationWord + 1, 2, "Saved quantization owner count mismatch"},
        {"native HDR against the live setting", NativeWord + 4, 1, Precision},
        {"enhanced locations flag against the live setting", EnhancedWord + 1, 1, Precision},
        {"native sample position against the live pattern", NativeWord + 2, 3, Pattern},
        {"enhanced sample position against the live pattern", EnhancedWord + 3, 0xFFFFFFFFFFFFFFFEull, Pattern},
    };
    for (const Mutation& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> image = valid;
        setWord(image, row.word, row.value);
        EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, image); }), row.failure);
    }
    EXPECT_EQ(capture(), valid) << "the live renderer is unchanged";
    EXPECT_TRUE(log.events.empty()) << "nothing was reset";
}

TEST_F(StateCaptureTest, OlderSchemasAreReadWithTheirOwnLayout) {
    dirtyEverything();
    const std::vector<uint8_t> valid = capture();
    for (uint64_t schema : {1, 2, 3, 4}) {
        SCOPED_TRACE(schema);
        std::vector<uint8_t> image = valid;
        setWord(image, 0, schema);
        if (schema == 1) {
            image.resize(valid.size() - 16); // no quantization sections
        }
        PreparedRendererState prepared(state, image);
        prepared.commit();
        EXPECT_EQ(withoutChangedFlags(capture()), valid) << "written back as schema 4";
    }
    std::vector<uint8_t> withQuantization = valid;
    setWord(withQuantization, 0, 1);
    EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, withQuantization); }),
              "Trailing renderer save-state data");
}

TEST_F(StateCaptureTest, VIGeometryEdgesOfTheSavedScreen) {
    const std::vector<uint8_t> valid = capture();
    // 16-bit, 320 x 240 (474 half-lines at y scale 1.0, rounded to four lines): 153,600 bytes from
    // the line before the origin.
    const uint64_t width = 320;
    const uint64_t bytes = width * 240 * 2;
    struct Row {
        const char* name;
        uint64_t status, origin, widthRegister, hStart, vStart, xScale, yScale;
        const char* failure;
    };
    const uint64_t h = (108u << 16) | 748u, v = (37u << 16) | 511u;
    const uint64_t endOrigin = 0x800000 - bytes + width * 2;
    const Row rows[] = {
        {"not visible: no pixel type", 0, 0xFFFFFF, 0, h, v, 0, 0, ""},
        {"not visible: no horizontal start", 2, 0xFFFFFF, 9999, 748, v, 0, 0, ""},
        {"visible", 2, 0x100280, width, h, v, 0x200, 0x400, ""},
        {"ends exactly at the end of RAM", 2, endOrigin, width, h, v, 0x200, 0x400, ""},
        {"one byte further", 2, endOrigin + 1, width, h, v, 0x200, 0x400, "Saved VI extends outside game RAM"},
        {"pixel type 1", 3 & ~2u, 0x100280, width, h, v, 0x200, 0x400, "Invalid saved visible VI geometry"},
        {"width 0", 2, 0x100280, 0, h, v, 0x200, 0x400, "Invalid saved visible VI geometry"},
        {"width 4097", 2, 0x100280, 4097, h, v, 0x200, 0x400, "Invalid saved visible VI geometry"},
        {"x scale fraction zero", 2, 0x100280, width, h, v, 0x1000, 0x400, "Invalid saved visible VI geometry"},
        {"y scale fraction zero", 2, 0x100280, width, h, v, 0x200, 0, "Invalid saved visible VI geometry"},
        {"horizontal start after end", 2, 0x100280, width, (748u << 16) | 108u, v, 0x200, 0x400,
         "Invalid saved visible VI geometry"},
        {"vertical start equals end", 2, 0x100280, width, h, (37u << 16) | 37u, 0x200, 0x400,
         "Invalid saved visible VI geometry"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> image = valid;
        const size_t vi = PresentHistoryWord; // the present history's first entry
        setWord(image, vi + 0, row.status);
        setWord(image, vi + 1, row.origin);
        setWord(image, vi + 2, row.widthRegister);
        setWord(image, vi + 9, row.hStart);
        setWord(image, vi + 10, row.vStart);
        setWord(image, vi + 12, row.xScale);
        setWord(image, vi + 13, row.yScale);
        const std::string failure = failureOf([&] { PreparedRendererState prepared(state, image); });
        EXPECT_EQ(failure, row.failure);
    }
    EXPECT_EQ(capture(), valid);
}

TEST_F(StateCaptureTest, PartialCommandsAndStacksAtTheirLimits) {
    dirtyEverything();
    RDP& rdp = *state.rdp;
    rdp.pendingCommandSize = 256;
    rdp.pendingCommandMissing = 0;
    rdp.envColorStackSize = 16;
    const std::vector<uint8_t> full = capture();
    EXPECT_NO_THROW(PreparedRendererState(state, full));
    rdp.pendingCommandMissing = 1;
    EXPECT_EQ(failureOf([&] { capture(); }), "Invalid saved partial RDP command") << "the writer checks too";
    rdp.pendingCommandMissing = 0;
    rdp.envColorStackSize = 17;
    EXPECT_EQ(failureOf([&] { capture(); }), "Invalid saved RDP stack size");
    rdp.envColorStackSize = 16;
    rdp.tmemLoadOperations[4].type = LoadOperation::Type::Block;
    rdp.tmemLoadOperations[4].tileIndex = 8;
    EXPECT_EQ(failureOf([&] { capture(); }), "Invalid saved RDP load block index");
    rdp.tmemLoadOperations[4].type = LoadOperation::Type::TLUT;
    EXPECT_EQ(failureOf([&] { capture(); }), "Invalid saved RDP palette index");
    rdp.tmemLoadOperations[4].tileIndex = 0;
    state.extendedRDRAM = true;
    EXPECT_EQ(failureOf([&] { capture(); }), "Extended renderer RAM is not part of this game state ABI");
}

TEST_F(StateCaptureTest, TruncationAtEveryKindOfPlaceAndTrailingBytesAreRefused) {
    const std::vector<uint8_t> valid = capture();
    const size_t cuts[] = {0, 1, 7, 8, 9, CoreWord * 8 + 3, DMEMWord * 8, RDPWord * 8 + 4, LoadOperationsWord * 8 + 8,
                           PendingWord * 8 + 15, NativeWord * 8, EnhancedWord * 8 + 1, valid.size() - 8,
                           valid.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> image(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, image); }),
                  "Truncated renderer save-state scalar");
    }
    for (size_t extra : {size_t{1}, size_t{8}, size_t{9}}) {
        SCOPED_TRACE(extra);
        std::vector<uint8_t> image = valid;
        image.resize(valid.size() + extra, 0);
        EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, image); }), "Trailing renderer save-state data");
    }
    EXPECT_EQ(capture(), valid);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(StateCaptureTest, AnImageOverTheFileBudgetIsRefusedAtOnce) {
    std::vector<uint8_t> image = capture();
    image.resize(StateIO::FileBudget + 1, 0);
    EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, image); }),
              "Renderer save-state exceeds file budget");
    image.resize(StateIO::FileBudget);
    EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, image); }), "Trailing renderer save-state data")
        << "exactly the budget is read through to its end";
}

TEST_F(StateCaptureTest, ASecondFramebufferOrQuantizationOwnerUnderTheFirstKeyIsRefused) {
    // Two tracked images without buffers or cached tiles: 33 words each after the native counts,
    // and four words each of quantization before the enhanced owner count.
    constexpr uint32_t First = 0x100000;
    constexpr uint32_t Second = 0x200000;
    state.framebufferManager.get(First, 2, 320, 240);
    state.framebufferManager.get(Second, 2, 320, 240);
    const std::vector<uint8_t> valid = capture();
    const size_t words = valid.size() / 8;
    const size_t secondFramebuffer = NativeWord + 9 + 33;
    const size_t secondOwner = words - 1 - 4;
    ASSERT_EQ(wordAt(valid, NativeWord + 8), 2u);
    ASSERT_EQ(wordAt(valid, secondFramebuffer), Second);
    ASSERT_EQ(wordAt(valid, secondOwner - 4), First);
    ASSERT_EQ(wordAt(valid, secondOwner), Second);
    const Mutation rows[] = {
        {"second framebuffer", secondFramebuffer, First, "Duplicate saved framebuffer"},
        {"second quantization owner", secondOwner, First, "Duplicate saved quantization owner"},
    };
    for (const Mutation& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> image = valid;
        setWord(image, row.word, row.value);
        EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, image); }), row.failure);
    }
    EXPECT_EQ(capture(), valid) << "the live renderer is unchanged";
    EXPECT_TRUE(log.events.empty()) << "nothing was reset";
}

TEST_F(StateCaptureTest, FixedSeedMutationsNeverPassUnnoticedOrChangeTheLiveRenderer) {
    dirtyEverything();
    const std::vector<uint8_t> valid = capture();
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> image = valid;
        const size_t word = next() % (valid.size() / 8);
        // Upper bytes break the word's form; low bytes change its value within it.
        const size_t byte = word * 8 + (next() % 8);
        image[byte] ^= static_cast<uint8_t>(1u << (next() % 8));
        try {
            PreparedRendererState prepared(state, image);
            // An accepted image differs in a value only, and writes back as it was read.
            prepared.commit();
            EXPECT_EQ(capture().size(), image.size());
            PreparedRendererState restore(state, valid);
            restore.commit();
        } catch (const std::runtime_error&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(withoutChangedFlags(capture()), valid);
}

// --- the save-state boundary ---------------------------------------------------------------------------

TEST_F(StateCaptureTest, EachUnfinishedConditionAloneStopsCaptureAndRestore) {
    const std::vector<uint8_t> valid = capture();
    DisplayList returnAddress{};
    struct Row {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
        const char* failure;
    };
    const Row rows[] = {
        {"CPU framebuffer pending", [&] { state.cpuFramebufferPending = true; },
         [&] { state.cpuFramebufferPending = false; }, Unfinished},
        {"next workload not begun", [&] { state.nextWorkloadNeeded = true; }, [&] { state.nextWorkloadNeeded = false; },
         Unfinished},
        {"task completion installed", [&] { state.taskCompletionCallback = [](void*) {}; },
         [&] { state.taskCompletionCallback = nullptr; }, Unfinished},
        {"return address held", [&] { state.pushReturnAddress(&returnAddress); },
         [&] { state.returnAddressStack.clear(); }, Unfinished},
        {"unflushed triangles", [&] { state.drawCall.triangleCount = 1; }, [&] { state.drawCall.triangleCount = 0; },
         Unfinished},
        {"UI alpha scope open", [&] { state.rdp->uiAlphaScopeDepth = 1; }, [&] { state.rdp->uiAlphaScopeDepth = 0; },
         Unfinished},
        {"framebuffer change address pending", [&] { state.framebufferChangeAddresses.push_back(0x100); },
         [&] { state.framebufferChangeAddresses.clear(); }, Unfinished},
        {"workload has a framebuffer pair", [&] { queue.writeWorkload().fbPairCount = 1; },
         [&] { queue.writeWorkload().fbPairCount = 0; }, Unfinished},
        {"workload has a draw call", [&] { queue.writeWorkload().drawCallCount = 1; },
         [&] { queue.writeWorkload().drawCallCount = 0; }, Unfinished},
        {"debugger paused", [&] { state.debuggerInspector.paused = true; },
         [&] { state.debuggerInspector.paused = false; }, Debugger},
        {"debugger commands queued", [&] { state.debuggerCommands.push_back(1); },
         [&] { state.debuggerCommands.clear(); }, Debugger},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make();
        EXPECT_EQ(failureOf([&] { capture(); }), row.failure);
        EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, valid); }), row.failure);
        row.undo();
    }
    EXPECT_EQ(capture(), valid);
}

// --- compatibility with the live managers -------------------------------------------------------------

TEST_F(StateCaptureTest, TheLiveSamplePatternAndPrecisionMustMatchTheSavedOnes) {
    const std::vector<uint8_t> valid = capture();
    struct Row {
        const char* name;
        std::function<void(RenderTargetManager&)> change;
        const char* failure;
    };
    const Row rows[] = {
        {"HDR colour targets", [](RenderTargetManager& m) { m.usesHDR = true; }, Precision},
        {"two samples", [](RenderTargetManager& m) { m.multisampling.sampleCount = 2; }, Precision},
        {"sample locations on", [](RenderTargetManager& m) { m.multisampling.sampleLocationsEnabled = true; },
         Precision},
        {"another first sample position", [](RenderTargetManager& m) { m.multisampling.sampleLocations[0].x = -3; },
         Pattern},
        {"a position beyond the sample count", [](RenderTargetManager& m) { m.multisampling.sampleLocations[1].y = 5; },
         ""},
    };
    for (const bool enhanced : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (enhanced ? " (enhanced)" : " (native)"));
            RenderTargetManager& live = enhanced ? enhancedTargets : *state.renderTargetManager;
            const rhi::RenderMultisampling saved = live.multisampling;
            row.change(live);
            EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, valid); }), row.failure);
            live.multisampling = saved;
            live.usesHDR = false;
        }
    }
}

TEST_F(StateCaptureTest, MultisampledHDRManagersRoundTripTheirPattern) {
    for (RenderTargetManager* manager : {state.renderTargetManager.get(), &enhancedTargets}) {
        manager->usesHDR = true;
        manager->multisampling.sampleCount = 4;
        manager->multisampling.sampleLocationsEnabled = true;
        const int8_t positions[4][2] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
        for (int i = 0; i < 4; ++i) {
            manager->multisampling.sampleLocations[i] = {positions[i][0], positions[i][1]};
        }
    }
    const std::vector<uint8_t> image = capture();
    EXPECT_EQ(image.size(), 175208u + 2 * 6 * 8);
    EXPECT_EQ(wordAt(image, NativeWord + 2), 0xFFFFFFFFFFFFFFFEull) << "-2, sign-extended";
    PreparedRendererState prepared(state, image);
    prepared.commit();
    EXPECT_EQ(withoutChangedFlags(capture()), image);
}

TEST_F(StateCaptureTest, TemporaryRenderTargetOverridesCannotBeSaved) {
    RenderTarget* borrowed = reinterpret_cast<RenderTarget*>(&standIn);
    const RenderTargetKey key(0x100000, 320, 2, Framebuffer::Type::Color);
    state.renderTargetManager->overrides.emplace(key, borrowed);
    EXPECT_EQ(failureOf([&] { capture(); }),
              "Cannot save temporary render target overrides completed_core=175000 completed_native=0 "
              "completed_enhanced=0");
    state.renderTargetManager->overrides.clear();
    enhancedTargets.overrides.emplace(key, borrowed);
    EXPECT_EQ(failureOf([&] { capture(); }),
              "Cannot save temporary render target overrides completed_core=175000 completed_native=96 "
              "completed_enhanced=0");
    enhancedTargets.overrides.clear();
    // A tracked image that runs past the end of RDRAM has no valid extent to save.
    state.framebufferManager.get(0x7FF000, 2, 320, 240);
    EXPECT_EQ(failureOf([&] { capture(); }),
              "Invalid saved framebuffer RAM extent completed_core=175000 completed_native=0 completed_enhanced=0");
}

// --- the round trip and the commit ----------------------------------------------------------------------

TEST_F(StateCaptureTest, CommitRestoresEverySectionAndOnlyTheImageChangedFlagsDiffer) {
    dirtyEverything();
    const std::vector<uint8_t> saved = capture();

    // Move everything on, then restore.
    state.rdpHalf1 = 1;
    state.viHistory.pushFactor(5);
    presents.viHistory.pushFactor(6);
    shared.targetRate = 60;
    queue.counter = 3;
    state.framebufferRenderer->advanceFrame(false);
    dp.fill(0);
    dmem.fill(0);
    imem.fill(0);
    state.rdp->reset();
    state.rdp->tmem.fill(0);
    state.framebufferManager.usedTimestamp = 77;
    shared.framebufferManager->writeTimestamp = 88;
    const std::vector<uint8_t> moved = capture();
    ASSERT_NE(moved, saved);

    PreparedRendererState prepared(state, saved);
    EXPECT_EQ(capture(), moved) << "nothing changes before commit";
    prepared.commit();
    EXPECT_TRUE(prepared.committed());
    const std::vector<uint8_t> again = capture();
    EXPECT_EQ(wordAt(again, ColorImageWord + 4), 1u) << "colour image changed";
    EXPECT_EQ(wordAt(again, ColorImageWord + 6), 1u) << "depth image changed";
    EXPECT_EQ(withoutChangedFlags(again), saved);
    EXPECT_EQ(state.framebufferManager.usedTimestamp, 0u);
    EXPECT_EQ(shared.framebufferManager->writeTimestamp, 0u);
}

TEST_F(StateCaptureTest, CommitMakesEachOfItsResets) {
    const std::vector<uint8_t> saved = capture();
    // Live objects a restore replaces or resets, one per step.
    RDP* oldRDP = state.rdp.get();
    state.rdp->replacementLookup = reinterpret_cast<ReplacementLookup*>(&standIn);
    state.renderTargetManager->targets.emplace(RenderTargetKey(0x100000, 320, 2, Framebuffer::Type::Color),
                                               emptyTarget());
    state.framebufferManager.get(0x100000, 2, 320, 240);
    state.framebufferManager.regionsTMEM.emplace_back();
    state.framebufferManager.reinterpretPoolUsed[3] = 2;
    state.framebufferManager.operationSlot = 3;
    enhancedTargets.targets.emplace(RenderTargetKey(0x200000, 640, 2, Framebuffer::Type::Depth),
                                    emptyTarget());
    shared.framebufferManager->get(0x200000, 2, 640, 480);
    interpreter.currentGBI = state.rdp->gbi;
    interpreter.uCodeTextAddress = 0x1000;
    interpreter.uCodeDataAddress = 0x2000;
    interpreter.extendedOpcode = 0x33;
    interpreter.extendedEnabled = true;
    state.rsp->slotAddresses[2] = 0x1234;
    state.rsp->viewProjIndex = 9;
    state.drawStatus.changed = 0;
    state.spriteCommand.address = 0x4000;
    state.drawCallLights = true;
    Framebuffer* changed = &state.framebufferManager.framebuffers.begin()->second;
    state.changedFramebuffers.push_back(changed);
    shared.outputSlots[1].active = true;
    shared.outputSlots[0].presentId = 9;
    shared.outputSources[0].push_back({});
    shared.colorImageAddresses.push_back(0x100000);
    shared.colorImageAddressSet.insert(0x100000);
    // A target without textures: the restore only has to drop it.
    presents.ramTarget = std::make_unique<RenderTarget>(0, Framebuffer::Type::Color, rhi::RenderMultisampling{}, false);
    presents.presentChangePool.changes[1].inUse = true;
    log.events.clear();

    PreparedRendererState prepared(state, saved);
    EXPECT_TRUE(log.events.empty());
    prepared.commit();
    const std::vector<std::string> expectedLog = {
        "framebuffers destroyAll",              // 1
        "queue destroyRenderFramebuffers",      // 1
        "renderer setFrameCounter 0",           // 5
        "queue setFrameCounter 0",              // 5
        "queue resetInterpolationHistory",      // 12
        "renderer resetFrameLists",             // 14
        "queue resetFramebufferRendererFrame",  // 14
    };
    EXPECT_EQ(log.events, expectedLog);
    // 2, 3: the managers hold the saved (empty) contents; the bookkeeping is forgotten.
    EXPECT_TRUE(state.renderTargetManager->targets.empty());
    EXPECT_TRUE(state.framebufferManager.framebuffers.empty());
    EXPECT_TRUE(state.framebufferManager.regionsTMEM.empty());
    EXPECT_EQ(state.framebufferManager.reinterpretPoolUsed[3], 0u);
    EXPECT_EQ(state.framebufferManager.operationSlot, 0u);
    EXPECT_TRUE(enhancedTargets.targets.empty());
    EXPECT_TRUE(shared.framebufferManager->framebuffers.empty());
    // 4: a new RDP that keeps the replacement source and the RDP command table.
    EXPECT_NE(state.rdp.get(), oldRDP);
    EXPECT_EQ(state.rdp->replacementLookup, reinterpret_cast<ReplacementLookup*>(&standIn));
    EXPECT_NE(state.rdp->gbi, nullptr);
    EXPECT_EQ(state.rdp->state, &state);
    // 6: the next task identifies its microcode again.
    EXPECT_EQ(interpreter.currentGBI, nullptr);
    EXPECT_EQ(interpreter.uCodeTextAddress, 0xFFFFFFFFu);
    EXPECT_EQ(interpreter.uCodeDataAddress, 0xFFFFFFFFu);
    // The same task addresses as before are looked up again (the zeroed RDRAM holds no microcode
    // the database knows), where before the restore they named the table in use.
    ::testing::internal::CaptureStderr();
    interpreter.loadUCodeGBI(0x1000, 0x2000, true);
    const std::string lookup = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lookup.rfind("Unable to find a matching GBI", 0), 0u) << lookup;
    EXPECT_EQ(interpreter.uCodeTextAddress, 0xFFFFFFFFu) << "an unknown pair is not kept";
    EXPECT_EQ(interpreter.currentGBI, nullptr);
    // 7: the RSP starts clean.
    EXPECT_EQ(state.rsp->slotAddresses[2], 0u);
    EXPECT_EQ(state.rsp->viewProjIndex, 0u);
    // 8, 9: every attribute reloads and a new framebuffer pair begins.
    EXPECT_EQ(state.drawStatus.changed, 0x0FFFFFFFu);
    EXPECT_TRUE(state.rdp->colorImageChanged);
    EXPECT_TRUE(state.rdp->depthImageChanged);
    // 10, 11.
    EXPECT_EQ(state.spriteCommand.address, 0u);
    EXPECT_FALSE(state.drawCallLights);
    EXPECT_TRUE(state.changedFramebuffers.empty());
    EXPECT_EQ(interpreter.extendedOpcode, 0);
    EXPECT_FALSE(interpreter.extendedEnabled);
    // 13: interpolation output.
    EXPECT_FALSE(shared.outputSlots[1].active);
    EXPECT_EQ(shared.outputSlots[0].presentId, 0u);
    EXPECT_TRUE(shared.outputSources[0].empty());
    EXPECT_TRUE(shared.colorImageAddresses.empty());
    EXPECT_TRUE(shared.colorImageAddressSet.empty());
    // 15: the present side's RAM target and change pool.
    EXPECT_EQ(presents.ramTarget, nullptr);
    EXPECT_FALSE(presents.presentChangePool.changes[1].inUse);

    prepared.commit();
    EXPECT_EQ(log.events.size(), expectedLog.size()) << "a second commit does nothing";
}

TEST_F(StateCaptureTest, APreparedStateDroppedUncommittedChangesNothing) {
    dirtyEverything();
    const std::vector<uint8_t> saved = capture();
    log.events.clear();
    state.rdpHalf2 = 5;
    state.rdp->otherMode.H = 0;
    dmem[3] = 0x77;
    state.framebufferManager.get(0x300000, 2, 320, 240);
    const RDP* rdp = state.rdp.get();
    {
        PreparedRendererState prepared(state, saved);
    }
    EXPECT_EQ(state.rdp.get(), rdp);
    EXPECT_EQ(state.rdpHalf2, 5u);
    EXPECT_EQ(state.rdp->otherMode.H, 0u);
    EXPECT_EQ(dmem[3], 0x77);
    EXPECT_EQ(state.framebufferManager.framebuffers.size(), 1u);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(StateCaptureTest, TheBridgeFormCommitsWithoutThrowing) {
    dirtyEverything();
    const std::vector<uint8_t> saved = capture();
    state.rdpHalf1 = 0;
    static_assert(noexcept(std::declval<BridgePreparedRendererState&>().commit()));
    std::unique_ptr<dazaredovir::renderer::PreparedRendererState> prepared =
        std::make_unique<BridgePreparedRendererState>(state, saved);
    EXPECT_EQ(state.rdpHalf1, 0u);
    prepared->commit();
    EXPECT_EQ(state.rdpHalf1, 0x12345678u);
    EXPECT_THROW(BridgePreparedRendererState(state, std::vector<uint8_t>(saved.begin(), saved.end() - 1)),
                 std::runtime_error);
}

TEST_F(StateCaptureTest, ARendererWithoutItsServicesIsRefusedClearly) {
    state.external.sharedQueueResources = nullptr;
    EXPECT_EQ(failureOf([&] { capture(); }), "Renderer state capture needs a set-up renderer");
    state.external.sharedQueueResources = &shared;
    application->core.DPC_TMEM_REG = nullptr;
    EXPECT_EQ(failureOf([&] { capture(); }), "Renderer state capture needs a set-up renderer");
}

// --- framebuffers with native buffers, on the recording driver ---------------------------------------

class StateCaptureBufferTest : public StateCaptureTest {
protected:
    StateCaptureBufferTest() { state.external.framebufferGraphicsWorker = &fullSync.worker; }

    static constexpr uint32_t Address = 0x100000;
    static constexpr uint32_t Bytes = 16 * 4 * 2;

    // A framebuffer of 16 x 4 16-bit pixels with one buffer of each kind, filled with `seed`'s bytes.
    void addFramebuffer(uint8_t seed) {
        Framebuffer& fb = state.framebufferManager.framebuffers[Address];
        fb.addressStart = Address;
        fb.addressEnd = Address + Bytes;
        fb.siz = 2;
        fb.width = 16;
        fb.height = 4;
        fb.largestImageBytes = Bytes;
        NativeTarget& native = fb.nativeTarget;
        native.readBuffers.resize(2); // one more than the history holds
        native.writeBuffers.resize(1);
        native.readBufferCount = 1;
        native.writeBufferCount = 1;
        native.readBuffers[0].nativeBuffer = fullSync.device.createBuffer(
            {Bytes, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED,
             false});
        native.readBuffers[0].bufferSize = Bytes;
        native.writeBuffers[0].readbackBuffer =
            fullSync.device.createBuffer({Bytes, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
        native.writeBuffers[0].readbackSize = Bytes;
        fill(*native.readBuffers[0].nativeBuffer, seed);
        fill(*native.writeBuffers[0].readbackBuffer, uint8_t(seed + 1));
    }

    static void fill(rhi::RenderBuffer& buffer, uint8_t seed) {
        auto* bytes = static_cast<uint8_t*>(buffer.map(0, nullptr));
        for (uint32_t i = 0; i < Bytes; ++i) {
            bytes[i] = uint8_t(seed + i * 3);
        }
        buffer.unmap(0, nullptr);
    }

    re64_test::FullSyncRig& fullSync = re64_test::sharedFullSyncRig();
};

TEST_F(StateCaptureBufferTest, NativeBuffersRoundTripThroughACommit) {
    addFramebuffer(10);
    const std::vector<uint8_t> saved = capture();
    addFramebuffer(50);
    ASSERT_NE(capture(), saved);
    {
        PreparedRendererState prepared(state, saved);
        prepared.commit();
    }
    EXPECT_EQ(withoutChangedFlags(capture()), saved);
    const NativeTarget& native = state.framebufferManager.framebuffers.at(Address).nativeTarget;
    ASSERT_NE(native.readBuffers.at(0).nativeBuffer, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(native.readBuffers[0].nativeBuffer->map(0, nullptr));
    EXPECT_EQ(bytes[5], uint8_t(10 + 5 * 3)) << "the restored GPU-local buffer holds the saved bytes";
    native.readBuffers[0].nativeBuffer->unmap(0, nullptr);
}

TEST_F(StateCaptureBufferTest, AFailedBufferAllocationOfEitherSideIsReportedAndChangesNothing) {
    addFramebuffer(10);
    const std::vector<uint8_t> valid = capture();
    rhi::RecordingDevice& device = fullSync.device;
    const std::string completed = " completed_core=175000 completed_native=0 completed_enhanced=0";
    struct Fault {
        const char* name;
        bool restore;
        const char* failure; // the message's start, before the driver's reason
    };
    const Fault rows[] = {
        {"snapshot", false, "Cannot allocate native framebuffer snapshot: "},
        {"restored buffer", true, "Cannot allocate restored native framebuffer buffer: "},
    };
    for (const Fault& row : rows) {
        SCOPED_TRACE(row.name);
        device.failCreation(rhi::RecordingObjectKind::Buffer, device.creationCount(rhi::RecordingObjectKind::Buffer) + 1);
        const std::string failure =
            failureOf([&] { row.restore ? void(PreparedRendererState(state, valid)) : void(capture()); });
        EXPECT_EQ(failure.rfind(row.failure, 0), 0u) << failure;
        // A capture's message ends with the bytes it had completed.
        EXPECT_EQ(failure.size() > completed.size() && failure.ends_with(completed), !row.restore) << failure;
        // The next capture writes the same image as one that never failed: nothing live changed.
        EXPECT_EQ(capture(), valid);
    }
    EXPECT_TRUE(log.events.empty()) << "nothing was reset";
}

TEST_F(StateCaptureBufferTest, AFailedCreationForARestoredTargetGivesItsMessageAndTheDriverReason) {
    // A four-sample colour target of 16 x 8 whose texture image is put in by hand.
    RenderTargetManager saved;
    saved.multisampling.sampleCount = 4;
    saved.targets.emplace(RenderTargetKey(Address, 16, 2, Framebuffer::Type::Color), [&] {
        auto target = std::make_unique<RenderTarget>(Address, Framebuffer::Type::Color, saved.multisampling, false);
        target->width = 16;
        target->height = 8;
        return target;
    }());
    FramebufferManager noFramebuffers;
    StateIO::Writer managers;
    StateIO::managers(managers, {}, saved, noFramebuffers);
    std::vector<uint8_t> image = std::move(managers.image);
    // Words: count, flag, 4 x 2 locations, HDR, two timestamps, target count, key (4), geometry (8).
    constexpr size_t Present = 1 + 1 + 8 + 1 + 2 + 1 + 4 + 8;
    ASSERT_EQ(wordAt(image, Present), 0u);
    const rhi::RenderFormat format = RenderTarget::colorBufferFormat(false);
    std::vector<frame_test::StateImage> samples(4, frame_test::StateImage(16 * 8 * 4));
    for (size_t s = 0; s < samples.size(); ++s) {
        for (size_t i = 0; i < samples[s].size(); ++i) {
            samples[s][i] = uint8_t(i * 5 + s);
        }
    }
    StateTexture record = frame_test::stateTextureOf(format, 16, 8, samples);
    StateIO::Writer texture;
    bool present = true;
    texture.field(present);
    texture.field(record.nativeSamples);
    texture.field(record.deltaSamples);
    uint64_t count = record.blocks.size();
    texture.count(count, 8192);
    for (std::vector<uint8_t>& block : record.blocks) {
        texture.bytes(block, StateIO::FileBudget);
    }
    image.erase(image.begin() + Present * 8, image.begin() + (Present + 1) * 8);
    image.insert(image.begin() + Present * 8, texture.image.begin(), texture.image.end());

    const StateIO::GPUContext gpu{&fullSync.worker, rhi::RenderShaderFormat::SPIRV};
    const auto restore = [&] {
        StateIO::Reader reader(image);
        RenderTargetManager targets;
        FramebufferManager framebuffers;
        StateIO::managers(reader, gpu, saved, targets, framebuffers);
        StateIO::check(reader.atEnd(), "Trailing renderer save-state data");
    };
    rhi::RecordingDevice& device = fullSync.device;
    using Kind = rhi::RecordingObjectKind;
    const uint32_t textures = device.creationCount(Kind::Texture);
    const uint32_t views = device.creationCount(Kind::TextureView);
    ASSERT_EQ(failureOf(restore), "");
    // The target's view, then its resolve texture and that one's view come last.
    const uint32_t texturesMade = device.creationCount(Kind::Texture) - textures;
    const uint32_t viewsMade = device.creationCount(Kind::TextureView) - views;
    ASSERT_GE(viewsMade, 2u);
    struct Row {
        Kind kind;
        uint32_t nth; // among the restore's creations of `kind`
        const char* failure;
    };
    const Row rows[] = {
        {Kind::TextureView, viewsMade - 1, "Cannot create restored target view: "},
        {Kind::Texture, texturesMade, "Cannot allocate restored resolve target: "},
        {Kind::TextureView, viewsMade, "Cannot create restored resolve view: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failure);
        device.failCreation(row.kind, device.creationCount(row.kind) + row.nth);
        const std::string failure = failureOf(restore);
        EXPECT_EQ(failure.rfind(row.failure, 0), 0u) << failure;
        EXPECT_GT(failure.size(), std::string(row.failure).size()) << "the driver's reason follows";
    }
    EXPECT_EQ(failureOf(restore), "") << "no fault left behind";
}

TEST_F(StateCaptureBufferTest, ABufferCorruptedInTheImageIsRefusedAndNothingLiveChanges) {
    addFramebuffer(10);
    const std::vector<uint8_t> valid = capture();
    // The read buffer's record after the native pattern, counts and the framebuffer's 30 words
    // before it: its size word, its run length, then the zstd frame.
    const size_t record = (NativeWord + 9 + 30) * 8;
    ASSERT_EQ(wordAt(valid, record / 8), Bytes);
    struct Corruption {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* failure;
    };
    const std::vector<Corruption> rows = {
        {"size above 8 MiB", [&](auto& image) { setWord(image, record / 8, 8388609); },
         "Invalid native framebuffer buffer size"},
        {"size unlike the frame's", [&](auto& image) { image[record] = Bytes - 1; },
         "Invalid native framebuffer compressed extent"},
        {"run longer than the image", [&](auto& image) { image[record + 8 + 6] = 0x10; },
         "Invalid renderer save-state byte extent"},
        {"frame body damaged", [&](auto& image) {
             const uint64_t length = image[record + 8];
             image[record + 16 + length - 2] ^= 0xFF; // inside the content checksum or last block
         },
         "Corrupt native framebuffer state"},
    };
    for (const Corruption& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> image = valid;
        row.change(image);
        EXPECT_EQ(failureOf([&] { PreparedRendererState prepared(state, image); }), row.failure);
    }
    EXPECT_EQ(capture(), valid) << "the live renderer is unchanged";
}

} // namespace state_capture_test
