#pragma once

// Writes "modernization.sav" images on a thread of its own, so that the game thread that changes
// slot metadata never waits for the disk. It holds at most one waiting image: a newer one replaces an
// older one not yet started, since each is a complete picture of the six slots. A failed write is
// reported once and stored; from then on every submit and flush rethrows it, so the program never
// claims to save progress it is losing.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "filebytes/replace_file.hpp"

namespace dwg::modernization {

class MetadataWriter {
public:
    // The durable whole-file replacement (filebytes::replace_file in the program); a result other than
    // durable is a failed write.
    using WriteFunction = filebytes::ReplaceResult (*)(const std::filesystem::path& path,
                                                       std::span<const uint8_t> bytes);
    // Shows a failure text to the user; called on the writer thread without any lock held.
    using ReportFunction = void (*)(const char* text);

    // Starts the writer thread ("QoL Save Writer").
    MetadataWriter(WriteFunction write, ReportFunction report);
    // Writes a pending image (reporting a failure as usual), then ends and joins the thread.
    ~MetadataWriter();
    MetadataWriter(const MetadataWriter&) = delete;
    MetadataWriter& operator=(const MetadataWriter&) = delete;

    // Makes the image the pending one, replacing one not yet started. Throws std::invalid_argument
    // for an empty path, the stored failure once a write has failed, and std::logic_error once the
    // destructor has begun.
    void submit(const std::filesystem::path& path, std::vector<uint8_t> bytes);
    // Waits until nothing is pending or being written, then rethrows the stored failure if any.
    void flush();
    // Waits as flush does, then drops the stored failure. For tests only.
    void forget_failure_for_testing();

private:
    struct Image {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    };

    void run();
    void write_and_record(Image image);

    const WriteFunction write_; // set before the thread starts, never changed
    const ReportFunction report_;

    std::mutex mutex_;
    std::condition_variable work_arrived_;  // the thread waits here for an image or the stop
    std::condition_variable work_finished_; // flush waits here for the thread to go idle
    std::optional<Image> pending_;          // guarded by mutex_
    std::exception_ptr failure_;            // guarded by mutex_
    bool writing_ = false;                  // guarded by mutex_
    bool stopping_ = false;                 // guarded by mutex_
    std::thread thread_;                    // started last, so it sees every member constructed
};

} // namespace dwg::modernization
