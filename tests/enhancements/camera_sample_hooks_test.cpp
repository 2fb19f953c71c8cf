// The camera-pass hooks over synthetic camera matrices: producer sites, the capture into the
// thread's pending sample, filing it in the current bank under the matrix of the command and marking
// the command, the reflection pass's copies and restores, the camera lifecycle, and every refusal
// leaving the tables and the game's memory as they were.

#include <gtest/gtest.h>

#include "enhancements/camera_sample_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "guest_memory.hpp"
#include "render_metadata_world.hpp"
#include "thrown.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

namespace camera_sample_hooks_test {

using namespace dwg::enhancements;
using hook_harness::DisplayListBanks;

const char* const MissingOwnership = "Missing native camera producer ownership";
const char* const NoProducer = "Camera matrix copy has no current float producer";
const char* const BadRestore = "Invalid native camera restore command";
const char* const BadCommand = "Invalid native camera command address";
const char* const BadCopy = "Invalid native camera matrix copy";
const char* const NoOwner = "Camera restore has no saved matrix owner";

constexpr uint32_t Producer = 0x80063788u; // partDraw's site
constexpr uint32_t Command = 0x80210000u;  // a matrix command in bank 0's arena
constexpr uint32_t CameraLoad = 0x01000040u;
constexpr float Seed = 10.0f;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

using hook_harness::thrown;

void store_command(uint32_t address, uint32_t w0, uint32_t w1) {
    memory().store_word(address, w0);
    memory().store_word(address + 4, w1);
}

void store_float(uint32_t address, float value) { memory().store_word(address, std::bit_cast<uint32_t>(value)); }

std::array<float, 16> floats_of(const float (&matrix)[16]) {
    std::array<float, 16> floats;
    std::copy(std::begin(matrix), std::end(matrix), floats.begin());
    return floats;
}

class CameraSampleHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        hook_harness::reset_render_metadata();
        hook_harness::store_display_list_banks(memory(), DisplayListBanks{});
        hook_harness::store_camera_floats(memory(), 2, 1.5f, Seed);
    }
    void TearDown() override { hook_harness::reset_render_metadata(); }

    // One whole pass: the site, the capture and the command that loads the matrix at `matrix`.
    void pass(uint32_t producer, uint32_t role, uint32_t matrix, uint32_t command = Command) {
        dwg_begin_camera_pass(producer);
        dwg_capture_camera_sample(rdram(), role);
        store_command(command, CameraLoad, matrix);
        dwg_tag_camera_matrix(rdram(), command);
    }
};

