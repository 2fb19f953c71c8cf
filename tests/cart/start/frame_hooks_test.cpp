// The hooks the test game's own frames call, read while the seeded module plays with the stick held
// right: every frame's routine opens its arena through the frame hook (the pacing block at the
// arena's start, counted by the game), its camera pass files a sample of the shape's step in bank 0,
// its joypad read goes through the modern input routing (a Jump sampled by the shell reaches the
// game as A, a press the counter counts), its player control goes through the modern player control
// (under the modern scheme the borrowed fine-aim pass moves the player, with state 11 and the
// movement lent, in place of the game's own state-zero update; without it the game's own update
// runs every frame), and every finished image is handed to the renderer, those of the frames after
// the press with the packet of the CPU's effect over them.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_run.hpp"
#include "cart_save_states.hpp"
#include "frame_log.hpp"
#include "renderer_double.hpp"
#include "seeded_run.hpp"

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "enhancements/render_metadata.hpp"
#include "fine_aim_handler.h"
#include "frame_list.h"
#include "test_support/child_process.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cart_test::frame_hooks {
namespace {

namespace e = dwg::enhancements;

constexpr uint32_t kReads = 12;

std::vector<std::string> lines_with(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

TEST(CartFrameHooks, TheGamesOwnFramesCallTheFrameCameraInputAndEffectHooks) {
    TempFolder folder;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder.path() / "seed-kit");
    const uint32_t next_frame = symbol_address("cart_frame_index");
    const uint32_t paced = symbol_address("cart_paced_frames");
    const uint32_t presses = symbol_address("cart_press_count");
    const uint32_t arena = symbol_address("frame_list");
    const uint32_t camera_matrix = symbol_address("cart_camera_matrix") & 0x1FFFFFFFu;
    const uint32_t camera_id = ((symbol_address("cart_draw_part") + 4) & 0x1FFFFFFCu) + 2 + 1;
    const uint32_t framebuffers = symbol_address("framebuffers") & 0x1FFFFFFFu;
    const uint32_t player = symbol_address("cart_player");
    const uint32_t player_frames = symbol_address("cart_player_frames");
    const uint32_t native_updates = symbol_address("cart_native_state_zero");
    const uint32_t sprite_x = symbol_address("cart_sprite_x");

    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &profile;
        options.held_buttons = 0;
        options.stick_x = 1.0f;
        options.while_running = [&] {
            wait_for_frame(next_frame, 3);
            for (uint32_t i = 0; i < kReads; ++i) {
                // The game counts a paced frame before it logs the frame: between the two reads of
                // the next frame the count lies between the first and the second plus one.
                const uint32_t before = frame_index(next_frame);
                const uint32_t count = running_guest_word(paced);
                const uint32_t after = frame_index(next_frame);
                std::printf("paced %u %u %u\n", before, count, after);
                std::vector<e::CameraSample> samples;
                {
                    std::lock_guard lock(e::camera_samples_mutex);
                    samples = e::camera_samples[0];
                }
                // Between the frame hook's reset of the bank and the camera pass the bank is empty.
                if (samples.size() == 1) {
                    std::printf("camera %08X %08X %g %g\n", samples[0].matrix_address, samples[0].camera_id,
                                samples[0].view[12], samples[0].view[13]);
                }
                std::printf("block %08X %08X\n", running_guest_word(arena + 8), running_guest_word(arena + 12));
                wait_for_frame(next_frame, after + 1);
            }
            // Within a frame the held word changes: the game writes its controller's read, the routing
            // writes the Jump over it, and the borrowed pass lends its buttons for a while. A read from
            // here can fall anywhere in that, so the word is read until it shows `want`, through at
            // most four frames; what it showed last is printed.
            const auto held_through_four_frames = [&](uint32_t want) {
                const uint32_t until = frame_index(next_frame) + 4;
                uint32_t held = running_guest_word(e::joypad_held_word);
                while (held != want && frame_index(next_frame) < until) {
                    std::this_thread::yield();
                    held = running_guest_word(e::joypad_held_word);
                }
                wait_for_frame(next_frame, until);
                return held;
            };
            const uint32_t presses_before = running_guest_word(presses);
            e::sample_direct_actions(0, true, false);
            const uint32_t held = held_through_four_frames(CART_BUTTON_A);
            std::printf("jump held %X presses %u\n", held, running_guest_word(presses) - presses_before);
            e::sample_direct_actions(0, false, false);
            const uint32_t let_go = held_through_four_frames(0);
            std::printf("jump let go %X presses %u\n", let_go, running_guest_word(presses) - presses_before);
            // What the borrowed pass's handler saw in the last frame: the state byte and the held word.
            std::printf("borrowed state %X held %X native %u of %u sprite %u\n",
                        running_guest_word(player + CART_FINE_AIM_SEEN_STATE) >> 24,
                        running_guest_word(player + CART_FINE_AIM_SEEN_HELD), running_guest_word(native_updates),
                        running_guest_word(player_frames), running_guest_word(sprite_x));
            e::set_modern_controls(false);
            wait_for_frame(next_frame, frame_index(next_frame) + 2);
            const uint32_t native_from = running_guest_word(native_updates);
            const uint32_t frames_from = running_guest_word(player_frames);
            wait_for_frame(next_frame, frame_index(next_frame) + 4);
            std::printf("native %u of %u\n", running_guest_word(native_updates) - native_from,
                        running_guest_word(player_frames) - frames_from);
            e::set_modern_controls(true);
            std::printf("frames drawn %u\n", frame_index(next_frame));
        };
        run_cartridge(cart_dir(), folder.path() / "run", options);
        for (const std::string& line : renderer_double::log_lines()) {
            if (line.rfind("cpu_framebuffer", 0) == 0) std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.out << child.err;

    // The frame hook's count follows the frames drawn.
    const std::vector<std::string> counts = lines_with(child.out, "paced ");
    ASSERT_EQ(counts.size(), kReads) << child.out;
    for (const std::string& line : counts) {
        uint32_t before = 0, count = 0, after = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%u %u %u", &before, &count, &after), 3) << line;
        EXPECT_GE(count, before) << line;
        EXPECT_LE(count, after + 1) << line;
    }
    // Its block at the arena's start: the refresh rate for a frame every VI.
    const auto block = e::frame_pacing_block(CART_FRAME_CADENCE);
    char expected_block[32];
    std::snprintf(expected_block, sizeof expected_block, "%08X %08X", block[1].w0, block[1].w1);
    for (const std::string& line : lines_with(child.out, "block ")) EXPECT_EQ(line, expected_block);

    // One sample a frame, of the shape's step: the camera moves with the shape.
    const std::vector<std::string> cameras = lines_with(child.out, "camera ");
    ASSERT_GE(cameras.size(), kReads / 2) << child.out;
    std::set<float> steps;
    for (const std::string& line : cameras) {
        unsigned matrix = 0, id = 0;
        float x = -1, y = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%x %x %g %g", &matrix, &id, &x, &y), 4) << line;
        EXPECT_EQ(matrix, camera_matrix) << line;
        EXPECT_EQ(id, camera_id) << line;
        EXPECT_EQ(y, 2.0f) << line;
        EXPECT_GE(x, 0.0f) << line;
        EXPECT_LT(x, float(CART_SHAPE_STEPS)) << line;
        steps.insert(x);
    }
    EXPECT_GE(steps.size(), cameras.size() / 2) << child.out;

    // The Jump the shell sampled is A to the game: one press while held, none after.
    EXPECT_EQ(lines_with(child.out, "jump held "), std::vector<std::string>{"8000 presses 1"}) << child.out;
    EXPECT_EQ(lines_with(child.out, "jump let go "), std::vector<std::string>{"0 presses 1"}) << child.out;

    // Under the modern scheme the borrowed pass ran in the game's frames: its handler saw state 11 and
    // the stick's movement lent as C-Right, the game's own state-zero update ran in none but the
    // frames of the Jump's two edges, which give state zero its buttons back, and the sprite moved
    // right. Without the scheme the game's own update runs every frame.
    const std::vector<std::string> borrowed = lines_with(child.out, "borrowed ");
    ASSERT_EQ(borrowed.size(), 1u) << child.out;
    unsigned state = 0, held = 0, native = 0, controlled = 0, x = 0;
    ASSERT_EQ(std::sscanf(borrowed[0].c_str(), "state %x held %x native %u of %u sprite %u", &state, &held, &native,
                          &controlled, &x),
              5)
        << borrowed[0];
    EXPECT_EQ(state, 11u) << borrowed[0];
    EXPECT_NE(held & CART_BUTTON_C_RIGHT, 0u) << borrowed[0];
    EXPECT_GE(controlled, kReads) << borrowed[0];
    EXPECT_LE(native, 2u) << borrowed[0];
    EXPECT_GT(x, CART_SPRITE_START_X) << borrowed[0];
    const std::vector<std::string> native_only = lines_with(child.out, "native ");
    ASSERT_EQ(native_only.size(), 1u) << child.out;
    unsigned updates = 0, frames = 0;
    ASSERT_EQ(std::sscanf(native_only[0].c_str(), "%u of %u", &updates, &frames), 2) << native_only[0];
    EXPECT_GE(frames, 3u) << native_only[0];
    EXPECT_NEAR(double(updates), double(frames), 1.0) << native_only[0];

    // Every frame's finished image went to the renderer, the two framebuffers in turn; the press's
    // frames, a run of them, with the effect's packet (a pixel record for every pixel of the picture
    // and a rain operation for each pixel of the row), the others with none.
    const std::vector<std::string> drawn = lines_with(child.out, "frames drawn ");
    ASSERT_EQ(drawn.size(), 1u) << child.out;
    const std::vector<std::string> completions = lines_with(child.out, "cpu_framebuffer ");
    ASSERT_GE(completions.size(), std::stoul(drawn[0])) << child.out;
    const uint32_t packet = 6 + 5 * CART_PICTURE_WIDTH * CART_PICTURE_HEIGHT + 2 * CART_EFFECT_LENGTH;
    const uint32_t second_framebuffer = framebuffers + 2 * CART_PICTURE_WIDTH * CART_PICTURE_HEIGHT;
    std::string effects;
    unsigned previous = 0;
    for (const std::string& line : completions) {
        unsigned address = 0, operands = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%x operands %u", &address, &operands), 2) << line;
        EXPECT_TRUE(address == framebuffers || address == second_framebuffer) << line;
        EXPECT_NE(address, previous) << line;
        EXPECT_TRUE(operands == 0 || operands == packet) << line;
        effects += operands != 0 ? 'E' : '.';
        previous = address;
    }
    const std::string run_of_effects(CART_EFFECT_FRAMES, 'E');
    const size_t first_effect = effects.find('E');
    EXPECT_EQ(effects.substr(std::min(first_effect, effects.size()), CART_EFFECT_FRAMES), run_of_effects) << effects;
    EXPECT_EQ(std::count(effects.begin(), effects.end(), 'E'), CART_EFFECT_FRAMES) << effects;
}

} // namespace
} // namespace cart_test::frame_hooks
