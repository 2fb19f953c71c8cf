// The metadata writer's thread against a write function held on a latch: coalescing while a write
// runs, a failure reported once and rethrown, flush and the destructor waiting for the right writes,
// and the refusals of submit. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "modernization/metadata_writer.hpp"
#include "test_support/bounded_wait.hpp"

namespace metadata_writer_threads_test {

using dwg::modernization::MetadataWriter;
using filebytes::ReplaceResult;

enum class Outcome { durable, not_durable, failed, throws_runtime_error, throws_other };

// The stand-in disk: each write records the image's first byte as its name, then waits until the
// latch is open. Every member is guarded by `mutex`.
struct LatchedDisk {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    Outcome outcome = Outcome::durable;
    std::vector<char> started;  // images whose write began
    std::vector<char> finished; // images whose write returned
    std::vector<std::string> reports;
    bool report_throws = false;
};
LatchedDisk disk;

void reset_disk(bool open, Outcome outcome = Outcome::durable) {
    std::lock_guard lock(disk.mutex);
    disk.open = open;
    disk.outcome = outcome;
    disk.started.clear();
    disk.finished.clear();
    disk.reports.clear();
    disk.report_throws = false;
}

void open_latch() {
    std::lock_guard lock(disk.mutex);
    disk.open = true;
    disk.changed.notify_all();
}

ReplaceResult latched_write(const std::filesystem::path&, std::span<const uint8_t> bytes) {
    std::unique_lock lock(disk.mutex);
    disk.started.push_back(static_cast<char>(bytes[0]));
    disk.changed.notify_all();
    dwg::test::wait_on(disk.changed, lock, [] { return disk.open; }, "the write latch to open");
    disk.finished.push_back(static_cast<char>(bytes[0]));
    switch (disk.outcome) {
    case Outcome::durable: return ReplaceResult::durable;
    case Outcome::not_durable: return ReplaceResult::not_durable;
    case Outcome::failed: return ReplaceResult::failed;
    case Outcome::throws_runtime_error: throw std::runtime_error("disk on fire");
    case Outcome::throws_other: throw 7;
    }
    return ReplaceResult::failed;
}

void record_report(const char* text) {
    std::lock_guard lock(disk.mutex);
    disk.reports.push_back(text);
    disk.changed.notify_all();
    if (disk.report_throws) throw std::runtime_error("queue full");
}

std::vector<uint8_t> image(char name) { return std::vector<uint8_t>(64, static_cast<uint8_t>(name)); }

void wait_for_started(size_t count) {
    std::unique_lock lock(disk.mutex);
    dwg::test::wait_on(disk.changed, lock, [&] { return disk.started.size() >= count; },
                       std::to_string(count) + " writes to start");
}

template <typename T>
T guarded(const T& field) {
    std::lock_guard lock(disk.mutex);
    return field;
}

const std::filesystem::path file = "/nowhere/modernization.sav";

TEST(MetadataWriterThreads, ImagesSubmittedDuringAWriteCoalesceToTheLast) {
    reset_disk(false);
    MetadataWriter writer(&latched_write, &record_report);
    writer.submit(file, image('A'));
    wait_for_started(1);
    writer.submit(file, image('B'));
    writer.submit(file, image('C'));
    open_latch();
    writer.flush();
    EXPECT_EQ(guarded(disk.finished), (std::vector<char>{'A', 'C'}));
    EXPECT_TRUE(guarded(disk.reports).empty());
}

TEST(MetadataWriterThreads, FlushReturnsAtOnceWhenIdleAndAfterTheRunningWriteOtherwise) {
    reset_disk(false);
    MetadataWriter writer(&latched_write, &record_report);
    writer.flush(); // idle: nothing to wait for, even with the latch closed
    EXPECT_TRUE(guarded(disk.started).empty());

    writer.submit(file, image('A'));
    wait_for_started(1);
    std::promise<pid_t> flusher_id;
    std::atomic<bool> flushed{false};
    std::vector<char> finished_at_flush;
    std::thread flusher([&] {
        flusher_id.set_value(dwg::test::current_thread_id());
        writer.flush();
        finished_at_flush = guarded(disk.finished);
        flushed = true;
    });
    dwg::test::wait_until_blocked(flusher_id.get_future().get(), [&] { return flushed.load(); },
                                  "flush to wait for the running write");
    EXPECT_FALSE(flushed.load()) << "flush returned while the write was held";
    open_latch();
    flusher.join();
    EXPECT_EQ(finished_at_flush, std::vector<char>{'A'});
}

TEST(MetadataWriterThreads, AFailureIsReportedOnceAndRethrownBySubmitAndFlush) {
    struct Case {
        Outcome outcome;
        const char* report;
        const char* rethrown; // what() of the stored failure, when it is a std::exception
    };
    const std::vector<Case> cases{
        {Outcome::not_durable,
         "QoL progress could not be saved to /nowhere/modernization.sav: File replaced, but directory durability "
         "sync failed",
         "File replaced, but directory durability sync failed"},
        {Outcome::failed,
         "QoL progress could not be saved to /nowhere/modernization.sav: File could not be replaced; the previous "
         "file is unchanged",
         "File could not be replaced; the previous file is unchanged"},
        {Outcome::throws_runtime_error,
         "QoL progress could not be saved to /nowhere/modernization.sav: disk on fire", "disk on fire"},
        {Outcome::throws_other, "QoL progress could not be saved: unknown storage error.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        reset_disk(false, c.outcome);
        testing::internal::CaptureStderr();
        {
            MetadataWriter writer(&latched_write, &record_report);
            writer.submit(file, image('A'));
            wait_for_started(1);
            writer.submit(file, image('B')); // arrives during the failing write: dropped
            open_latch();
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    writer.flush();
                    ADD_FAILURE() << "flush did not rethrow";
                } catch (const std::exception& error) {
                    ASSERT_NE(c.rethrown, nullptr);
                    EXPECT_STREQ(error.what(), c.rethrown);
                } catch (int) {
                    EXPECT_EQ(c.rethrown, nullptr);
                }
                try {
                    writer.submit(file, image('C'));
                    ADD_FAILURE() << "submit did not rethrow";
                } catch (const std::exception& error) {
                    ASSERT_NE(c.rethrown, nullptr);
                    EXPECT_STREQ(error.what(), c.rethrown);
                } catch (int) {
                    EXPECT_EQ(c.rethrown, nullptr);
                }
            }
        } // the destructor joins the thread, so its report and line are done
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(guarded(disk.finished), std::vector<char>{'A'});
        EXPECT_EQ(guarded(disk.reports), std::vector<std::string>{c.report});
        EXPECT_EQ(err, c.rethrown ? std::string(c.report) + "\n" : "QoL save failed with an unknown error\n");
    }
}

