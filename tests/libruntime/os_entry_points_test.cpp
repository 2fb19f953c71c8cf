#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "dazaredovir/audio.hpp"
#include "dazaredovir/input.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"
#include "recomp/os_entry_points.h"
#include "test_support/child_process.hpp"

// The register conventions of the OS entry points, checked against guest memory and the console
// OS layer's own state.
namespace {

constexpr size_t memory_size = 0x800000;
constexpr uint64_t stack_pointer = 0xFFFFFFFF80200000ull; // sign-extended, as guest code holds it

class EntryPoints : public ::testing::Test {
protected:
    EntryPoints() : memory_(new uint8_t[memory_size]()) { ctx_.r29 = stack_pointer; }

    uint8_t* rdram() { return memory_.get(); }
    uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(rdram() + (address & 0x1FFFFFFFu)); }
    uint8_t& byte(uint32_t address) { return rdram()[(address & 0x1FFFFFFFu) ^ 3u]; }
    uint16_t& half(uint32_t address) {
        return *reinterpret_cast<uint16_t*>(rdram() + ((address & 0x1FFFFFFFu) ^ 2u));
    }
    uint32_t& stack(uint32_t offset) { return word(static_cast<uint32_t>(stack_pointer) + offset); }

    std::unique_ptr<uint8_t[]> memory_;
    recomp_context ctx_{};
};

uint64_t sign_extended(uint32_t value) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

// The timer is r4, r5 is skipped, the countdown is the pair r6:r7, the interval the stack words at
// +16:+20, then the queue (+24) and the message (+28).
TEST_F(EntryPoints, SetTimerTakesTheAlignedPairAndTheStackWords) {
    constexpr uint32_t timer = 0x80100000;
    ctx_.r4 = sign_extended(timer);
    ctx_.r5 = 0xDEADBEEF;
    ctx_.r6 = 0x00000001;
    ctx_.r7 = sign_extended(0x80000002);
    stack(16) = 0x00000003;
    stack(20) = 0x00000004;
    stack(24) = 0x80300000;
    stack(28) = 0x55;
    ctx_.r2 = 0x77;
    uint64_t before = dazaredovir::time_now();
    osSetTimer_recomp(rdram(), &ctx_);
    uint64_t after = dazaredovir::time_now();

    auto* record = reinterpret_cast<dazaredovir::OSTimer*>(rdram() + (timer & 0x1FFFFFFFu));
    constexpr uint64_t countdown = 0x0000000180000002ull;
    EXPECT_EQ(record->interval, 0x0000000300000004ull);
    EXPECT_GE(record->deadline, before + countdown);
    EXPECT_LE(record->deadline, after + countdown);
    EXPECT_EQ(record->mq, 0x80300000u);
    EXPECT_EQ(record->msg, 0x55u);
    EXPECT_EQ(ctx_.r2, 0u);
}

// The high word goes to r2 and the low word to r3, each sign-extended.
TEST_F(EntryPoints, GetTimeSplitsTheTimeIntoSignExtendedHalves) {
    ctx_.r4 = 0x00000001;
    ctx_.r5 = sign_extended(0x80000000);
    osSetTime_recomp(rdram(), &ctx_);
    osGetTime_recomp(rdram(), &ctx_);
    EXPECT_EQ(ctx_.r2, 1u);
    EXPECT_EQ(ctx_.r3 >> 32, 0xFFFFFFFFu);
    EXPECT_GE(static_cast<uint32_t>(ctx_.r3), 0x80000000u); // the time went on from 0x180000000
}

struct ExtensionCase {
    const char* name;
    std::function<void(uint8_t*, recomp_context*)> call;
    uint64_t r2;
};

