#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dazaredovir/audio.hpp"

namespace {

std::atomic<int> first_calls{0};
std::atomic<int> second_calls{0};

dazaredovir::audio_callbacks_t first_table() {
    dazaredovir::audio_callbacks_t table{};
    table.set_audio_activity = [](dazaredovir::AudioActivity) { first_calls.fetch_add(1); };
    table.queued_frames = [] { return size_t{4}; };
    return table;
}

dazaredovir::audio_callbacks_t second_table() {
    dazaredovir::audio_callbacks_t table{};
    table.set_audio_activity = [](dazaredovir::AudioActivity) { second_calls.fetch_add(1); };
    return table;
}

// Guest threads and quit read the table on their own threads while the host replaces it.
TEST(AudioCallbackTable, ReplacedWhileOtherThreadsCallThroughIt) {
    dazaredovir::set_audio_callbacks(first_table());
    first_calls.store(0);
    second_calls.store(0);
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; !done.load(); ++i) {
            dazaredovir::set_audio_callbacks(i % 2 == 0 ? second_table() : first_table());
        }
    });
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([] {
            for (int call = 0; call < 2000; ++call) {
                dazaredovir::set_audio_activity(dazaredovir::AudioActivity::Stopped);
                dazaredovir::get_remaining_audio_bytes();
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    done.store(true);
    host.join();
    dazaredovir::set_audio_callbacks({});
    // Every call reached one whole table or the other.
    EXPECT_EQ(first_calls.load() + second_calls.load(), 3 * 2000);
}

// A slot may install another table: the table's lock is not held while a slot runs.
TEST(AudioCallbackTable, ASlotMayReplaceTheTable) {
    dazaredovir::audio_callbacks_t table{};
    table.set_audio_activity = [](dazaredovir::AudioActivity) { dazaredovir::set_audio_callbacks(second_table()); };
    dazaredovir::set_audio_callbacks(table);
    second_calls.store(0);
    dazaredovir::set_audio_activity(dazaredovir::AudioActivity::Stopped);
    dazaredovir::set_audio_activity(dazaredovir::AudioActivity::Stopped);
    EXPECT_EQ(second_calls.load(), 1);
    dazaredovir::set_audio_callbacks({});
}

} // namespace
