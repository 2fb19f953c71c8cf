// The graphics-task queries the console OS layer asks for each submitted task: the scheduler
// record's checks and answers as a table, the exits of the two exiting forms, the bank a display
// list lies in, and the metadata record a task takes from the tables.

#include <gtest/gtest.h>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/shell_slots.hpp"
#include "exit_paths.hpp"
#include "guest_memory.hpp"
#include "render_metadata_world.hpp"
#include "thrown.hpp"

#include <stdexcept>
#include <string>

namespace graphics_task_metadata_test {

using namespace dwg::enhancements;
using hook_harness::DisplayListBanks;

const char* const BadContainer = "invalid OSScTask container";
const char* const NotNative = "graphics task does not require both native SP and DP";
const char* const BadImage = "invalid native graphics screen owner";

constexpr uint32_t Task = 0x80100010u;
constexpr uint32_t Image = 0x80180000u;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

std::string text(const char* error) { return error == nullptr ? "passes" : error; }

using hook_harness::thrown;

CameraSample sample_at(uint32_t address, uint32_t id) {
    CameraSample sample{};
    sample.matrix_address = address;
    sample.camera_id = id;
    sample.generation = 1;
    return sample;
}

class GraphicsTaskQueries : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        hook_harness::reset_render_metadata();
        hook_harness::store_display_list_banks(memory(), banks);
    }
    void TearDown() override { hook_harness::reset_render_metadata(); }

    DisplayListBanks banks;
};

TEST_F(GraphicsTaskQueries, TheSchedulerRecordDecidesFrameAndFramebuffer) {
    struct Row {
        uint32_t task;
        uint32_t flags;
        const char* error;
        bool frame;
    };
    const Row rows[] = {
        {0x80000010u, 0x23, nullptr, true},      // the container at 0x80000000
        {0x80000008u, 0x23, BadContainer, false}, // the container below KSEG0
        {0xC0000010u, 0x23, BadContainer, false}, // a mapped container
        {0x00000008u, 0x23, BadContainer, false}, // no room for a container
        {0x80100014u, 0x23, BadContainer, false}, // not a multiple of 8
        {0x807FFFA0u, 0x23, nullptr, true},      // container offset 0x7FFF90
        {0x807FFFA8u, 0x23, BadContainer, false}, // container offset 0x7FFF98
        {0xA0100010u, 0x03, nullptr, false},     // KSEG1, not the frame's last task
        {Task, 0x21, NotNative, false},
        {Task, 0x22, NotNative, false},
        {Task, 0x00, NotNative, false},
        {Task, 0xFF, nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "task " << row.task << " flags " << row.flags);
        memory().clear();
        if (row.task >= 0x80000010u && row.task < 0xC0000000u && row.task % 8 == 0 &&
            (row.task & 0x1FFFFFFFu) <= 0x7FFFA0u) {
            hook_harness::store_graphics_task(memory(), row.task, row.flags, 0x80100000u, 0);
        }
        bool frame = !row.frame;
        EXPECT_EQ(text(try_graphics_task_is_frame(rdram(), row.task, frame)), text(row.error));
        uint32_t framebuffer = 0x12345678u;
        EXPECT_EQ(text(try_graphics_task_framebuffer(rdram(), row.task, framebuffer)), text(row.error));
        if (row.error == nullptr) {
            EXPECT_EQ(frame, row.frame);
            EXPECT_EQ(framebuffer, row.frame ? 0x100000u : 0xFFFFFFFFu);
            EXPECT_EQ(graphics_task_is_frame(rdram(), row.task), row.frame);
            EXPECT_EQ(graphics_task_framebuffer(rdram(), row.task), framebuffer);
        } else {
            EXPECT_EQ(frame, !row.frame) << "a refusal writes nothing";
            EXPECT_EQ(framebuffer, 0x12345678u) << "a refusal writes nothing";
        }
    }
    bool frame = false;
    EXPECT_EQ(text(try_graphics_task_is_frame(nullptr, Task, frame)), BadContainer);
}

TEST_F(GraphicsTaskQueries, TheColourImageMustBeUsableBelow8MiBAndAMultipleOf8) {
    struct Row {
        uint32_t image;
        const char* error;
        uint32_t framebuffer;
    };
    const Row rows[] = {
        {0xA0100000u, nullptr, 0x100000u}, {0x80100000u, nullptr, 0x100000u}, {0x807FFFF8u, nullptr, 0x7FFFF8u},
        {0x80000000u, nullptr, 0u},        {0x80100004u, BadImage, 0},        {0x80800000u, BadImage, 0},
        {0x00100000u, BadImage, 0},        {0xC0100000u, BadImage, 0},        {0x9F800000u, BadImage, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "image " << row.image);
        hook_harness::store_graphics_task(memory(), Task, 0x23, row.image, 0);
        uint32_t framebuffer = 0x12345678u;
        EXPECT_EQ(text(try_graphics_task_framebuffer(rdram(), Task, framebuffer)), text(row.error));
        EXPECT_EQ(framebuffer, row.error == nullptr ? row.framebuffer : 0x12345678u);
    }
    // A task that does not end its frame has no image to check.
    hook_harness::store_graphics_task(memory(), Task, 0x03, 0x80100004u, 0);
    EXPECT_EQ(graphics_task_framebuffer(rdram(), Task), 0xFFFFFFFFu);
}

