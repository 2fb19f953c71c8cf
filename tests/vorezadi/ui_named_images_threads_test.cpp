// The named-image queue under eight registering threads at once while the present thread flushes:
// nothing is lost and each thread's registrations and releases apply in the order it made them.
#include "vorezadi/ui_named_images.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int threads = 8;
constexpr int names_per_thread = 150;
constexpr int renewals = 60;

TEST(UiNamedImagesThreads, EightThreadsLoseNothingAndKeepTheirOrder) {
    vorezadi::NamedImages images;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; t++) {
        producers.emplace_back([&, t] {
            const std::string renewed = "renewed/" + std::to_string(t);
            for (int i = 0; i < names_per_thread; i++) {
                images.queue_rgba32(std::to_string(t) + "/" + std::to_string(i), {uint8_t(t), uint8_t(i), 0, 255}, 1, 1);
                if (i < renewals) {
                    // A name released and registered again: in order, the newest image stays.
                    images.queue_release(renewed);
                    images.queue_file(renewed, {uint8_t(i)});
                }
            }
            finished++;
        });
    }

    // The present thread flushes while they run; a renewed name's image never goes back to an
    // older one.
    std::vector<int> newest(threads, -1);
    auto observe = [&] {
        images.flush();
        for (int t = 0; t < threads; t++) {
            const vorezadi::ImageFromBytes* image = images.find("renewed/" + std::to_string(t));
            if (image != nullptr) {
                EXPECT_GE(int(image->bytes.at(0)), newest[t]) << "thread " << t;
                newest[t] = image->bytes.at(0);
            }
        }
    };
    while (finished.load() < threads) {
        observe();
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    observe();

    EXPECT_EQ(images.registered(), size_t(threads) * (names_per_thread + 1));
    for (int t = 0; t < threads; t++) {
        SCOPED_TRACE(t);
        for (int i = 0; i < names_per_thread; i++) {
            const vorezadi::ImageFromBytes* image = images.find(std::to_string(t) + "/" + std::to_string(i));
            ASSERT_NE(image, nullptr) << i;
            EXPECT_EQ(image->bytes, (std::vector<uint8_t>{uint8_t(t), uint8_t(i), 0, 255}));
        }
        const vorezadi::ImageFromBytes* renewed = images.find("renewed/" + std::to_string(t));
        ASSERT_NE(renewed, nullptr);
        EXPECT_EQ(renewed->bytes, std::vector<uint8_t>{uint8_t(renewals - 1)});
    }
}

} // namespace