TEST_F(CameraSampleHooks, AProducerSiteIsA4AlignedAddressBelow0x90000000) {
    struct Row {
        uint32_t producer;
        bool accepted;
    };
    for (const Row& row : {Row{Producer, true}, Row{0x80000000u, true}, Row{0x8FFFFFFCu, true},
                           Row{0x84B00F70u, true}, Row{0x90000000u, false}, Row{0x80063789u, false},
                           Row{0x8006378Au, false}, Row{0x7FFFFFFCu, false}, Row{0, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << row.producer);
        pending_camera_pass() = {};
        EXPECT_EQ(thrown([&] { dwg_begin_camera_pass(row.producer); }),
                  row.accepted ? "nothing thrown" : "Invalid native camera producer site");
        EXPECT_EQ(pending_camera_pass().producer, row.accepted ? row.producer : 0u);
    }
}

TEST_F(CameraSampleHooks, APassFilesItsSampleUnderTheMatrixAndMarksTheCommand) {
    for (const uint32_t role : {0u, 1u}) {
        SCOPED_TRACE(role);
        hook_harness::reset_render_metadata();
        dwg_camera_lifecycle_changed(); // generation 2
        pass(Producer, role, 0x00123450u);

        EXPECT_EQ(memory().load_word(Command), CameraLoad);
        EXPECT_EQ(memory().load_word(Command + 4), 0x00123451u) << "w1's low bits 001";
        const std::vector<CameraSample> filed = hook_harness::filed_samples(0);
        ASSERT_EQ(filed.size(), 1u);
        const CameraSample& sample = filed[0];
        EXPECT_EQ(sample.matrix_address, 0x123450u);
        EXPECT_EQ(sample.camera_id, 0x0006378Bu) << "the site's bits, viewport 2, plus 1";
        EXPECT_EQ(sample.generation, 2u);
        EXPECT_EQ(floats_of(sample.view), hook_harness::camera_floats(Seed + 100.0f * static_cast<float>(role)));
        EXPECT_EQ(floats_of(sample.projection), hook_harness::camera_floats(Seed + 200.0f));
        EXPECT_EQ(sample.billboard_lens, 1.5f);
        EXPECT_TRUE(hook_harness::filed_samples(1).empty());
        // The pending sample keeps its place-less copy; the pass is over.
        EXPECT_EQ(pending_camera_pass().producer, 0u);
        EXPECT_EQ(pending_camera_pass().sample.matrix_address, 0u);
        EXPECT_EQ(pending_camera_pass().sample.camera_id, 0x0006378Bu);
    }
}

TEST_F(CameraSampleHooks, ACaptureNeedsItsOwnPassAViewportAndARole) {
    EXPECT_EQ(thrown([&] { dwg_capture_camera_sample(rdram(), 0); }), MissingOwnership);
    dwg_begin_camera_pass(Producer);
    dwg_capture_camera_sample(rdram(), 0);
    EXPECT_EQ(thrown([&] { dwg_capture_camera_sample(rdram(), 0); }), MissingOwnership) << "one pass, one capture";

    dwg_begin_camera_pass(Producer);
    EXPECT_EQ(thrown([&] { dwg_capture_camera_sample(rdram(), 2); }), MissingOwnership);
    memory().store_word(camera_words::viewport, 4);
    EXPECT_EQ(thrown([&] { dwg_capture_camera_sample(rdram(), 0); }), MissingOwnership);
    memory().store_word(camera_words::viewport, 3);
    dwg_capture_camera_sample(rdram(), 0);
    EXPECT_EQ(pending_camera_pass().sample.camera_id, 0x00063788u + 3 + 1);
    // Sites above 0x8FFFFFFF cannot begin a pass, so the id keeps the site's low 29 bits.
    dwg_begin_camera_pass(0x8FFFFFFCu);
    memory().store_word(camera_words::viewport, 0);
    dwg_capture_camera_sample(rdram(), 1);
    EXPECT_EQ(pending_camera_pass().sample.camera_id, 0x0FFFFFFDu);
}

TEST_F(CameraSampleHooks, TheLensAndTheMatricesMustBeFinite) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        uint32_t address;
        float value;
        const char* error; // null: captured
    };
    const Row rows[] = {
        {"lens -0.0", camera_words::billboard_lens, -0.0f, nullptr},
        {"lens 0", camera_words::billboard_lens, 0.0f, nullptr},
        {"lens NaN", camera_words::billboard_lens, nan, "Invalid native billboard lens coefficient"},
        {"lens -1", camera_words::billboard_lens, -1.0f, "Invalid native billboard lens coefficient"},
        {"lens inf", camera_words::billboard_lens, inf, "Invalid native billboard lens coefficient"},
        {"view NaN", camera_words::projection_view + 60, nan, "Non-finite native camera sample"},
        {"projection -inf", camera_words::projection, -inf, "Non-finite native camera sample"},
        {"the other role's view", camera_words::perspective_view, nan, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hook_harness::store_camera_floats(memory(), 2, 1.5f, Seed);
        store_float(row.address, row.value);
        pending_camera_pass() = {};
        dwg_begin_camera_pass(Producer);
        EXPECT_EQ(thrown([&] { dwg_capture_camera_sample(rdram(), 0); }),
                  row.error == nullptr ? "nothing thrown" : row.error);
        EXPECT_EQ(pending_camera_pass().producer, 0u) << "a failing capture has ended its pass";
        EXPECT_EQ(pending_camera_pass().sample.camera_id, row.error == nullptr ? 0x0006378Bu : 0u);
        if (row.error == nullptr && row.address == camera_words::billboard_lens) {
            EXPECT_TRUE(std::signbit(pending_camera_pass().sample.billboard_lens) == std::signbit(row.value));
        }
    }
}

TEST_F(CameraSampleHooks, ANewCameraLifecycleBetweenCaptureAndTagRefusesTheCopy) {
    dwg_begin_camera_pass(Producer);
    dwg_capture_camera_sample(rdram(), 0);
    dwg_camera_lifecycle_changed(); // camInit
    store_command(Command, CameraLoad, 0x00123450u);
    const std::vector<uint8_t> before = memory().snapshot();
    EXPECT_EQ(thrown([&] { dwg_tag_camera_matrix(rdram(), Command); }), NoProducer);
    EXPECT_TRUE(memory().changes_since(before).empty());
    EXPECT_TRUE(hook_harness::filed_samples(0).empty());
    // Without any capture on this thread there is nothing to file either.
    pending_camera_pass() = {};
    EXPECT_EQ(thrown([&] { dwg_copy_camera_sample(rdram(), 0x123450u); }), NoProducer);
    // A capture in the new lifecycle files again.
    pass(Producer, 0, 0x00123450u);
    EXPECT_EQ(hook_harness::filed_samples(0).size(), 1u);
}

