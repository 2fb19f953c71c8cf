// The per-frame publication hook: the checks of the game's frame timing and arena words as a table
// (the frame pacing block goes in whole at the arena cursor, a refusal writes nothing), the exact
// exit lines, and the order of what one frame does: deliver the host's messages, check, report the
// audio phase, open the effect capture, empty the current bank's metadata.

#include <gtest/gtest.h>

#include "dazaredovir/audio.hpp"
#include "dazaredovir/message_queues.hpp"
#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/frame_time_hooks.hpp"
#include "exit_paths.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory.hpp"
#include "modernization/game_globals.hpp"
#include "modernization/game_state.hpp"
#include "native_hud/effects_capture.hpp"
#include "render_metadata_world.hpp"
#include "test_support/child_process.hpp"
#include "thrown.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace frame_time_hooks_test {

using namespace dwg::enhancements;
namespace fx = dwg::framebuffer_effects;
using hook_harness::DisplayListBanks;

const char* const BadInterval = "invalid native NTSC frame interval";
const char* const BadCadence = "invalid native NTSC presentation cadence";
const char* const BadAllocation = "invalid native display-list allocation";
const char* const BadCursor = "native display-list cursor exceeds allocation";

// What the effect capture reads to open a frame: video mode 0, 320 x 240, the finishing image.
constexpr uint32_t VideoModeByte = 0x800FECA8u;
constexpr uint32_t VideoModeSizes = 0x800A392Cu;
constexpr uint32_t FinishingImage = 0x800FECB0u;
constexpr uint32_t Image = 0x80500000u;
// A guest message queue and its ring, for the host's pending messages.
constexpr uint32_t Queue = 0x80600000u;
constexpr uint32_t Ring = 0x80600100u;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

std::string text(const char* error) { return error == nullptr ? "passes" : error; }

// The frame words of a game running at 30 frames per second, its list at the head of bank 0.
struct FrameWords {
    uint32_t interval = 2;
    uint32_t tv_type = 1;
    uint8_t cadence = 2;
    DisplayListBanks banks;
    uint32_t cursor = DisplayListBanks{}.bank0;
};

void store_frame_words(const FrameWords& words) {
    memory().store_word(frame_time_words::frame_interval, words.interval);
    memory().store_word(frame_time_words::tv_type, words.tv_type);
    memory().store_byte(frame_time_words::cadence, words.cadence);
    hook_harness::store_display_list_banks(memory(), words.banks);
    memory().store_word(arena_cursor_word, words.cursor);
    memory().store_byte(VideoModeByte, 0);
    memory().store_word(VideoModeSizes, 320);
    memory().store_word(VideoModeSizes + 4, 240);
    memory().store_word(FinishingImage, Image);
}

CameraSample sample_at(uint32_t address) {
    CameraSample sample{};
    sample.matrix_address = address;
    sample.camera_id = 7;
    sample.generation = 1;
    return sample;
}

// Both banks hold a sample and a generation and are marked incomplete.
void fill_both_banks() {
    std::lock_guard lock(camera_samples_mutex);
    for (uint32_t bank = 0; bank < display_list_bank_count; ++bank) {
        camera_samples[bank] = {sample_at(0x200000u + bank)};
        camera_samples_complete[bank] = false;
        matrix_generations[bank] = {MatrixGeneration{0x200040u + bank, 3}};
        matrix_generations_complete[bank] = false;
    }
}

// "samples,complete,generations,complete" of one bank.
std::string bank_state(uint32_t bank) {
    std::lock_guard lock(camera_samples_mutex);
    return std::to_string(camera_samples[bank].size()) + "," + std::to_string(camera_samples_complete[bank]) + "," +
           std::to_string(matrix_generations[bank].size()) + "," + std::to_string(matrix_generations_complete[bank]);
}

bool frame_open() {
    try {
        fx::capture_provider().frame_address();
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

class FrameTimeHook : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        hook_harness::reset_render_metadata();
        fx::reset_capture();
        store_frame_words(FrameWords{});
    }
    void TearDown() override {
        dazaredovir::set_audio_callbacks({});
        fx::reset_capture();
        hook_harness::reset_render_metadata();
    }
};

