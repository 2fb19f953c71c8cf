#include "submission_integrity.hpp"

#include <algorithm>

namespace RE64 {

namespace {

// A collapse counts only after the run has shown a world at least this large.
constexpr double kMinimumPeakDrawCalls = 128.0;
constexpr double kMinimumPeakTriangles = 1024.0;
// A healthy sample needs this many draw calls to raise the peaks.
constexpr double kHealthyDrawCalls = 32.0;

// The sample field a counter of this name fills; null for any other name.
double* counterField(SubmissionIntegritySample& sample, std::string_view name) {
    if (name == "Work.DrawCalls") {
        return &sample.drawCalls;
    }
    if (name == "Work.Triangles") {
        return &sample.triangles;
    }
    if (name == "Work.SpecializedPipelines.World") {
        return &sample.worldPipelines;
    }
    return nullptr;
}

} // namespace

const char* SubmissionIntegrityStatus::text() const {
    if (detected) {
        return "WORLD_SUBMISSION_COLLAPSE";
    }
    return completeSamples > 0 ? "NO_SUSTAINED_GAMEPLAY_COLLAPSE" : "UNOBSERVED_REQUIRED_PRODUCERS";
}

void SubmissionIntegrityDetector::observe(std::vector<Event> batch, std::atomic<uint64_t>& invalidEvents) {
    std::stable_sort(batch.begin(), batch.end(),
                     [](const Event& a, const Event& b) { return a.timestampNs < b.timestampNs; });
    for (const Event& event : batch) {
        observeEvent(event, invalidEvents);
    }
}

void SubmissionIntegrityDetector::observeEvent(const Event& event, std::atomic<uint64_t>& invalidEvents) {
    std::lock_guard lock(mutex_);
    const std::string_view name = eventName(event);
    if (name == "Host.Context.World" && event.kind == static_cast<uint8_t>(EventKind::Instant)) {
        worldContextActive_ = event.argument0 != 0;
        if (!worldContextActive_) {
            // Counters of submissions that straddle the context's end never pair up.
            pendingSamples_.clear();
            runLength_ = 0;
            runOnsetNs_ = 0;
        }
        return;
    }
    if (event.kind != static_cast<uint8_t>(EventKind::Counter) || !worldContextActive_) {
        return;
    }
    SubmissionIntegritySample probe;
    if (counterField(probe, name) == nullptr) {
        return;
    }
    auto pending = pendingSamples_.find(event.correlationId);
    if (pending == pendingSamples_.end()) {
        if (pendingSamples_.size() >= kMaxPendingSamples) {
            invalidEvents.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        pending = pendingSamples_.emplace(event.correlationId, SubmissionIntegritySample{}).first;
    }
    SubmissionIntegritySample& sample = pending->second;
    sample.timestampNs = std::max(sample.timestampNs, event.timestampNs);
    sample.correlationId = event.correlationId;
    *counterField(sample, name) = event.value;
    if (sample.complete()) {
        const SubmissionIntegritySample complete = sample;
        pendingSamples_.erase(pending);
        completeSamples_++;
        classify(complete);
    }
}

void SubmissionIntegrityDetector::classify(const SubmissionIntegritySample& sample) {
    const bool collapsed = peakDrawCalls_ >= kMinimumPeakDrawCalls && peakTriangles_ >= kMinimumPeakTriangles &&
                           sample.drawCalls <= std::max(0.05 * peakDrawCalls_, 16.0) &&
                           sample.triangles <= std::max(0.05 * peakTriangles_, 128.0) && sample.worldPipelines <= 1.0;
    if (!collapsed) {
        runLength_ = 0;
        runOnsetNs_ = 0;
        if (sample.drawCalls >= kHealthyDrawCalls) {
            lastHealthySample_ = sample;
            peakDrawCalls_ = std::max(sample.drawCalls, peakDrawCalls_);
            peakTriangles_ = std::max(sample.triangles, peakTriangles_);
        }
        return;
    }
    collapsedSamples_++;
    if (runLength_ == 0) {
        runOnsetNs_ = sample.timestampNs;
        runLength_ = 1;
        runFirstSample_ = sample;
    } else {
        runLength_++;
    }
    if (runLength_ >= kRequiredConsecutiveSamples && !collapseDetected_) {
        collapseDetected_ = true;
        collapseOnsetNs_ = runOnsetNs_;
        detectionHealthySample_ = lastHealthySample_;
        detectionCollapsedSample_ = runFirstSample_;
    }
}

SubmissionIntegrityStatus SubmissionIntegrityDetector::status() const {
    std::lock_guard lock(mutex_);
    return {collapseDetected_, collapseOnsetNs_, collapsedSamples_, completeSamples_};
}

std::pair<SubmissionIntegritySample, SubmissionIntegritySample> SubmissionIntegrityDetector::detectionSamples() const {
    std::lock_guard lock(mutex_);
    return {detectionHealthySample_, detectionCollapsedSample_};
}

SubmissionIntegrityReport SubmissionIntegrityDetector::report() const {
    std::lock_guard lock(mutex_);
    return {{collapseDetected_, collapseOnsetNs_, collapsedSamples_, completeSamples_},
            detectionHealthySample_,
            detectionCollapsedSample_};
}

} // namespace RE64