TEST(MetadataWriterThreads, AReporterThatThrowsIsNotedAndTheWriterGoesOn) {
    reset_disk(true, Outcome::failed);
    {
        std::lock_guard lock(disk.mutex);
        disk.report_throws = true;
    }
    testing::internal::CaptureStderr();
    {
        MetadataWriter writer(&latched_write, &record_report);
        writer.submit(file, image('A'));
        EXPECT_THROW(writer.flush(), std::runtime_error);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(guarded(disk.reports).size(), 1u);
    EXPECT_NE(err.find("QoL save error notification could not be queued\n"), std::string::npos) << err;
}

TEST(MetadataWriterThreads, TheDestructorWritesThePendingImageAndRefusesNewOnes) {
    reset_disk(false);
    auto writer = std::make_unique<MetadataWriter>(&latched_write, &record_report);
    writer->submit(file, image('A'));
    wait_for_started(1);
    writer->submit(file, image('B'));
    std::promise<pid_t> destroyer_id;
    std::atomic<bool> destroyed{false};
    MetadataWriter* raw = writer.get();
    std::thread destroyer([&] {
        destroyer_id.set_value(dwg::test::current_thread_id());
        writer.reset();
        destroyed = true;
    });
    dwg::test::wait_until_blocked(destroyer_id.get_future().get(), [&] { return destroyed.load(); },
                                  "the destructor to wait for the writer thread");
    EXPECT_FALSE(destroyed.load());
    try {
        raw->submit(file, image('C')); // the object lives until the join returns
        ADD_FAILURE() << "submit during the destructor went through";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "QoL save writer has stopped");
    }
    open_latch();
    destroyer.join();
    EXPECT_EQ(guarded(disk.finished), (std::vector<char>{'A', 'B'}));
}

bool thread_named(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

TEST(MetadataWriterThreads, TheThreadIsNamedAfterItsRole) {
    reset_disk(true);
    MetadataWriter writer(&latched_write, &record_report);
    dwg::test::wait_until([] { return thread_named("QoL Save Writer"); }, "the writer thread to name itself");
}

TEST(MetadataWriterThreads, AnEmptyPathIsRefused) {
    reset_disk(true);
    MetadataWriter writer(&latched_write, &record_report);
    try {
        writer.submit({}, image('A'));
        ADD_FAILURE() << "an empty path was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "QoL save path is empty");
    }
    writer.flush();
    EXPECT_TRUE(guarded(disk.started).empty());
}

} // namespace metadata_writer_threads_test