TEST_F(CameraSampleHooks, RestoreCommandsMustBeCameraLoadsOfAFiledMatrix) {
    pass(Producer, 0, 0x00123450u);
    struct Row {
        const char* name;
        uint32_t w0;
        uint32_t w1;
        uint32_t bank;
        const char* error; // null: marked
    };
    const Row rows[] = {
        {"bits 16..17 set", 0x01010040u, 0x00123450u, 0, BadRestore},
        {"a projection load (bit 22)", 0x01400040u, 0x00123450u, 0, BadRestore},
        {"bits 30..31 of the opcode byte", 0x81000040u, 0x00123450u, 0, BadRestore},
        {"another opcode", 0x02000040u, 0x00123450u, 0, BadRestore},
        {"the bank word 2", CameraLoad, 0x00123450u, 2, BadRestore},
        {"bits 20 and 21 may be set", 0x01300040u, 0x00123450u, 0, nullptr},
        {"an already marked w1", CameraLoad, 0x00123451u, 0, nullptr},
        {"other low bits", CameraLoad, 0x00123456u, 0, nullptr},
        {"a KSEG0 matrix address", CameraLoad, 0x80123450u, 0, nullptr},
        {"another matrix", CameraLoad, 0x00123458u, 0, NoOwner},
        {"the other bank", CameraLoad, 0x00123450u, 1, NoOwner},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store_command(Command, row.w0, row.w1);
        memory().store_word(arena_bank_word, row.bank);
        const std::vector<uint8_t> before = memory().snapshot();
        EXPECT_EQ(thrown([&] { dwg_tag_saved_camera_matrix(rdram(), Command); }),
                  row.error == nullptr ? "nothing thrown" : row.error);
        EXPECT_EQ(memory().load_word(Command), row.w0);
        EXPECT_EQ(memory().load_word(Command + 4), row.error == nullptr ? (row.w1 & ~7u) | 1u : row.w1);
        if (row.error != nullptr) {
            EXPECT_TRUE(memory().changes_since(before).empty());
        }
    }
}