TEST_F(FrameTimeHook, TheChecksAcceptTheFramesWordsOrRefuseThemWritingNothing) {
    struct Row {
        const char* name;
        std::function<void(FrameWords&)> change;
        const char* error;
    };
    const auto cursor_at = [](uint32_t bytes) {
        return [bytes](FrameWords& w) { w.cursor = w.banks.bank0 + bytes; };
    };
    const Row rows[] = {
        {"30 frames per second at the arena's start", [](FrameWords&) {}, nullptr},
        {"interval 1", [](FrameWords& w) { w.interval = 1; }, nullptr},
        {"interval 6", [](FrameWords& w) { w.interval = 6; }, nullptr},
        {"interval 12", [](FrameWords& w) { w.interval = 12; }, nullptr},
        {"interval 0", [](FrameWords& w) { w.interval = 0; }, BadInterval},
        {"interval 7", [](FrameWords& w) { w.interval = 7; }, BadInterval},
        {"interval 11", [](FrameWords& w) { w.interval = 11; }, BadInterval},
        {"interval 13", [](FrameWords& w) { w.interval = 13; }, BadInterval},
        {"TV type 0 (PAL)", [](FrameWords& w) { w.tv_type = 0; }, BadInterval},
        {"TV type 2", [](FrameWords& w) { w.tv_type = 2; }, BadInterval},
        {"cadence 1", [](FrameWords& w) { w.cadence = 1; }, nullptr},
        {"cadence 3", [](FrameWords& w) { w.cadence = 3; }, nullptr},
        {"cadence 0", [](FrameWords& w) { w.cadence = 0; }, BadCadence},
        {"cadence 4", [](FrameWords& w) { w.cadence = 4; }, BadCadence},
        {"capacity 3", [](FrameWords& w) { w.banks.capacity = 3; }, BadAllocation},
        {"capacity 4, cursor at the start", [](FrameWords& w) { w.banks.capacity = 4; }, nullptr},
        {"capacity 4, one command in", [](FrameWords& w) { w.banks.capacity = 4; w.cursor += 8; }, BadCursor},
        {"capacity 0x100000 from 0x80000000",
         [](FrameWords& w) { w.banks.capacity = 0x100000; w.banks.bank0 = w.cursor = 0x80000000u; }, nullptr},
        {"capacity 0x100000 past 8 MiB", [](FrameWords& w) { w.banks.capacity = 0x100000; }, BadCursor},
        {"capacity 0x100001", [](FrameWords& w) { w.banks.capacity = 0x100001; }, BadAllocation},
        {"bank 1", [](FrameWords& w) { w.banks.current = 1; w.cursor = w.banks.bank1 + 0x100; }, nullptr},
        {"bank 1, cursor in bank 0", [](FrameWords& w) { w.banks.current = 1; }, BadCursor},
        {"bank 2", [](FrameWords& w) { w.banks.current = 2; }, BadAllocation},
        {"cursor at 8 x capacity - 32", cursor_at(8 * 0x4000 - 32), nullptr},
        {"cursor 8 bytes further", cursor_at(8 * 0x4000 - 24), BadCursor},
        {"cursor below the arena", [](FrameWords& w) { w.cursor = w.banks.bank0 - 8; }, BadCursor},
        {"cursor not a multiple of 8", cursor_at(4), BadCursor},
        {"arena not a multiple of 8", [](FrameWords& w) { w.banks.bank0 = w.cursor = 0x80200004u; }, BadCursor},
        {"arena in KSEG1", [](FrameWords& w) { w.banks.bank0 = w.cursor = 0xA0200000u; }, nullptr},
        {"arena in KSEG1, cursor in KSEG0", [](FrameWords& w) { w.banks.bank0 = 0xA0200000u; }, BadCursor},
        {"arena mapped", [](FrameWords& w) { w.banks.bank0 = w.cursor = 0xC0200000u; }, BadCursor},
        {"arena physical", [](FrameWords& w) { w.banks.bank0 = w.cursor = 0x00200000u; }, BadCursor},
        {"arena running past 8 MiB", [](FrameWords& w) { w.banks.bank0 = w.cursor = 0x807E0008u; }, BadCursor},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        memory().clear();
        FrameWords words;
        row.change(words);
        store_frame_words(words);
        const std::vector<uint8_t> before = memory().snapshot();
        EXPECT_EQ(text(try_publish_native_frame_time(rdram())), text(row.error));
        const std::vector<hook_harness::ByteRange> changes = memory().changes_since(before);
        if (row.error != nullptr) {
            EXPECT_TRUE(changes.empty()) << "a refusal writes nothing";
            continue;
        }
        const uint32_t at = words.cursor & 0x1FFFFFFFu;
        const uint32_t cursor_offset = arena_cursor_word & 0x1FFFFFFFu;
        for (const hook_harness::ByteRange& change : changes) {
            const bool in_cursor = change.first >= cursor_offset && change.end <= cursor_offset + 4;
            const bool in_block = change.first >= at && change.end <= at + 32;
            EXPECT_TRUE(in_cursor || in_block) << "a write outside the block and the cursor at " << change.first;
        }
        EXPECT_EQ(memory().load_word(arena_cursor_word), words.cursor + 32);
        uint32_t address = words.cursor;
        for (const NativeGfxCommand& command : frame_pacing_block(words.cadence)) {
            EXPECT_EQ(memory().load_word(address), command.w0);
            EXPECT_EQ(memory().load_word(address + 4), command.w1);
            address += 8;
        }
    }
    EXPECT_EQ(text(try_publish_native_frame_time(nullptr)), "missing RDRAM");
}

