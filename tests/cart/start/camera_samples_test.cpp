// The render metadata of the test game's graphics task, from the module built once: the game's
// producer site and camera routine file a camera sample in bank 0 through the inserted hook texts,
// and its model matrix routine tags its matrix load with the owner and files the owner's generation
// there; then the game submits its frame's task (scheduler flags 0x23, its list in bank 0's arena).
// The console OS layer asks the three graphics-task queries in order, and the renderer double
// receives the filed sample and generation with the task. The game's HUD frame follows, a frame of
// its own whose list lies in no bank: its queries come after, and it carries neither; then the
// frames of the game's loop, each asked the same three queries of its own scheduler record, each
// carrying the sample and the generation its own frame filed in bank 0.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_run.hpp"
#include "renderer_double.hpp"
#include "seeded_run.hpp"

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "mipself/elf_file.hpp"
#include "test_support/child_process.hpp"

#include <cstdio>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cart_test::camera_samples {
namespace {

namespace e = dwg::enhancements;

// The queries in the order the layer asked them, from the submitting guest thread.
std::mutex queries_mutex;
std::vector<std::string> queries; // guarded by queries_mutex

void record(const char* query, uint32_t task) {
    char line[64];
    std::snprintf(line, sizeof line, "query %s %08X", query, task);
    std::lock_guard lock(queries_mutex);
    queries.emplace_back(line);
}

bool is_frame(uint8_t* rdram, uint32_t task) {
    record("is_frame", task);
    return e::graphics_task_is_frame(rdram, task);
}

uint32_t framebuffer(uint8_t* rdram, uint32_t task) {
    record("framebuffer", task);
    return e::graphics_task_framebuffer(rdram, task);
}

e::GraphicsTaskMetadata metadata(uint8_t* rdram, uint32_t task) {
    record("metadata", task);
    return e::graphics_task_metadata(rdram, task);
}

uint32_t symbol(const mipself::ElfFile& elf, const char* name) {
    const mipself::Symbol* found = elf.find_symbol(name);
    if (found == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return found->value;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::vector<std::string> lines_starting(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

TEST(CartCameraSamples, TheFramesTaskCarriesTheSampleTheGamesCameraRoutineFiled) {
    TempFolder folder;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder.path() / "seed-kit");
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const uint32_t record_address = symbol(elf, "cart_gfx_record");
    const uint32_t task = record_address + 16;
    const uint32_t hud_task = symbol(elf, "hud_record") + 16;
    const uint32_t hud_framebuffer = symbol(elf, "hud_framebuffer") & 0x1FFFFFFFu;
    const uint32_t command = symbol(elf, "cart_camera_command");
    const uint32_t matrix = symbol(elf, "cart_camera_matrix") & 0x1FFFFFFFu;
    const uint32_t site = symbol(elf, "cart_draw_part") + 4;
    const uint32_t model_command = symbol(elf, "cart_model_command");
    const uint32_t model_matrix = symbol(elf, "cart_model_matrix") & 0x1FFFFFFFu;
    const uint32_t owner = symbol(elf, "cart_blood_slots");

    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &profile;
        options.events.graphics_task_is_frame = is_frame;
        options.events.graphics_task_framebuffer = framebuffer;
        options.events.graphics_task_metadata = metadata;
        options.watched_words = {command, command + 4, record_address + 12, model_command, model_command + 4};
        run_cartridge(cart_dir(), folder.path() / "run", options);
        // The owner's lifetime as the game left it: its birth in the frame, nothing since.
        std::printf("owner generation %llu\n", static_cast<unsigned long long>(dwg_effect_generation(owner)));
        {
            std::lock_guard lock(queries_mutex);
            for (const std::string& line : queries) std::printf("%s\n", line.c_str());
        }
        for (const std::string& line : renderer_double::log_lines()) {
            if (line.rfind("send_dl", 0) == 0) std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.out << child.err;

    // The three queries for each graphics task, in the layer's order; the loop's frames follow.
    const std::vector<std::string> queried = lines_starting(child.out, "query ");
    ASSERT_GT(queried.size(), 6u) << child.out;
    EXPECT_EQ(std::vector<std::string>(queried.begin(), queried.begin() + 6),
              (std::vector<std::string>{"query is_frame " + hex(task), "query framebuffer " + hex(task),
                                        "query metadata " + hex(task), "query is_frame " + hex(hud_task),
                                        "query framebuffer " + hex(hud_task), "query metadata " + hex(hud_task)}))
        << child.out;
    const uint32_t loop_task = symbol(elf, "cart_frame_record") + 16;
    for (size_t i = 6; i < queried.size(); ++i) {
        static const char* const order[] = {"is_frame", "framebuffer", "metadata"};
        EXPECT_EQ(queried[i], std::string("query ") + order[i % 3] + " " + hex(loop_task));
    }
    // The routine's matrix load, marked as the camera filed under its matrix.
    const std::vector<std::string> words = lines_starting(child.out, "word ");
    ASSERT_EQ(words.size(), 5u) << child.out;
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 3),
              (std::vector<std::string>{"word " + hex(command) + " 01000040",
                                        "word " + hex(command + 4) + " " + hex(matrix | 1),
                                        lines_starting(child.out, "word " + hex(record_address + 12)).at(0)}));
    // The model's matrix load, tagged with its owner's word index t: bits 0..15 and 16..17 in w0 (at
    // 0..15 and 20..21, with the tag bit 22), bits 18..20 in w1's low bits.
    const uint32_t t = (owner >> 2) & 0x1FFFFFu;
    EXPECT_EQ(words.at(3), "word " + hex(model_command) + " " + 
                               hex(0x01410000u | (t & 0xFFFFu) | ((t << 4) & 0x300000u)));
    EXPECT_EQ(words.at(4), "word " + hex(model_command + 4) + " " + hex(model_matrix | (t >> 18)));
    const std::string image = words.at(2).substr(words.at(2).rfind(' ') + 1);
    const uint32_t framebuffer_address = static_cast<uint32_t>(std::stoul(image, nullptr, 16)) & 0x1FFFFFFFu;

    // The renderer double got the frame flag, the image and the sample: the site with viewport 2
    // plus 1, the first camera lifecycle.
    const std::vector<std::string> sends = lines_starting(child.out, "send_dl gen");
    ASSERT_EQ(sends.size(), queried.size() / 3) << child.out;
    EXPECT_NE(sends[0].find(" frame 1 fb " + hex(framebuffer_address) + " meta 11"), std::string::npos) << sends[0];
    EXPECT_NE(sends[1].find(" frame 1 fb " + hex(hud_framebuffer) + " meta "), std::string::npos) << sends[1];
    // Every task but the HUD frame's carries it: the loop's frames file theirs in their own arena.
    EXPECT_EQ(lines_starting(child.out, "send_dl cameras"),
              std::vector<std::string>(sends.size() - 1, "send_dl cameras " + hex(matrix) + ":" +
                                                             hex((site & 0x1FFFFFFCu) + 2 + 1) + ":1"))
        << child.out;
    // And the model matrix's generation: the owner's lifetime, the first frame's, in every frame.
    EXPECT_EQ(lines_starting(child.out, "owner generation"), std::vector<std::string>{"owner generation 1"});
    EXPECT_EQ(lines_starting(child.out, "send_dl matrices"),
              std::vector<std::string>(sends.size() - 1, "send_dl matrices " + hex(model_matrix) + ":1"))
        << child.out;
}

} // namespace
} // namespace cart_test::camera_samples