TEST_F(EntryPoints, ResultsAreSignOrZeroExtendedAsEachFunctionSays) {
    // A thread record of priority -1 for osGetThreadPri.
    constexpr uint32_t thread = 0x80010000;
    reinterpret_cast<dazaredovir::OSThread*>(rdram() + (thread & 0x1FFFFFFFu))->priority = -1;
    reinterpret_cast<dazaredovir::OSThread*>(rdram() + (thread & 0x1FFFFFFFu))->id = -7;
    static uint32_t frequency_seen = 0;
    dazaredovir::audio_callbacks_t audio{};
    audio.set_frequency = [](uint32_t hertz) { frequency_seen = hertz; };
    // Queued frames well beyond 2^31 bytes of audio.
    audio.queued_frames = []() -> size_t { return 0x30000000; };
    dazaredovir::set_audio_callbacks(audio);
    dazaredovir::set_audio_frequency(48000);

    const ExtensionCase cases[] = {
        {"osGetThreadPri", [](uint8_t* r, recomp_context* c) { c->r4 = sign_extended(thread); osGetThreadPri_recomp(r, c); },
         0xFFFFFFFFFFFFFFFFull},
        {"osGetThreadId", [](uint8_t* r, recomp_context* c) { c->r4 = sign_extended(thread); osGetThreadId_recomp(r, c); },
         sign_extended(static_cast<uint32_t>(-7))},
        {"osVirtualToPhysical", [](uint8_t* r, recomp_context* c) { c->r4 = sign_extended(0xC0000010); osVirtualToPhysical_recomp(r, c); },
         0x00000000C0000010ull},
        {"osVirtualToPhysical direct", [](uint8_t* r, recomp_context* c) { c->r4 = sign_extended(0x80123456); osVirtualToPhysical_recomp(r, c); },
         0x00123456ull},
        {"osAiGetLength", [](uint8_t* r, recomp_context* c) { osAiGetLength_recomp(r, c); },
         0x00000000C0000000ull - 1600}, // 0.5 frames of 48 kHz stereo are held back
        {"osAiSetFrequency", [](uint8_t* r, recomp_context* c) { c->r4 = sign_extended(0x90000000); osAiSetFrequency_recomp(r, c); },
         0x0000000090000000ull},
        {"osAiGetStatus", [](uint8_t* r, recomp_context* c) { osAiGetStatus_recomp(r, c); }, 0},
        {"__osSetFpcCsr", [](uint8_t* r, recomp_context* c) { c->r4 = 0x01000800; __osSetFpcCsr_recomp(r, c); }, 0},
        {"osVoiceInit", [](uint8_t* r, recomp_context* c) { osVoiceInit_recomp(r, c); }, 11},
        {"osPfsFreeBlocks", [](uint8_t* r, recomp_context* c) { osPfsFreeBlocks_recomp(r, c); }, 1},
        {"osPfsAllocateFile", [](uint8_t* r, recomp_context* c) { osPfsAllocateFile_recomp(r, c); }, 1},
        {"osPfsDeleteFile", [](uint8_t* r, recomp_context* c) { osPfsDeleteFile_recomp(r, c); }, 1},
        {"osPfsFileState", [](uint8_t* r, recomp_context* c) { osPfsFileState_recomp(r, c); }, 1},
        {"osPfsFindFile", [](uint8_t* r, recomp_context* c) { osPfsFindFile_recomp(r, c); }, 1},
        {"osPfsReadWriteFile", [](uint8_t* r, recomp_context* c) { osPfsReadWriteFile_recomp(r, c); }, 1},
        {"osPfsChecker", [](uint8_t* r, recomp_context* c) { osPfsChecker_recomp(r, c); }, 1},
        {"osPfsInitPak", [](uint8_t* r, recomp_context* c) { osPfsInitPak_recomp(r, c); }, 1},
        {"osPfsRepairId", [](uint8_t* r, recomp_context* c) { osPfsRepairId_recomp(r, c); }, 1},
    };
    for (const auto& c : cases) {
        recomp_context ctx{};
        ctx.r2 = 0x1234;
        c.call(rdram(), &ctx);
        EXPECT_EQ(ctx.r2, c.r2) << c.name;
    }
    EXPECT_EQ(frequency_seen, 0x90000000u);
    dazaredovir::set_audio_callbacks({});
    dazaredovir::set_audio_frequency(48000);
}