TEST_F(GraphicsTaskQueries, TheExitingFormsPrintTheirOneLineAndExitWithStatus1) {
    struct Row {
        const char* name;
        uint32_t task;
        uint32_t flags;
        uint32_t image;
        bool framebuffer_query;
        const char* line;
    };
    const Row rows[] = {
        {"is-frame, flags 0x21", Task, 0x21, Image, false,
         "SMR graphics task: graphics task does not require both native SP and DP (task=80100010)\n"},
        {"is-frame, bad container", 0x80000008u, 0x23, Image, false,
         "SMR graphics task: invalid OSScTask container (task=80000008)\n"},
        {"framebuffer, flags 0x21", Task, 0x21, Image, true,
         "SMR graphics image: graphics task does not require both native SP and DP (task=80100010)\n"},
        {"framebuffer, image not a multiple of 8", Task, 0x23, 0x80100004u, true,
         "SMR graphics image: invalid native graphics screen owner (task=80100010)\n"},
        {"framebuffer, image beyond 8 MiB", Task, 0x23, 0x80800000u, true,
         "SMR graphics image: invalid native graphics screen owner (task=80100010)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.task == Task) {
            hook_harness::store_graphics_task(memory(), row.task, row.flags, row.image, 0);
        }
        EXPECT_TRUE(hook_harness::exits_with_line(
            [&] {
                if (row.framebuffer_query) {
                    graphics_task_framebuffer(rdram(), row.task);
                } else {
                    graphics_task_is_frame(rdram(), row.task);
                }
            },
            row.line));
    }
}

