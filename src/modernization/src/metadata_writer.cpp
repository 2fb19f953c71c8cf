#include "modernization/metadata_writer.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "dazaredovir/threads.hpp"

namespace dwg::modernization {

namespace {

// The failure a write result stands for, or null when the file was replaced durably.
std::exception_ptr result_failure(filebytes::ReplaceResult result) {
    switch (result) {
    case filebytes::ReplaceResult::durable:
        return nullptr;
    case filebytes::ReplaceResult::not_durable:
        return std::make_exception_ptr(std::runtime_error("File replaced, but directory durability sync failed"));
    case filebytes::ReplaceResult::failed:
        break;
    }
    return std::make_exception_ptr(std::runtime_error("File could not be replaced; the previous file is unchanged"));
}

void report_failure(std::exception_ptr failure, const std::filesystem::path& path,
                    MetadataWriter::ReportFunction report) {
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        text = "QoL progress could not be saved to " + path.string() + ": " + error.what();
        std::fprintf(stderr, "%s\n", text.c_str());
    } catch (...) {
        std::fprintf(stderr, "QoL save failed with an unknown error\n");
        text = "QoL progress could not be saved: unknown storage error.";
    }
    if (report == nullptr) {
        return;
    }
    try {
        report(text.c_str());
    } catch (...) {
        std::fprintf(stderr, "QoL save error notification could not be queued\n");
    }
}

} // namespace

MetadataWriter::MetadataWriter(WriteFunction write, ReportFunction report) : write_(write), report_(report) {
    thread_ = std::thread([this] { run(); });
}

MetadataWriter::~MetadataWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_arrived_.notify_all();
    work_finished_.notify_all();
    thread_.join();
}

void MetadataWriter::submit(const std::filesystem::path& path, std::vector<uint8_t> bytes) {
    if (path.empty()) {
        throw std::invalid_argument("QoL save path is empty");
    }
    {
        std::lock_guard lock(mutex_);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (stopping_) {
            throw std::logic_error("QoL save writer has stopped");
        }
        pending_ = Image{path, std::move(bytes)};
    }
    work_arrived_.notify_one(); // only the writer thread waits on it
}

void MetadataWriter::flush() {
    std::unique_lock lock(mutex_);
    work_finished_.wait(lock, [this] { return !writing_ && !pending_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void MetadataWriter::forget_failure_for_testing() {
    std::unique_lock lock(mutex_);
    work_finished_.wait(lock, [this] { return !writing_ && !pending_; });
    failure_ = nullptr;
}

void MetadataWriter::run() {
    dazaredovir::set_native_thread_name("QoL Save Writer");
    std::unique_lock lock(mutex_);
    for (;;) {
        work_arrived_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) {
            return; // stopping, and nothing left to write
        }
        Image image = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        write_and_record(std::move(image));
        lock.lock();
    }
}

// Runs without the mutex except to record the outcome; the report goes out after it is released.
void MetadataWriter::write_and_record(Image image) {
    std::exception_ptr failure;
    try {
        failure = result_failure(write_(image.path, image.bytes));
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        writing_ = false;
        if (failure) {
            failure_ = failure;
            pending_.reset(); // refused from now on, like every later submit
        }
    }
    work_finished_.notify_all();
    if (failure) {
        report_failure(failure, image.path, report_);
    }
}

} // namespace dwg::modernization