TEST_F(EntryPoints, FunctionsWithoutAResultLeaveR2Alone) {
    const std::pair<const char*, recomp_func_t*> cases[] = {
        {"__osDisableInt", __osDisableInt_recomp},
        {"__osRestoreInt", __osRestoreInt_recomp},
        {"osSetIntMask", osSetIntMask_recomp},
        {"osInvalDCache", osInvalDCache_recomp},
        {"osWritebackDCache", osWritebackDCache_recomp},
        {"osWritebackDCacheAll", osWritebackDCacheAll_recomp},
        {"osUnmapTLBAll", osUnmapTLBAll_recomp},
        {"osYieldThread", osYieldThread_recomp},
        {"osCreateViManager", osCreateViManager_recomp},
        {"osVoiceSetWord", osVoiceSetWord_recomp},
        {"osVoiceGetReadData", osVoiceGetReadData_recomp},
        {"osDpSetStatus", osDpSetStatus_recomp},
    };
    for (const auto& [name, function] : cases) {
        recomp_context ctx{};
        ctx.r2 = 0xFFFFFFFF8BADF00Dull;
        ctx.r3 = 0x42;
        function(rdram(), &ctx);
        EXPECT_EQ(ctx.r2, 0xFFFFFFFF8BADF00Dull) << name;
        EXPECT_EQ(ctx.r3, 0x42u) << name;
    }
}

// Each pair of written bits clears (lower bit) or sets (upper bit) one status bit; both or
// neither leave it alone. The cases run in order on the one status word, which is the process's:
// the first clears what earlier tests left.
TEST_F(EntryPoints, DpStatusPairsSetClearOrKeepTheirBit) {
    struct Step {
        uint32_t write;
        uint32_t status;
    };
    const Step steps[] = {
        {0x15, 0x80}, // clear all three
        {0x03, 0x80}, // both bits of pair 0: unchanged
        {0x02, 0x81}, // set 0x1
        {0x03, 0x81}, // both: unchanged
        {0x00, 0x81}, // neither: unchanged
        {0x01, 0x80}, // clear 0x1
        {0x08, 0x82}, // set 0x2
        {0x20, 0x86}, // set 0x4
        {0x2A, 0x87}, // set all three
        {0x15, 0x80}, // clear all three
        {0x3C, 0x80}, // pairs 1 and 2 both: unchanged
        {0x06, 0x80 | 0x1}, // pair 0 set, pair 1 clear
        {0xFFFFFFC0, 0x81}, // bits outside the pairs do nothing
    };
    for (const Step& step : steps) {
        recomp_context ctx{};
        ctx.r4 = sign_extended(step.write);
        osDpSetStatus_recomp(rdram(), &ctx);
        osDpGetStatus_recomp(rdram(), &ctx);
        EXPECT_EQ(ctx.r2, step.status) << "after writing " << std::hex << step.write;
    }
}

dazaredovir::input::connected_device_info_t channels_but_one(int controller) {
    return {controller == 1 ? 0u : 1u, controller == 2 ? 1u : 0u};
}

bool channel_input(int controller, uint16_t* buttons, float* x, float* y) {
    *buttons = static_cast<uint16_t>(0x1000 * (controller + 1) + 0x0F);
    *x = controller == 0 ? 1.0f : 0.0f;
    *y = controller == 3 ? -1.0f : 0.0f;
    return true;
}