TEST_F(FrameTimeHook, CadenceTwoAsksForThirtyFramesASecond) {
    ASSERT_EQ(try_publish_native_frame_time(rdram()), nullptr);
    const uint32_t bank0 = DisplayListBanks{}.bank0;
    // setRefreshRate is the block's second command: sub-opcode 9, w1 = 60 / 2.
    EXPECT_EQ(memory().load_word(bank0 + 8), frame_pacing_block(2)[1].w0);
    EXPECT_EQ(memory().load_word(bank0 + 12), 30u);
    EXPECT_EQ(memory().load_word(bank0 + 20), 1u) << "near clipping on";
}

TEST_F(FrameTimeHook, AFailedCheckEndsTheProgramWithTheWordsAsRead) {
    struct Row {
        const char* name;
        std::function<void(FrameWords&)> change;
        bool no_memory;
        std::string line;
    };
    const std::string prefix = "DWG native frame time: ";
    const Row rows[] = {
        {"no guest memory", [](FrameWords&) {}, true,
         prefix + "missing RDRAM ticks=-1 cadence=0 ntsc=-1 bank=-1 capacity=-1\n"},
        {"interval 7", [](FrameWords& w) { w.interval = 7; }, false,
         prefix + BadInterval + " ticks=7 cadence=2 ntsc=1 bank=0 capacity=16384\n"},
        {"TV type 0", [](FrameWords& w) { w.tv_type = 0; }, false,
         prefix + BadInterval + " ticks=2 cadence=2 ntsc=0 bank=0 capacity=16384\n"},
        {"cadence 0", [](FrameWords& w) { w.cadence = 0; }, false,
         prefix + BadCadence + " ticks=2 cadence=0 ntsc=1 bank=0 capacity=16384\n"},
        {"cadence 4", [](FrameWords& w) { w.cadence = 4; }, false,
         prefix + BadCadence + " ticks=2 cadence=4 ntsc=1 bank=0 capacity=16384\n"},
        {"capacity 3", [](FrameWords& w) { w.banks.capacity = 3; }, false,
         prefix + BadAllocation + " ticks=2 cadence=2 ntsc=1 bank=0 capacity=3\n"},
        {"bank 2", [](FrameWords& w) { w.banks.current = 2; }, false,
         prefix + BadAllocation + " ticks=2 cadence=2 ntsc=1 bank=2 capacity=16384\n"},
        {"cursor 8 bytes past 8 x capacity - 32",
         [](FrameWords& w) { w.banks.capacity = 64; w.cursor = w.banks.bank0 + 8 * 64 - 24; }, false,
         prefix + BadCursor + " ticks=2 cadence=2 ntsc=1 bank=0 capacity=64\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrameWords words;
        row.change(words);
        store_frame_words(words);
        EXPECT_TRUE(hook_harness::exits_with_line(
            [&] { dwg_publish_native_frame_time(row.no_memory ? nullptr : rdram()); }, row.line));
    }
}

// The order inside one frame, seen from the audio phase report: the host's message is already in
// its guest queue and the block written, the capture is not open yet and the bank still holds
// what the last frame filed.
struct SeenAtReport {
    int32_t queued = -1;
    uint32_t cursor = 0;
    bool frame_open = true;
    std::string bank;
    dazaredovir::AudioActivity activity{};
};
std::vector<SeenAtReport> reports;

void record_report(dazaredovir::AudioActivity activity) {
    reports.push_back({dazaredovir::MQ_GET_COUNT(dazaredovir::mesg_queue_record(rdram(), Queue)),
                       memory().load_word(arena_cursor_word), frame_open(), bank_state(1), activity});
}

TEST_F(FrameTimeHook, OneFrameDeliversChecksReportsOpensTheCaptureAndEmptiesTheCurrentBank) {
    namespace mod = dwg::modernization;
    FrameWords words;
    words.banks.current = 1;
    words.cursor = words.banks.bank1;
    store_frame_words(words);
    memory().store_byte(mod::globals::frontend_mode, mod::globals::frontend_gameplay);
    ASSERT_EQ(mod::audio_activity(rdram()), mod::activity::gameplay);
    osCreateMesgQueue(rdram(), Queue, Ring, 4);
    dazaredovir::enqueue_external_message(Queue, 0x55, false, false);
    fill_both_banks();
    reports.clear();
    dazaredovir::audio_callbacks_t audio{};
    audio.set_audio_activity = record_report;
    dazaredovir::set_audio_callbacks(audio);

    dwg_publish_native_frame_time(rdram());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].queued, 1) << "the host's message was delivered first";
    EXPECT_EQ(reports[0].cursor, words.banks.bank1 + 32) << "the checks and the block came before the report";
    EXPECT_FALSE(reports[0].frame_open) << "the capture opens after the report";
    EXPECT_EQ(reports[0].bank, "1,0,1,0") << "the bank is emptied last";
    EXPECT_EQ(reports[0].activity, mod::activity::gameplay);
    EXPECT_EQ(fx::capture_provider().frame_address(), Image & 0x1FFFFFFFu);
    EXPECT_EQ(bank_state(1), "0,1,0,1");
    EXPECT_EQ(bank_state(0), "1,0,1,0") << "only the bank being built";

    // The next frame, paused, in bank 0: the phase as the probe reads it, bank 0 emptied. A capture
    // that cannot open leaves the bank as it was, so the reset comes after it.
    fx::capture_provider().completed();
    words.banks.current = 0;
    words.cursor = words.banks.bank0;
    store_frame_words(words);
    memory().store_byte(mod::globals::pause_byte, 1);
    memory().store_byte(VideoModeByte, 15);
    fill_both_banks();
    EXPECT_EQ(hook_harness::thrown<std::invalid_argument>([] { dwg_publish_native_frame_time(rdram()); }),
              "Invalid native framebuffer video mode");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].activity, mod::activity::paused);
    EXPECT_EQ(bank_state(0), "1,0,1,0");
    memory().store_byte(VideoModeByte, 0);
    memory().store_word(arena_cursor_word, words.banks.bank0);
    dwg_publish_native_frame_time(rdram());
    EXPECT_EQ(bank_state(0), "0,1,0,1");
    EXPECT_EQ(bank_state(1), "1,0,1,0");
}