TEST_F(CameraSampleHooks, CommandAddressesAndCopyDestinationsAreChecked) {
    dwg_begin_camera_pass(Producer);
    dwg_capture_camera_sample(rdram(), 0);
    for (const uint32_t command : {0x807FFFFCu, 0xC0210000u, 0x00210000u, 0x60210000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << command);
        EXPECT_EQ(thrown([&] { dwg_tag_camera_matrix(rdram(), command); }), BadCommand);
        EXPECT_EQ(thrown([&] { dwg_tag_saved_camera_matrix(rdram(), command); }), BadCommand);
    }
    struct Row {
        uint32_t destination;
        uint32_t bank;
        bool accepted;
    };
    for (const Row& row : {Row{0x7FFFC0u, 0, true}, Row{0x807FFFC0u, 1, true}, Row{0xA0000008u, 0, true},
                           Row{0x7FFFC8u, 0, false}, Row{0x00123454u, 0, false}, Row{0x00123450u, 2, false},
                           Row{0x80800000u, 0, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << row.destination << " bank " << row.bank);
        memory().store_word(arena_bank_word, row.bank);
        EXPECT_EQ(thrown([&] { dwg_copy_camera_sample(rdram(), row.destination); }),
                  row.accepted ? "nothing thrown" : BadCopy);
    }
    EXPECT_EQ(hook_harness::filed_samples(0).size(), 2u);
    EXPECT_EQ(hook_harness::filed_samples(1).size(), 1u);
    EXPECT_EQ(hook_harness::filed_samples(1)[0].matrix_address, 0x7FFFC0u);
    // The tag checks w1's matrix like a copy: an offset past 0x7FFFC0 is refused before marking.
    store_command(Command, CameraLoad, 0x007FFFC8u);
    memory().store_word(arena_bank_word, 0);
    EXPECT_EQ(thrown([&] { dwg_tag_camera_matrix(rdram(), Command); }), BadCopy);
    EXPECT_EQ(memory().load_word(Command + 4), 0x007FFFC8u);
}

TEST_F(CameraSampleHooks, OneAddressFiledTwiceKeepsTheLaterSampleAndTheBankStaysSorted) {
    pass(Producer, 0, 0x00300000u, Command);
    pass(0x8006BE6Cu, 0, 0x00100000u, Command + 8);
    pass(0x8001256Cu, 1, 0x00200000u, Command + 16);
    hook_harness::store_camera_floats(memory(), 1, 2.5f, 50.0f);
    pass(0x80013510u, 1, 0x00100000u, Command + 24); // over the second
    const std::vector<CameraSample> filed = hook_harness::filed_samples(0);
    ASSERT_EQ(filed.size(), 3u);
    EXPECT_EQ(filed[0].matrix_address, 0x100000u);
    EXPECT_EQ(filed[1].matrix_address, 0x200000u);
    EXPECT_EQ(filed[2].matrix_address, 0x300000u);
    EXPECT_EQ(filed[0].camera_id, 0x00013510u + 1 + 1);
    EXPECT_EQ(filed[0].billboard_lens, 2.5f);
    EXPECT_EQ(floats_of(filed[0].view), hook_harness::camera_floats(150.0f));
    EXPECT_EQ(filed[1].camera_id, 0x0001256Cu + 2 + 1);
}

TEST_F(CameraSampleHooks, TheReflectionPassFilesOneSampleUnderEachSavedCopy) {
    pass(Producer, 0, 0x00123450u);
    // The saved copies, one as a guest address and one as an offset, then the restoring commands.
    dwg_copy_camera_sample(rdram(), 0x80140000u);
    dwg_copy_camera_sample(rdram(), 0x00150000u);
    const std::vector<CameraSample> filed = hook_harness::filed_samples(0);
    ASSERT_EQ(filed.size(), 3u);
    for (const CameraSample& sample : filed) {
        EXPECT_EQ(sample.camera_id, 0x0006378Bu);
        EXPECT_EQ(floats_of(sample.view), floats_of(filed[0].view));
    }
    EXPECT_EQ(filed[0].matrix_address, 0x123450u);
    EXPECT_EQ(filed[1].matrix_address, 0x140000u);
    EXPECT_EQ(filed[2].matrix_address, 0x150000u);
    const uint32_t restores[2] = {Command + 0x100, Command + 0x108};
    store_command(restores[0], CameraLoad, 0x80140000u);
    store_command(restores[1], CameraLoad, 0x00150000u);
    for (const uint32_t restore : restores) {
        dwg_tag_saved_camera_matrix(rdram(), restore);
    }
    EXPECT_EQ(memory().load_word(restores[0] + 4), 0x80140001u);
    EXPECT_EQ(memory().load_word(restores[1] + 4), 0x00150001u);
    // The reflected object's own combined matrix was never filed and is not marked.
    store_command(Command + 0x110, 0x01000040u, 0x00160000u);
    EXPECT_EQ(thrown([&] { dwg_tag_saved_camera_matrix(rdram(), Command + 0x110); }), NoOwner);
}

TEST_F(CameraSampleHooks, TheCameraLifecycleCountsUpUntilItIsExhausted) {
    dwg_camera_lifecycle_changed();
    dwg_camera_lifecycle_changed();
    {
        std::lock_guard lock(camera_samples_mutex);
        EXPECT_EQ(camera_generation, 3u);
        camera_generation = UINT64_MAX - 1;
    }
    dwg_camera_lifecycle_changed();
    EXPECT_EQ(thrown<std::overflow_error>([] { dwg_camera_lifecycle_changed(); }), "Camera lifecycle exhausted");
    std::lock_guard lock(camera_samples_mutex);
    EXPECT_EQ(camera_generation, UINT64_MAX);
}

TEST_F(CameraSampleHooks, EachGuestThreadHasItsOwnPass) {
    dwg_begin_camera_pass(Producer);
    std::string other;
    std::thread([&] { other = thrown([&] { dwg_capture_camera_sample(rdram(), 0); }); }).join();
    EXPECT_EQ(other, MissingOwnership);
    dwg_capture_camera_sample(rdram(), 0);
    store_command(Command, CameraLoad, 0x00123450u);
    std::thread([&] { other = thrown([&] { dwg_tag_camera_matrix(rdram(), Command); }); }).join();
    EXPECT_EQ(other, NoProducer);
    dwg_tag_camera_matrix(rdram(), Command);
    EXPECT_EQ(hook_harness::filed_samples(0).size(), 1u);
}

TEST_F(CameraSampleHooks, ATaskInTheBankTakesItsFiledSamples) {
    pass(Producer, 0, 0x00123450u);
    constexpr uint32_t Task = 0x80100010u;
    hook_harness::store_graphics_task(memory(), Task, 0x23, 0x80180000u, Command);
    const GraphicsTaskMetadata metadata = graphics_task_metadata(rdram(), Task);
    ASSERT_EQ(metadata.camera_samples.size(), 1u);
    EXPECT_EQ(metadata.camera_samples[0].matrix_address, 0x123450u);
    EXPECT_EQ(metadata.camera_samples[0].camera_id, 0x0006378Bu);
}

} // namespace camera_sample_hooks_test
