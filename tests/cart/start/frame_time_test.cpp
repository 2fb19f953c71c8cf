// The frame hook and the diagnostic level transition at the test game's own routines, from the
// module built once (the seeded one), called through the cartridge's forwarders after the game's
// run: the frame routine lays out its arena and frame words and the hook's text at its place writes
// the frame pacing block there; the main loop's pass runs the diagnostic hook on a copy of its
// context, and on the thirtieth stable pass the inserted text calls the test game's stand-ins for
// the level change and animation group routines with the copy, leaving the game's context alone.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_run.hpp"
#include "child_values.hpp"
#include "scratch_memory.hpp"
#include "seeded_run.hpp"

#include "dazaredovir/audio.hpp"
#include "enhancements/display_list_blocks.hpp"
#include "enhancements/render_metadata.hpp"
#include "mipself/elf_file.hpp"
#include "native_hud/effects_capture.hpp"
#include "recomp.h"
#include "recomp/game_status.hpp"
#include "test_support/child_process.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The cartridge's forwarders of the frame zone's routines.
extern "C" {
void dwg_fwd_cart_cart_frame_start(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_main_loop_pass(uint8_t* rdram, recomp_context* ctx);
}

namespace cart_test::frame_time {
namespace {

namespace e = dwg::enhancements;

constexpr uint32_t kStackTop = 0x80800000u - 0x100;
constexpr uint32_t kArena = 0x80400000u;
constexpr uint32_t kImage = 0x80500000u;

using Scratch = ScratchMemory;

gpr extended(uint32_t value) { return static_cast<gpr>(static_cast<int32_t>(value)); }

std::vector<uint32_t> reported_activities;
void record_activity(dazaredovir::AudioActivity activity) {
    reported_activities.push_back(static_cast<uint32_t>(activity));
}

// The frame routine on scratch memory holding the console's TV type and the frame the capture
// opens, with the last frame's metadata in bank 0.
void call_the_frame_routine() {
    Scratch memory;
    memory.store(0x80000300u, 1);         // NTSC
    memory.store(0x800A392Cu, 320);       // video mode 0: 320 x 240
    memory.store(0x800A3930u, 240);
    memory.store(0x800FECB0u, kImage);    // the image the game is finishing
    memory.store_byte(0x800A51B0u, 16);   // in gameplay
    {
        std::lock_guard lock(e::camera_samples_mutex);
        e::camera_samples[0].push_back(e::CameraSample{});
        e::camera_samples_complete[0] = false;
        e::matrix_generations[0].push_back(e::MatrixGeneration{0x200000u, 2});
        e::matrix_generations_complete[0] = false;
    }
    recomp_context ctx{};
    ctx.r29 = extended(kStackTop);
    ctx.r4 = extended(kArena);
    ctx.r5 = 64;
    ctx.r6 = 2;
    dwg_fwd_cart_cart_frame_start(memory.rdram(), &ctx);
    print("frame.v0", ctx.r2);
    for (uint32_t i = 0; i < 8; ++i) print("frame.block." + std::to_string(i), memory.word(kArena + 4 * i));
    {
        std::lock_guard lock(e::camera_samples_mutex);
        print("frame.bank0", e::camera_samples[0].size() + e::matrix_generations[0].size());
        print("frame.bank0_complete", e::camera_samples_complete[0] && e::matrix_generations_complete[0]);
    }
    print("frame.capture", dwg::framebuffer_effects::capture_provider().frame_address());
    for (size_t i = 0; i < reported_activities.size(); ++i) print("frame.activity." + std::to_string(i), reported_activities[i]);
}

// Thirty passes of the main loop in stable gameplay, the game's registers each a marker of its own.
void call_the_main_loop(uint32_t record) {
    Scratch memory;
    memory.store_byte(0x800A51B0u, 16);
    memory.store(0x800FB124u, 412);
    memory.store_half(0x800A323Cu, 40);
    recomp_context ctx{};
    gpr* const registers[] = {&ctx.r4, &ctx.r5, &ctx.r6, &ctx.r7, &ctx.r8, &ctx.r31};
    for (size_t i = 0; i < std::size(registers); ++i) *registers[i] = extended(0x1000u * static_cast<uint32_t>(i + 1) + 0x11u);
    ctx.r29 = extended(kStackTop);
    ctx.mips3_float_mode = 1;
    ctx.f_odd = &ctx.f1.u32l;
    for (int pass = 1; pass <= 30; ++pass) {
        recomp_context before;
        std::memcpy(&before, &ctx, sizeof before);
        dwg_fwd_cart_cart_main_loop_pass(memory.rdram(), &ctx);
        before.r2 = 1; // the routine's own answer
        if (std::memcmp(&before, &ctx, sizeof before) != 0) std::printf("pass %d changed the game's context\n", pass);
        if (pass == 29) print("level.before", memory.word(record) | memory.word(record + 32));
    }
    for (uint32_t i = 0; i < 9; ++i) print("level.record." + std::to_string(i), memory.word(record + 4 * i));
}

std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

TEST(CartFrameTime, TheGamesFrameRoutineGetsThePacingBlockAndTheMainLoopChangesLevelThroughTheStandIns) {
    TempFolder folder;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder.path() / "seed-kit");
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* found = elf.find_symbol("cart_level_record");
    ASSERT_NE(found, nullptr);
    const uint32_t record = found->value;

    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &profile;
        run_cartridge(cart_dir(), folder.path() / "run", options);
        // The game has quit; the routines now run as a running game's main thread would run them, the
        // audio phase going to a recorder instead of the closed output.
        recomp::exited.store(false);
        dazaredovir::audio_callbacks_t audio{};
        audio.set_audio_activity = record_activity;
        dazaredovir::set_audio_callbacks(audio);
        dwg::framebuffer_effects::reset_capture();
        setenv("DWG_DIAGNOSTIC_LEVEL", "1,0,2,3,7", 1);
        call_the_frame_routine();
        call_the_main_loop(record);
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.out << child.err;
    const std::map<std::string, std::string> values = values_of(child.out);
    auto value = [&](const std::string& key) {
        const auto at = values.find(key);
        return at == values.end() ? std::string("missing") : at->second;
    };

    // The block at the arena's start, the cursor past it; cadence 2 asks for 30 frames a second.
    EXPECT_EQ(value("frame.v0"), hex(0xFFFFFFFF80400020ull));
    const auto block = e::frame_pacing_block(2);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(value("frame.block." + std::to_string(2 * i)), hex(block[i].w0)) << i;
        EXPECT_EQ(value("frame.block." + std::to_string(2 * i + 1)), hex(block[i].w1)) << i;
    }
    EXPECT_EQ(value("frame.block.3"), "1e");
    EXPECT_EQ(value("frame.bank0"), "0");
    EXPECT_EQ(value("frame.bank0_complete"), "1");
    EXPECT_EQ(value("frame.capture"), hex(kImage & 0x1FFFFFFFu));
    EXPECT_EQ(value("frame.activity.0"), "1") << "ordinary play";
    EXPECT_EQ(value("frame.activity.1"), "missing");

    // Nothing before the thirtieth pass; then a0..a3, t0, the two stack words and the stack pointer
    // 0x20 below the game's, and the group.
    EXPECT_EQ(child.out.find("changed the game's context"), std::string::npos) << child.out;
    EXPECT_EQ(value("level.before"), "0");
    const std::vector<std::string> expected = {"1", "0", "2", "3", "7", "1", "0", hex(kStackTop - 0x20), "7"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(value("level.record." + std::to_string(i)), expected[i]) << i;
    }
    EXPECT_NE(child.err.find("DWG_A7_NATIVE_LEVEL_REQUEST source=40 level=1 character=0 arrival=2 mode=3 group=7\n"),
              std::string::npos)
        << child.err;
}

} // namespace
} // namespace cart_test::frame_time