// Pad 1 reports no controller: its six guest bytes keep what they held.
TEST_F(EntryPoints, ControllerReadsWriteOnlyThePadsWithoutAnError) {
    dazaredovir::input::set_callbacks({nullptr, channel_input, nullptr, channels_but_one});
    constexpr uint32_t pattern = 0x80020003;
    constexpr uint32_t status = 0x80020010;
    ctx_.r4 = sign_extended(0x80020100);
    ctx_.r5 = sign_extended(pattern);
    ctx_.r6 = sign_extended(status);
    byte(pattern) = 0xEE;
    osContInit_recomp(rdram(), &ctx_);
    EXPECT_EQ(ctx_.r2, 0u);
    EXPECT_EQ(byte(pattern), 0x0D); // channels 0, 2 and 3
    EXPECT_EQ(half(status), 5u);
    EXPECT_EQ(byte(status + 3), 0u);
    EXPECT_EQ(byte(status + 4 + 3), 8u); // channel 1: no response
    EXPECT_EQ(byte(status + 8 + 2), 1u); // channel 2 has a pak

    constexpr uint32_t pads = 0x80030002; // halfword-aligned, as the guest's array may be
    for (uint32_t i = 0; i < 24; ++i) {
        byte(pads + i) = static_cast<uint8_t>(0xA0 + i);
    }
    recomp_context ctx{};
    ctx.r2 = 0x99;
    ctx.r4 = sign_extended(pads);
    osContGetReadData_recomp(rdram(), &ctx);
    EXPECT_EQ(ctx.r2, 0x99u);

    int8_t full_x = 0, full_y = 0, down_x = 0, down_y = 0;
    dazaredovir::convert_to_n64_range(1.0f, 0.0f, full_x, full_y);
    dazaredovir::convert_to_n64_range(0.0f, -1.0f, down_x, down_y);
    ASSERT_NE(full_x, 0);
    ASSERT_NE(down_y, 0);
    struct Expected {
        uint16_t button;
        int8_t x, y;
    };
    const Expected expected[] = {{0x100F, full_x, full_y}, {0, 0, 0}, {0x300F, 0, 0}, {0x400F, down_x, down_y}};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t record = pads + 6 * i;
        if (i == 1) {
            for (uint32_t k = 0; k < 6; ++k) {
                EXPECT_EQ(byte(record + k), 0xA0 + 6 + k) << "pad 1 byte " << k;
            }
            continue;
        }
        EXPECT_EQ(half(record), expected[i].button) << "pad " << i;
        EXPECT_EQ(static_cast<int8_t>(byte(record + 2)), expected[i].x) << "pad " << i;
        EXPECT_EQ(static_cast<int8_t>(byte(record + 3)), expected[i].y) << "pad " << i;
        EXPECT_EQ(byte(record + 4), 0u) << "pad " << i;
        EXPECT_EQ(byte(record + 5), 0xA0 + 6 * i + 5) << "pad " << i << " padding";
    }
    dazaredovir::input::set_callbacks({});
}

TEST_F(EntryPoints, PakFileCountIsZeroAndEveryPakCallAnswersNoPak) {
    word(0x80040000) = 0x11111111;
    word(0x80040004) = 0x22222222;
    ctx_.r4 = sign_extended(0x80040100);
    ctx_.r5 = sign_extended(0x80040000);
    ctx_.r6 = sign_extended(0x80040004);
    osPfsNumFiles_recomp(rdram(), &ctx_);
    EXPECT_EQ(word(0x80040000), 0u);
    EXPECT_EQ(word(0x80040004), 0u);
    EXPECT_EQ(ctx_.r2, 1u);
}

TEST(EntryPointsFatal, DpSetNextBufferEndsTheProcessAfterItsMessage) {
    auto child = dwg::test::run_in_child([] {
        recomp_context ctx{};
        uint8_t memory[16] = {};
        osDpSetNextBuffer_recomp(memory, &ctx);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    const std::string message = "osDpSetNextBuffer was reached after a supposedly completed HLE graphics task.\n";
    const std::string exit_line =
        "Exiting with exit status '1'. Function osDpSetNextBuffer_recomp, at file "
        "lib/R64AdazizIvazavo/libruntime/src/os_device_entry_points.cpp:";
    EXPECT_EQ(child.err.substr(0, message.size()), message);
    EXPECT_EQ(child.err.substr(message.size(), exit_line.size()), exit_line);
}

} // namespace
