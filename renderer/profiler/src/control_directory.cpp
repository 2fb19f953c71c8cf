#include "control_directory.hpp"

#include "file_output.hpp"

#include "incident_snapshot.hpp"
#include "profiler_state.hpp"
#include "state_recorder.hpp"
#include "text_output.hpp"

#include <filebytes/descriptor.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint64_t kMaxRequestBytes = 512;

const char* jsonFlag(bool value) {
    return value ? "true" : "false";
}

// Replaces "status.json" with `text`; a status that cannot be written whole leaves the previous one.
void publishStatus(const std::filesystem::path& folder, const std::string& text) {
    ProfilerDetail::replaceThroughTemporary(folder / "status.json", [&text] { return text; });
}

// The request's text when "processing.txt" is a regular file of at most 512 bytes (opened without
// following links); `oversized` when it is larger.
bool readRequest(const std::filesystem::path& path, std::string& text, bool& oversized) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    filebytes::Descriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    if (uint64_t(info.st_size) > kMaxRequestBytes) {
        oversized = true;
        return false;
    }
    char bytes[kMaxRequestBytes + 1];
    ssize_t got = 0, total = 0;
    while ((got = ::read(fd, bytes + total, sizeof bytes - size_t(total))) > 0) {
        total += got;
    }
    if (got < 0) {
        return false;
    }
    if (uint64_t(total) > kMaxRequestBytes) {
        oversized = true;
        return false;
    }
    text.assign(bytes, size_t(total));
    return true;
}

class ControlThread {
public:
    explicit ControlThread(ProfilerState& record)
        : record_(record), recorder_(record), folder_(record.controlPath), command_(folder_ / "command.txt"),
          processing_(folder_ / "processing.txt") {}

    void run() {
        pthread_setname_np(pthread_self(), "RE64 Control");
        for (;;) {
            if (!record_.controlRunning.load(std::memory_order_acquire)) {
                publishStatus(folder_, finalStatus());
                return;
            }
            try {
                if (record_.controlPollHook) {
                    record_.controlPollHook();
                }
                takeCommand();
                snapshotAtDeadline();
                publishStatus(folder_, controlStatusLine(record_, lastRequest_, result_));
            } catch (const std::exception&) {
                result_ = "control_io_failure";
            }
            std::unique_lock lock(record_.controlMutex);
            record_.controlWake.wait_for(lock, record_.controlPollInterval,
                                         [&] { return !record_.controlRunning.load(std::memory_order_acquire); });
        }
    }

private:
    void takeCommand() {
        std::error_code error;
        if (std::filesystem::symlink_status(command_, error).type() == std::filesystem::file_type::not_found ||
            std::filesystem::symlink_status(processing_, error).type() != std::filesystem::file_type::not_found) {
            return; // nothing asked, or an earlier request's file still blocks the way
        }
        std::filesystem::rename(command_, processing_, error);
        if (error) {
            return;
        }
        std::string text;
        bool oversized = false;
        if (!readRequest(processing_, text, oversized)) {
            result_ = oversized ? "rejected_oversized_command" : "rejected_stale_or_invalid_command";
        } else {
            std::istringstream request(text);
            uint64_t id = 0;
            std::string word;
            if (!(request >> id >> word) || id <= lastRequest_) {
                result_ = "rejected_stale_or_invalid_command";
            } else {
                result_ = "ok";
                execute(id, word, request);
                lastRequest_ = id;
            }
        }
        std::filesystem::remove(processing_, error);
    }

    void record(const char* name, uint64_t id, uint64_t argument0) {
        recorder_.recordCriticalInstant(PerformanceCategory::Cpu, name, id, argument0, 0);
    }

    void setGeometryWindow(uint64_t window) {
        std::lock_guard lock(record_.attachments.mutex);
        record_.geometryGroupWindow.store(window, std::memory_order_release);
    }

    void snapshot() {
        const uint64_t generation = record_.snapshotGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
        result_ = writeIncidentSnapshot(record_, generation) ? "snapshot_written" : "snapshot_failed";
    }

    void execute(uint64_t id, const std::string& word, std::istringstream& rest) {
        const bool capturing = record_.capturing.load(std::memory_order_acquire);
        if (word == "start") {
            record_.captureStartNs.store(nowNanoseconds(record_), std::memory_order_release);
            record_.capturing.store(true, std::memory_order_release);
            record("Recorder.CaptureStarted", id, 0);
        } else if (word == "stop") {
            setGeometryWindow(0);
            record("Recorder.CaptureStopped", id, 0);
            record_.capturing.store(false, std::memory_order_release);
            snapshot();
        } else if (word == "capture-geometry") {
            uint64_t window = 0;
            std::string extra;
            if (!(rest >> window) || window < 1 || window > 256 || (rest >> extra)) {
                result_ = "rejected_invalid_capture_window";
            } else if (!capturing) {
                result_ = "rejected_not_recording";
            } else {
                setGeometryWindow(window);
                record("Recorder.GeometryWindow", id, window);
            }
        } else if (word == "stop-geometry") {
            setGeometryWindow(0);
            record("Recorder.GeometryWindow", id, 0);
        } else if (word == "mark") {
            if (!capturing) {
                result_ = "rejected_not_recording";
            } else {
                record("Recorder.Marker", id, 0);
                record_.incidentDeadlineNs.exchange(nowNanoseconds(record_) + record_.settings.postTriggerNs,
                                                    std::memory_order_acq_rel);
            }
        } else if (word == "snapshot") {
            snapshot();
        } else if (word != "status") {
            result_ = "rejected_unknown_command";
        }
    }