TEST_F(GraphicsTaskQueries, ATaskTakesTheCamerasOfTheBankItsDisplayListLiesIn) {
    {
        std::lock_guard lock(camera_samples_mutex);
        camera_samples[0] = {sample_at(0x1000, 1), sample_at(0x2000, 2)};
        camera_samples[1] = {sample_at(0x3000, 3)};
        camera_samples_complete[1] = false; // as a save state may restore it
    }
    const uint32_t end0 = banks.bank0 + 8 * banks.capacity;
    struct Row {
        const char* name;
        uint32_t data;
        int bank; // -1: neither
    };
    const Row rows[] = {
        {"bank 0's first command", banks.bank0, 0},
        {"bank 0's last command", end0 - 8, 0},
        {"one past bank 0", end0, -1},
        {"bank 0 through KSEG1", banks.bank0 | 0x20000000u, 0},
        {"bank 0 as a physical address", banks.bank0 & 0x1FFFFFFFu, 0},
        {"bank 1", banks.bank1 + 0x100, 1},
        {"below bank 0", banks.bank0 - 8, -1},
        {"no display list", 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hook_harness::store_graphics_task(memory(), Task, 0x23, Image, row.data);
        const TaskCameras cameras = graphics_task_cameras(rdram(), Task);
        const std::vector<CameraSample> expected =
            row.bank < 0 ? std::vector<CameraSample>{} : hook_harness::filed_samples(static_cast<uint32_t>(row.bank));
        ASSERT_EQ(cameras.samples.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(cameras.samples[i].matrix_address, expected[i].matrix_address);
            EXPECT_EQ(cameras.samples[i].camera_id, expected[i].camera_id);
        }
        EXPECT_EQ(cameras.complete, row.bank != 1);
    }
    // Where both arenas hold the address, bank 0 is tested first.
    banks.bank1 = banks.bank0;
    hook_harness::store_display_list_banks(memory(), banks);
    hook_harness::store_graphics_task(memory(), Task, 0x23, Image, banks.bank0);
    EXPECT_EQ(graphics_task_cameras(rdram(), Task).samples.size(), 2u);
}

TEST_F(GraphicsTaskQueries, TheMetadataCarriesTheBanksTablesAndEveryScroll) {
    const TextureScrollRange scrolls[2] = {{0x1000, 0x1040, 7, 32, 64, 3, -4}, {0x2000, 0x2010, 9, 16, 16, 0, 0}};
    {
        std::lock_guard lock(camera_samples_mutex);
        camera_samples[1] = {sample_at(0x3000, 3)};
        matrix_generations[1] = {{0x4000, 5}, {0x4040, 6}};
        matrix_generations_complete[1] = false;
        matrix_generations[0] = {{0x5000, 8}};
    }
    {
        std::lock_guard lock(allocation_generations_mutex);
        texture_scrolls.assign(std::begin(scrolls), std::end(scrolls));
    }
    hook_harness::store_graphics_task(memory(), Task, 0x23, Image, banks.bank1);
    const GraphicsTaskMetadata in_bank = graphics_task_metadata(rdram(), Task);
    ASSERT_EQ(in_bank.camera_samples.size(), 1u);
    EXPECT_EQ(in_bank.camera_samples[0].matrix_address, 0x3000u);
    EXPECT_TRUE(in_bank.camera_samples_complete);
    ASSERT_EQ(in_bank.matrix_generations.size(), 2u);
    EXPECT_EQ(in_bank.matrix_generations[1].address, 0x4040u);
    EXPECT_EQ(in_bank.matrix_generations[1].generation, 6u);
    EXPECT_FALSE(in_bank.matrix_generations_complete);
    ASSERT_EQ(in_bank.texture_scrolls.size(), 2u);
    EXPECT_EQ(in_bank.texture_scrolls[0].phase_t, -4);
    EXPECT_EQ(in_bank.texture_scrolls[1].serial, 9u);

    // Outside both arenas: the defaults of the bank's members, but still every scroll.
    hook_harness::store_graphics_task(memory(), Task, 0x23, Image, 0x80700000u);
    const GraphicsTaskMetadata outside = graphics_task_metadata(rdram(), Task);
    EXPECT_TRUE(outside.camera_samples.empty());
    EXPECT_TRUE(outside.camera_samples_complete);
    EXPECT_TRUE(outside.matrix_generations.empty());
    EXPECT_FALSE(outside.matrix_generations_complete);
    EXPECT_EQ(outside.texture_scrolls.size(), 2u);

    // Bank 0 holds its generation with a set flag, as a fresh frame leaves it.
    hook_harness::store_graphics_task(memory(), Task, 0x23, Image, banks.bank0);
    const GraphicsTaskMetadata bank0 = graphics_task_metadata(rdram(), Task);
    ASSERT_EQ(bank0.matrix_generations.size(), 1u);
    EXPECT_TRUE(bank0.matrix_generations_complete);
}

TEST_F(GraphicsTaskQueries, TheCameraTaskAndTheArenaCapacityAreCheckedFirst) {
    struct Row {
        const char* name;
        uint32_t task;
        uint32_t capacity;
        const char* error; // null: no throw
    };
    const Row rows[] = {
        {"the last task offset", 0x807FFFC0u, 0x1000, nullptr},
        {"a task offset past it", 0x807FFFC8u, 0x1000, "Invalid camera task container"},
        {"a mapped task", 0xC0100010u, 0x1000, "Invalid camera task container"},
        {"a physical task", 0x00100010u, 0x1000, "Invalid camera task container"},
        {"the largest capacity", Task, 0x100000, nullptr},
        {"a capacity above it", Task, 0x100001, "Invalid camera task arena capacity"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        banks.capacity = row.capacity;
        hook_harness::store_display_list_banks(memory(), banks);
        if ((row.task >> 30) == 2u) {
            memory().store_word(row.task + 48, 0x80700000u); // outside both arenas
        }
        const std::string expected = row.error == nullptr ? "nothing thrown" : row.error;
        EXPECT_EQ(thrown([&] { graphics_task_metadata(rdram(), row.task); }), expected);
        EXPECT_EQ(thrown([&] { graphics_task_cameras(rdram(), row.task); }), expected);
    }
    EXPECT_EQ(thrown([&] { graphics_task_metadata(nullptr, Task); }), "Invalid camera task container");
}

TEST_F(GraphicsTaskQueries, TheQueriesChangeNothing) {
    {
        std::lock_guard lock(camera_samples_mutex);
        camera_samples[0] = {sample_at(0x1000, 1)};
        matrix_generations[0] = {{0x4000, 5}};
    }
    hook_harness::store_graphics_task(memory(), Task, 0x23, Image, banks.bank0);
    const std::vector<uint8_t> before = memory().snapshot();
    EXPECT_TRUE(graphics_task_is_frame(rdram(), Task));
    EXPECT_EQ(graphics_task_framebuffer(rdram(), Task), Image & 0x1FFFFFFFu);
    const GraphicsTaskMetadata metadata = graphics_task_metadata(rdram(), Task);
    EXPECT_EQ(metadata.camera_samples.size(), 1u);
    EXPECT_TRUE(memory().changes_since(before).empty());
    EXPECT_EQ(hook_harness::filed_samples(0).size(), 1u);
    std::lock_guard lock(camera_samples_mutex);
    EXPECT_EQ(matrix_generations[0].size(), 1u);
}

// The view lent to the shell forwards the three queries: a task that does not end a frame, then one
// that does, with its framebuffer and its bank's camera sample.
TEST_F(GraphicsTaskQueries, TheShellViewForwardsTheQueries) {
    ShellView view;
    {
        std::lock_guard lock(camera_samples_mutex);
        camera_samples[0] = {sample_at(0x1000, 1)};
    }
    hook_harness::store_graphics_task(memory(), Task, 0x03, Image, banks.bank0);
    EXPECT_FALSE(view.graphics_task_is_frame(rdram(), Task));
    hook_harness::store_graphics_task(memory(), Task, 0x23, Image, banks.bank0);
    EXPECT_TRUE(view.graphics_task_is_frame(rdram(), Task));
    EXPECT_EQ(view.graphics_task_framebuffer(rdram(), Task), Image & 0x1FFFFFFFu);
    EXPECT_EQ(view.graphics_task_metadata(rdram(), Task).camera_samples.size(), 1u);
}

} // namespace graphics_task_metadata_test
