#include "attachment_writer.hpp"

#include "attachment_checksum.hpp"
#include "profiler_state.hpp"
#include "state_recorder.hpp"

#include <filebytes/descriptor.hpp>

#include <pthread.h>

#include <algorithm>
#include <string>
#include <thread>

namespace RE64 {

namespace {

bool suffixByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

// 1..160 bytes of letters, digits, '_', '.' and '-', beginning with '.', never two dots in a row.
bool validSuffix(std::string_view suffix) {
    if (suffix.empty() || suffix.size() > AttachmentWriter::kMaxSuffixBytes || suffix[0] != '.' ||
        suffix.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(suffix.begin(), suffix.end(), suffixByte);
}

bool validEventName(std::string_view name, size_t least) {
    return name.size() >= least && name.size() <= AttachmentWriter::kMaxEventNameBytes &&
           name.find('\0') == std::string_view::npos;
}

// Admission never waits for the mutex, but the writer thread holds it for a few instructions at a
// time (taking a job, counting one done): a short run of tries keeps those moments from refusing an
// attachment, while a mutex held for longer still refuses within microseconds.
constexpr int AdmissionTries = 64;

std::unique_lock<std::mutex> tryBriefly(std::mutex& mutex) {
    std::unique_lock<std::mutex> held(mutex, std::defer_lock);
    for (int i = 0; i < AdmissionTries && !held.try_lock(); i++) {
        std::this_thread::yield();
    }
    return held;
}

} // namespace

AttachmentWriter::~AttachmentWriter() {
    stop();
}

bool AttachmentWriter::reject(uint64_t group) {
    rejected.fetch_add(1, std::memory_order_relaxed);
    if (group != 0 && group == currentGroup.load(std::memory_order_acquire)) {
        failedGroup_.store(group, std::memory_order_release);
    }
    return false;
}

void AttachmentWriter::raiseHighWaterLocked() {
    uint64_t seen = pendingHighWater.load(std::memory_order_relaxed);
    while (pendingBytes_ > seen && !pendingHighWater.compare_exchange_weak(seen, pendingBytes_)) {
    }
}

bool AttachmentWriter::queue(AttachmentRequest& request) {
    const uint64_t group = request.group;
    const bool ofCurrentGroup = group != 0 && group == currentGroup.load(std::memory_order_acquire);
    const bool recording =
        record_.enabled.load(std::memory_order_acquire) && record_.capturing.load(std::memory_order_acquire);
    if (!ofCurrentGroup && !recording) {
        return reject(group);
    }
    const bool copied = request.data != nullptr && request.bytes.empty() && !request.sharedData;
    const bool hasPayload = !request.bytes.empty() || ((request.data != nullptr || request.sharedData) && request.size > 0);
    if (!validSuffix(request.suffix) || !hasPayload || !validEventName(request.completionEvent, 1) ||
        uint8_t(request.checksum) > 2 || !validEventName(request.failureEvent, 0)) {
        return reject(group);
    }
    std::filesystem::path path = record_.outputPath.string() + std::string(request.suffix);
    uint64_t size = request.size;
    uint64_t footprint = copied ? size : request.footprint;
    if (!request.bytes.empty()) {
        size = request.bytes.size();
        footprint = request.bytes.capacity();
    }

    std::unique_lock lock = tryBriefly(mutex);
    if (!lock.owns_lock()) {
        return reject(group);
    }
    if (stopping_ || size == 0 || size > footprint || size > kMaxPendingBytes || footprint > kMaxPendingBytes ||
        queue_.size() >= kQueueLimit) {
        return reject(group);
    }
    if (group != 0) {
        if (group != groupId_ || groupSealed_ || groupBytesLeft_ < size || groupFootprintLeft_ < footprint ||
            groupSlotsLeft_ == 0) {
            return reject(group);
        }
    } else if (currentGroup.load(std::memory_order_acquire) != 0 || groupId_ != 0 ||
               queue_.size() >= kUngroupedQueueLimit || pendingBytes_ + footprint > kMaxPendingBytes ||
               reservedBytes.load(std::memory_order_relaxed) + size > record_.settings.attachmentBytes) {
        return reject(group);
    }
    try {
        Job job;
        job.path = std::move(path);
        job.checksum = request.checksum;
        job.size = size;
        job.group = group;
        if (copied) {
            job.bytes.assign(request.data, request.data + size);
            footprint = job.bytes.capacity();
            const bool fits = group != 0 ? footprint <= groupFootprintLeft_ : pendingBytes_ + footprint <= kMaxPendingBytes;
            if (footprint > kMaxPendingBytes || !fits) {
                return reject(group);
            }
        } else if (request.sharedData) {
            job.sharedData = std::move(request.sharedData);
        } else {
            job.bytes = std::move(request.bytes);
        }
        job.footprint = footprint;
        job.completion = [this, group, checksum = request.checksum, completion = std::string(request.completionEvent),
                          failure = std::string(request.failureEvent), a = request.a, b = request.b,
                          c = request.c](bool ok, uint32_t value) {
            uint64_t third = c;
            if (checksum == PerformanceAttachmentChecksum::Crc32) {
                third = value;
            } else if (checksum == PerformanceAttachmentChecksum::Adler32) {
                third = uint64_t(value) << 32 | (c & 0xFFFFFFFFu);
            }
            const auto record = [&](const char* name, uint64_t argument1) {
                if (group != 0) {
                    recordGroupInstant(group, name, a, b, argument1);
                } else {
                    recordUngrouped(name, a, b, argument1);
                }
            };
            record(ok ? completion.c_str() : "Attachment.WriteFailed", third);
            if (!ok && !failure.empty()) {
                record(failure.c_str(), 3);
            }
        };
        if (!thread_.joinable()) {
            thread_ = std::thread(&AttachmentWriter::run, this);
        }
        queue_.push_back(std::move(job));
    } catch (...) {
        return reject(group);
    }
    if (group != 0) {
        groupBytesLeft_ -= size;
        groupFootprintLeft_ -= footprint;
        groupSlotsLeft_--;
        groupOutstanding_++;
    } else {
        pendingBytes_ += footprint;
        reservedBytes.fetch_add(size, std::memory_order_relaxed);
    }
    raiseHighWaterLocked();
    // A held writer cannot take the job, so it is not woken: every wake takes the mutex that the
    // next producer only tries. Drains wait on the same condition, so all waiters are woken.
    const bool wake = !held_;
    if (wake) {
        writerParked_ = false;
    }
    lock.unlock();
    if (wake) {
        condition_.notify_all();
    }
    return true;
}

void AttachmentWriter::run() {
    pthread_setname_np(pthread_self(), "RE64 Attachments");
    for (;;) {
        std::unique_lock lock(mutex);
        condition_.wait(lock, [&] {
            const bool work = !held_ && (!queue_.empty() || stopping_);
            if (!work && !writerParked_) {
                condition_.notify_all(); // a drain returns only once the writer sleeps
            }
            writerParked_ = !work;
            return work;
        });
        if (queue_.empty()) {
            return;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();

        const uint8_t* payload = job.sharedData ? job.sharedData.get() : job.bytes.data();
        const std::span<const uint8_t> bytes(payload, job.size);
        uint32_t checksum = 0;
        if (job.checksum == PerformanceAttachmentChecksum::Crc32) {
            checksum = ProfilerDetail::crc32(bytes);
        } else if (job.checksum == PerformanceAttachmentChecksum::Adler32) {
            checksum = ProfilerDetail::adler32(bytes);
        }
        // Created new, never through a link; a file already there fails the attachment untouched.
        filebytes::Descriptor file = filebytes::create_exclusive(job.path);
        bool ok = file.valid() && filebytes::write_all(file.get(), payload, job.size);
        ok = file.close() && ok;
        if (ok) {
            writtenBytes.fetch_add(job.size, std::memory_order_relaxed);
            completed.fetch_add(1, std::memory_order_relaxed);
        } else {
            failed.fetch_add(1, std::memory_order_relaxed);
        }
        job.completion(ok, checksum);
        job.bytes = {};
        job.sharedData.reset();

        lock.lock();
        pendingBytes_ -= job.footprint;
        if (job.group != 0 && job.group == groupId_) {
            groupFailed_ = groupFailed_ || !ok;
            groupOutstanding_--;
            if (groupSealed_ && groupOutstanding_ == 0) {
                endGroupLocked(lock);
            }
        }
        lock.unlock();
        condition_.notify_all();
    }
}

void AttachmentWriter::endGroupLocked(std::unique_lock<std::mutex>& lock) {
    const bool completedOk = !groupFailed_ && groupId_ != failedGroup_.load(std::memory_order_acquire);
    const uint64_t id = groupId_, key = groupKey_, detail = groupDetail_;
    groupId_ = groupKey_ = groupDetail_ = groupBytesLeft_ = groupFootprintLeft_ = 0;
    groupSlotsLeft_ = groupOutstanding_ = 0;
    groupSealed_ = groupFailed_ = false;
    lock.unlock();
    (completedOk ? groupsCompleted : groupsFailed).fetch_add(1, std::memory_order_relaxed);
    recordGroupInstant(id, "Geometry.AttachmentGroup", key, detail, completedOk ? 1 : 0);
    recordGroupInstant(id, completedOk ? "Recorder.AttachmentGroupCompleted" : "Recorder.AttachmentGroupFailed", id,
                       key, detail);
    lock.lock();
    currentGroup.store(0, std::memory_order_release);
    condition_.notify_all();
}

uint64_t AttachmentWriter::beginGroup(uint64_t key, uint64_t detail) {
    if (!record_.enabled.load(std::memory_order_acquire) || !record_.capturing.load(std::memory_order_acquire) ||
        record_.finished.load(std::memory_order_acquire) ||
        record_.geometryGroupWindow.load(std::memory_order_acquire) == 0) {
        return 0;
    }
    std::unique_lock lock = tryBriefly(mutex);
    if (!lock.owns_lock()) {
        admissionDeferred.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (record_.geometryGroupWindow.load(std::memory_order_acquire) == 0) {
        return 0;
    }
    if (stopping_) {
        rejected.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (currentGroup.load(std::memory_order_acquire) != 0 || groupId_ != 0 || pendingBytes_ != 0) {
        admissionDeferred.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    const uint64_t budget = record_.settings.attachmentBytes;
    if (budget < kGroupReservation || budget - kGroupReservation < reservedBytes.load(std::memory_order_relaxed) ||
        groupCounter_ == UINT64_MAX) {
        rejected.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    pendingBytes_ += kGroupReservation;
    const uint64_t id = ++groupCounter_;
    groupId_ = id;
    groupKey_ = key;
    groupDetail_ = detail;
    groupBytesLeft_ = groupFootprintLeft_ = kGroupReservation;
    groupSlotsLeft_ = kGroupSlots;
    groupOutstanding_ = 0;
    groupSealed_ = groupFailed_ = false;
    reservedBytes.fetch_add(kGroupReservation, std::memory_order_relaxed);
    raiseHighWaterLocked();
    record_.geometryGroupWindow.fetch_sub(1, std::memory_order_acq_rel);
    currentGroup.store(id, std::memory_order_release);
    lock.unlock();
    recordGroupInstant(id, "Recorder.AttachmentGroupAdmitted", id, key, detail);
    return id;
}

void AttachmentWriter::returnReservationLocked() {
    pendingBytes_ -= groupFootprintLeft_;
    reservedBytes.fetch_sub(groupBytesLeft_, std::memory_order_relaxed);
    groupFootprintLeft_ = groupBytesLeft_ = 0;
}

void AttachmentWriter::seal(uint64_t group, bool ok) {
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return;
    }
    std::unique_lock lock(mutex);
    if (group == 0 || group != groupId_ || groupSealed_) {
        rejected.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    returnReservationLocked();
    groupFailed_ = groupFailed_ || !ok;
    groupSealed_ = true;
    if (groupOutstanding_ == 0) {
        endGroupLocked(lock);
    }
    lock.unlock();
    condition_.notify_all();
}

void AttachmentWriter::drain() {
    std::unique_lock lock(mutex);
    if (groupId_ != 0 && !groupSealed_) {
        returnReservationLocked();
        groupSealed_ = groupFailed_ = true;
        if (groupOutstanding_ == 0) {
            endGroupLocked(lock);
        }
    }
    // The writer asleep, too: an admission right after the drain must not meet its last look at the queue.
    condition_.wait(lock, [&] {
        return pendingBytes_ == 0 && currentGroup.load(std::memory_order_acquire) == 0 &&
               (writerParked_ || !thread_.joinable() || stopping_);
    });
}

void AttachmentWriter::holdWriting(bool held) {
    {
        std::lock_guard lock(mutex);
        held_ = held;
        writerParked_ = false; // woken below: it looks again before it counts as parked
    }
    condition_.notify_all();
}

bool AttachmentWriter::waitUntilWriterParked(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (thread_.joinable() && writerParked_) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void AttachmentWriter::stop() {
    {
        std::unique_lock lock(mutex);
        stopping_ = true;
        held_ = false;
        if (groupId_ != 0 && !groupSealed_) {
            returnReservationLocked();
            groupSealed_ = groupFailed_ = true;
            if (groupOutstanding_ == 0) {
                endGroupLocked(lock);
            }
        }
    }
    condition_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AttachmentWriter::recordGroupInstant(uint64_t group, const char* name, uint64_t correlation, uint64_t argument0,
                                          uint64_t argument1) {
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return;
    }
    if (group == 0 || group != currentGroup.load(std::memory_order_acquire)) {
        rejected.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Event event = eventNow(record_, PerformanceCategory::Counter, EventKind::Instant, name, correlation, argument0, argument1);
    appendEvent(record_, event, true);
}

void AttachmentWriter::recordUngrouped(const char* name, uint64_t correlation, uint64_t argument0, uint64_t argument1) {
    Event event = eventNow(record_, PerformanceCategory::Counter, EventKind::Instant, name, correlation, argument0, argument1);
    appendEvent(record_, event, false);
}

} // namespace RE64