    void snapshotAtDeadline() {
        const uint64_t deadline = record_.incidentDeadlineNs.load(std::memory_order_acquire);
        if (deadline != 0 && nowNanoseconds(record_) >= deadline) {
            snapshot();
            record_.incidentDeadlineNs.store(0, std::memory_order_release);
        }
    }

    std::string finalStatus() const {
        std::string text = "{\"schema\":\"z64ezoveriz-control-v1\",\"pid\":" +
                           ProfilerDetail::traceInteger(record_.processId) + ",\"capture\":\"";
        ProfilerDetail::appendJsonEscape(text, record_.outputPath.string());
        text += "\",\"recording\":false,\"last_request\":" + ProfilerDetail::traceInteger(lastRequest_) +
                ",\"result\":\"finalizing\",\"snapshot_generation\":" +
                ProfilerDetail::traceInteger(record_.snapshotGeneration.load()) +
                ",\"heartbeat_ns\":" + ProfilerDetail::traceInteger(nowNanoseconds(record_)) + "}\n";
        return text;
    }

    ProfilerState& record_;
    StateRecorder recorder_;
    const std::filesystem::path folder_, command_, processing_;
    uint64_t lastRequest_ = 0;
    std::string result_ = "ready";
};

} // namespace

ControlFolderClaim claimControlDirectory(const std::filesystem::path& path) {
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
    }
    if (::mkdir(path.c_str(), 0700) == 0) {
        return ControlFolderClaim::Claimed;
    }
    struct stat info {};
    if (errno != EEXIST || ::lstat(path.c_str(), &info) != 0) {
        return ControlFolderClaim::CannotCreate;
    }
    const bool ownFolder = S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    return ownFolder && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 ? ControlFolderClaim::Claimed
                                                                   : ControlFolderClaim::Refused;
}

std::string controlStatusLine(ProfilerState& record, uint64_t lastRequest, std::string_view result) {
    using ProfilerDetail::traceInteger;
    uint64_t dropped = record.droppedEvents.load(std::memory_order_relaxed);
    for (const std::unique_ptr<ThreadBuffer>& buffer : record.threadBuffers) {
        dropped += buffer->droppedCount.load(std::memory_order_relaxed);
    }
    const bool enabled = record.enabled.load(std::memory_order_acquire);
    const bool capturing = record.capturing.load(std::memory_order_acquire);
    const bool gpu = record.settings.gpuInstrumentation;
    const RecorderStorage::Ring<Event>* ring = record.passiveRing.get();
    const AttachmentWriter& attachments = record.attachments;
    std::string text = "{\"schema\":\"z64ezoveriz-control-v1\",\"pid\":" + traceInteger(record.processId) +
                       ",\"capture\":\"";
    ProfilerDetail::appendJsonEscape(text, record.outputPath.string());
    text += "\",\"recording\":";
    text += jsonFlag(capturing);
    text += ",\"gpu_configured\":";
    text += jsonFlag(gpu);
    text += ",\"gpu_active\":";
    text += jsonFlag(enabled && capturing && gpu);
    text += ",\"last_request\":" + traceInteger(lastRequest) + ",\"result\":\"" + std::string(result) + "\"";
    text += ",\"snapshot_generation\":" + traceInteger(record.snapshotGeneration.load());
    text += ",\"heartbeat_ns\":" + traceInteger(nowNanoseconds(record));
    text += ",\"dropped\":" + traceInteger(dropped);
    text += ",\"host_sampler\":";
    text += jsonFlag(record.hostSamplerConfigured.load());
    text += ",\"invalid_events\":" + traceInteger(record.invalidEvents.load());
    text += ",\"ring_rejected\":" + traceInteger(ring != nullptr ? ring->lostWrites() : 0);
    text += ",\"ring_submitted\":" + traceInteger(ring != nullptr ? ring->written() : 0);
    text += ",\"ring_capacity\":" + traceInteger(ring != nullptr ? ring->capacity() : 0);
    text += ",\"aggregate_storage_bytes\":4849728";
    text += ",\"stream_high_water_per_thread\":" + traceInteger(record.streamHighWater.load());
    text += ",\"journal_running\":";
    text += jsonFlag(record.journalRunning.load());
    text += ",\"journal_healthy\":";
    text += jsonFlag(record.journalHealthy.load());
    text += ",\"rolling_tail_available\":";
    text += jsonFlag(record.recentRing != nullptr);
    text += ",\"journal_events_written\":" + traceInteger(record.journalEventsWritten.load());
    text += ",\"snapshot_bytes\":" + traceInteger(record.snapshotBytesWritten.load());
    text += ",\"attachment_rejected\":" + traceInteger(attachments.rejected.load());
    text += ",\"attachment_admission_deferred\":" + traceInteger(attachments.admissionDeferred.load());
    text += ",\"attachment_failed\":" + traceInteger(attachments.failed.load());
    text += ",\"attachment_group\":" + traceInteger(attachments.currentGroup.load());
    text += ",\"geometry_captures_remaining\":" + traceInteger(record.geometryGroupWindow.load());
    text += ",\"attachment_groups_failed\":" + traceInteger(attachments.groupsFailed.load());
    text += ",\"attachment_written_bytes\":" + traceInteger(attachments.writtenBytes.load());
    text += "}\n";
    return text;
}

void startControlObservation(ProfilerState& record) {
    if (record.controlThread.joinable()) {
        return;
    }
    record.controlRunning.store(true, std::memory_order_release);
    record.controlThread = std::thread([&record] { ControlThread(record).run(); });
}

void stopControlObservation(ProfilerState& record) {
    {
        std::lock_guard lock(record.controlMutex);
        record.controlRunning.store(false, std::memory_order_release);
    }
    record.controlWake.notify_all();
    if (record.controlThread.joinable()) {
        record.controlThread.join();
    }
}

} // namespace RE64
