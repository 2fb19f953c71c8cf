#pragma once

// Watches for the world the renderer submits collapsing to almost nothing (few draw calls, few
// triangles, at most one specialised world pipeline) for several submissions in a row after the run
// has shown gameplay-sized ones. It is fed, pass by pass, the world-context instants and the
// per-submission counters the journal writes; the live checkpoint and the summary read its verdict.

#include "event.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace RE64 {

// One submission's counters, tied together by their correlation id; a value is -1 until seen.
struct SubmissionIntegritySample {
    uint64_t timestampNs = 0; // the latest of its counters
    uint64_t correlationId = 0;
    double drawCalls = -1.0;
    double triangles = -1.0;
    double worldPipelines = -1.0;

    bool complete() const { return drawCalls >= 0.0 && triangles >= 0.0 && worldPipelines >= 0.0; }
    bool operator==(const SubmissionIntegritySample&) const = default;
};

struct SubmissionIntegrityStatus {
    bool detected = false;
    uint64_t onsetNs = 0;          // the first sample of the run that was detected
    uint64_t collapsedSamples = 0; // every collapsed sample of the run
    uint64_t completeSamples = 0;  // samples completed while the world context was active

    // "WORLD_SUBMISSION_COLLAPSE", "NO_SUSTAINED_GAMEPLAY_COLLAPSE" or "UNOBSERVED_REQUIRED_PRODUCERS".
    const char* text() const;
};

// The status and the two detection samples, copied together.
struct SubmissionIntegrityReport {
    SubmissionIntegrityStatus status;
    SubmissionIntegritySample healthy;
    SubmissionIntegritySample collapsed;
};

class SubmissionIntegrityDetector {
public:
    static constexpr uint64_t kRequiredConsecutiveSamples = 6;
    static constexpr size_t kMaxPendingSamples = 4096;

    // Takes one pass's events in journal order; only the world-context instants and the three
    // submission counters matter. A counter that would open a pending sample past the limit is
    // refused and counted in `invalidEvents`.
    void observe(std::vector<Event> batch, std::atomic<uint64_t>& invalidEvents);

    SubmissionIntegrityStatus status() const;
    // The last healthy sample and the first collapsed one, as they were when the collapse was
    // detected (fresh samples before).
    std::pair<SubmissionIntegritySample, SubmissionIntegritySample> detectionSamples() const;
    // Both under one lock, so the samples belong to the status.
    SubmissionIntegrityReport report() const;

private:
    void observeEvent(const Event& event, std::atomic<uint64_t>& invalidEvents);
    void classify(const SubmissionIntegritySample& sample);

    mutable std::mutex mutex_;
    // Every field below is guarded by mutex_.
    bool worldContextActive_ = false;
    std::unordered_map<uint64_t, SubmissionIntegritySample> pendingSamples_;
    uint64_t completeSamples_ = 0;
    double peakDrawCalls_ = 0.0;
    double peakTriangles_ = 0.0;
    uint64_t runLength_ = 0;
    uint64_t runOnsetNs_ = 0;
    uint64_t collapsedSamples_ = 0;
    bool collapseDetected_ = false;
    uint64_t collapseOnsetNs_ = 0;
    SubmissionIntegritySample lastHealthySample_;
    SubmissionIntegritySample runFirstSample_;
    SubmissionIntegritySample detectionHealthySample_;
    SubmissionIntegritySample detectionCollapsedSample_;
};

} // namespace RE64
