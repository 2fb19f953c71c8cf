// The render metadata shared between the game's drawing thread, which files camera samples, stamps
// lifetimes, tags matrices and records scrolls, and the submitting thread, which takes a task's
// metadata: every copy is one whole, sorted bank and one whole, sorted scroll list.

#include <gtest/gtest.h>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/camera_sample_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/matrix_tag_hooks.hpp"
#include "enhancements/texture_scroll_hooks.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace render_metadata_threads_test {

using namespace dwg::enhancements;

TEST(RenderMetadataThreads, MetadataIsAssembledWhileAnotherThreadFilesSamples) {
    std::vector<uint8_t> rdram(0x800000);
    const auto store = [&](uint32_t address, uint32_t value) {
        std::memcpy(rdram.data() + (address & 0x1FFFFFFFu), &value, sizeof value);
    };
    constexpr uint32_t bank0 = 0x80200000u, task = 0x80100010u, commands = 0x80400000u;
    store(arena_bases_word, bank0);
    store(arena_bases_word + 4, 0x80300000u);
    store(arena_capacity_word, 0x4000);
    store(task - 16 + 8, 0x23);
    store(task + 48, bank0);
    store(camera_words::billboard_lens, 0); // 0.0f; every matrix element 0.0f too
    constexpr uint32_t samples = 300;

    std::atomic<bool> drawing_done{false};
    std::string drawing_error;
    std::thread drawing([&] {
        try {
            for (uint32_t i = 0; i < samples; ++i) {
                // Filed from the top down, so each one lands at the front of the bank.
                const uint32_t command = commands + 8 * i;
                store(command, 0x01000040u);
                store(command + 4, 0x00500000u - 64 * i);
                dwg_begin_camera_pass(0x80063788u + 4 * i);
                dwg_capture_camera_sample(rdram.data(), i % 2);
                dwg_tag_camera_matrix(rdram.data(), command);
                if (i % 50 == 0) {
                    dwg_camera_lifecycle_changed();
                }
            }
        } catch (const std::exception& error) {
            drawing_error = error.what();
        }
        drawing_done.store(true);
    });
    // Copies taken while the drawing thread files, and one after it is done.
    size_t seen = 0;
    bool last = false;
    while (!last) {
        last = drawing_done.load();
        const GraphicsTaskMetadata metadata = graphics_task_metadata(rdram.data(), task);
        ASSERT_GE(metadata.camera_samples.size(), seen) << "filing only adds";
        seen = metadata.camera_samples.size();
        for (size_t k = 1; k < seen; ++k) {
            ASSERT_LT(metadata.camera_samples[k - 1].matrix_address, metadata.camera_samples[k].matrix_address);
        }
        EXPECT_TRUE(metadata.camera_samples_complete);
    }
    drawing.join();
    ASSERT_EQ(drawing_error, "");
    EXPECT_EQ(seen, samples);

    std::lock_guard lock(camera_samples_mutex);
    ASSERT_EQ(camera_samples[0].size(), samples);
    EXPECT_EQ(camera_samples[0].front().camera_id, (0x80063788u + 4 * (samples - 1)) - 0x80000000u + 1);
    EXPECT_EQ(camera_generation, 1u + (samples + 49) / 50);
    camera_samples[0].clear();
    camera_generation = 1;
}

// The lifetimes, matrix tags and scrolls as a fresh program has them: other tests in this program
// stamp lifetimes too, and the counts below start from nothing.
void clear_lifetimes_tags_and_scrolls() {
    std::scoped_lock lock(allocation_generations_mutex, camera_samples_mutex);
    matrix_generations[0].clear();
    texture_scrolls.clear();
    texture_scroll_serial = 0;
    allocation_generations = dwg::AllocationGenerations();
}

TEST(RenderMetadataThreads, MetadataIsAssembledWhileAnotherThreadStampsTagsAndScrolls) {
    clear_lifetimes_tags_and_scrolls();
    std::vector<uint8_t> rdram(0x800000);
    const auto store = [&](uint32_t address, uint32_t value) {
        std::memcpy(rdram.data() + (address & 0x1FFFFFFFu), &value, sizeof value);
    };
    constexpr uint32_t bank0 = 0x80200000u, task = 0x80100010u, cursor_word = 0x80100100u, command = 0x80200000u;
    constexpr uint32_t owners = 0x80600000u, slots = 16, rounds = 400;
    store(arena_bases_word, bank0);
    store(arena_bases_word + 4, 0x80300000u);
    store(arena_capacity_word, 0x4000);
    store(task - 16 + 8, 0x23);
    store(task + 48, bank0);
    store(cursor_word, command + 8);

    std::atomic<bool> drawing_done{false};
    std::string drawing_error;
    std::thread drawing([&] {
        try {
            recomp_context context{};
            context.r4 = cursor_word;
            for (uint32_t i = 0; i < rounds; ++i) {
                // An effect slot is born again, its matrix tagged and its vertices scrolled.
                const uint32_t owner = owners + 0x100 * (i % slots);
                dwg_record_effect_birth(owner, 0x100);
                store(command, 0x01010040u);
                store(command + 4, 0x00500000u - 64 * i);
                dwg_prepare_matrix_tag(owner);
                dwg_tag_last_matrix(rdram.data(), &context);
                dwg_record_texture_scroll(owner, 4, 32, 32, 1, -1);
            }
        } catch (const std::exception& error) {
            drawing_error = error.what();
        }
        drawing_done.store(true);
    });
    size_t generations_seen = 0;
    bool last = false;
    while (!last) {
        last = drawing_done.load();
        const GraphicsTaskMetadata metadata = graphics_task_metadata(rdram.data(), task);
        ASSERT_GE(metadata.matrix_generations.size(), generations_seen) << "tagging only adds";
        generations_seen = metadata.matrix_generations.size();
        for (size_t k = 1; k < generations_seen; ++k) {
            ASSERT_LT(metadata.matrix_generations[k - 1].address, metadata.matrix_generations[k].address);
        }
        for (const MatrixGeneration& entry : metadata.matrix_generations) {
            ASSERT_NE(entry.generation, 0u) << "every owner had a lifetime when it was tagged";
        }
        for (size_t k = 1; k < metadata.texture_scrolls.size(); ++k) {
            ASSERT_LE(metadata.texture_scrolls[k - 1].end, metadata.texture_scrolls[k].begin);
        }
        ASSERT_LE(metadata.texture_scrolls.size(), slots);
    }
    drawing.join();
    ASSERT_EQ(drawing_error, "");
    EXPECT_EQ(generations_seen, rounds);

    {
        std::scoped_lock lock(allocation_generations_mutex, camera_samples_mutex);
        // Each slot's last birth dropped its old record; the scroll after it made a new one.
        EXPECT_EQ(texture_scrolls.size(), slots);
        EXPECT_EQ(texture_scroll_serial, rounds);
        EXPECT_EQ(allocation_generations.last_generation(), rounds);
    }
    clear_lifetimes_tags_and_scrolls();
}

} // namespace render_metadata_threads_test