TEST_F(FrameTimeHook, TheHostsMessagesAreDeliveredBeforeAFailedCheckEndsTheProgram) {
    FrameWords words;
    words.interval = 7;
    store_frame_words(words);
    osCreateMesgQueue(rdram(), Queue, Ring, 4);
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        dazaredovir::audio_callbacks_t audio{};
        audio.set_audio_activity = [](dazaredovir::AudioActivity) { std::printf("reported\n"); };
        dazaredovir::set_audio_callbacks(audio);
        dazaredovir::enqueue_external_message(Queue, 0x55, false, false);
        dwg::game_hooks::set_fatal_exit_flush(
            [] {
                std::printf("queued %d\n", dazaredovir::MQ_GET_COUNT(dazaredovir::mesg_queue_record(rdram(), Queue)));
                std::fflush(stdout);
            },
            std::chrono::seconds(5));
        dwg_publish_native_frame_time(rdram());
    });
    EXPECT_TRUE(child.exited && child.status == 1);
    EXPECT_EQ(child.out, "queued 1\n") << "delivered, and no phase reported";
    EXPECT_EQ(child.err, std::string("DWG native frame time: ") + BadInterval +
                             " ticks=7 cadence=2 ntsc=1 bank=0 capacity=16384\n");
}

} // namespace frame_time_hooks_test
