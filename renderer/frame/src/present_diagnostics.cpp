// The present thread's opt-in diagnostics: switches, the capture schedule and its readback, the
// reports and the traces. The BMP writer is in present_capture_bmp.cpp.

#include "re64/frame/present_diagnostics.hpp"

#include "rhi/render_interface.hpp"
#include "rhi/vulkan_submission_trace.hpp"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// The pending capture request; any thread raises it, the present thread takes it.
std::atomic<bool> captureRequested{false};

bool isSet(const char* name) {
    return std::getenv(name) != nullptr;
}

} // namespace

extern "C" void RE64_RequestDiagnosticCapture() {
    captureRequested.store(true, std::memory_order_release);
}

namespace RE64 {

bool takeDiagnosticCaptureRequest() {
    return captureRequested.exchange(false, std::memory_order_acq_rel);
}

bool readCaptureInteger(const char* name, uint64_t fallback, uint64_t minimum, uint64_t maximum, uint64_t& out) {
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == '\0') {
        out = fallback;
        return true;
    }
    uint64_t value = 0;
    if (!rhi::parseDecimal(text, value) || value < minimum || value > maximum) {
        std::fprintf(stderr, "%s must be an integer in [%" PRIu64 ", %" PRIu64 "]\n", name, minimum, maximum);
        return false;
    }
    out = value;
    return true;
}

PresentDiagnostics::PresentDiagnostics() = default;
PresentDiagnostics::~PresentDiagnostics() = default;

void PresentDiagnostics::initialize() {
    phaseTrace = isSet("DWG_PRESENT_PHASE_TRACE");
    targetTrace = isSet("DWG_PRESENT_TARGET_TRACE");
    phaseRecords.clear();
    if (phaseTrace) {
        phaseRecords.reserve(PhaseRecordCapacity);
    }
    initializeDiagnosticCapture();
    initializeDiagnosticProfile();
}

bool PresentDiagnostics::needsTiming() const {
    return phaseTrace || profile.interval != 0 || cadence.interval != 0;
}

void PresentDiagnostics::initializeDiagnosticCapture() {
    prefix.clear();
    onRequest = false;
    startFrame = 1;
    workloadStart = 0;
    interval = 60;
    frameCounter = 0;
    nextCaptureFrame = 1;
    count = 0;
    capturesTaken = 0;
    width = height = rowPitch = 0;
    readback.reset();

    const char* text = std::getenv("RE64_CAPTURE_FRAME_PREFIX");
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    if (std::strlen(text) > PrefixLimit) {
        std::fprintf(stderr, "RE64_CAPTURE_FRAME_PREFIX exceeds the %zu-byte limit\n", PrefixLimit);
        return;
    }
    uint64_t start = 0, every = 0, fromWorkload = 0, total = 0;
    if (!readCaptureInteger("RE64_CAPTURE_FRAME_START", 1, 1, 1'000'000'000, start) ||
        !readCaptureInteger("RE64_CAPTURE_FRAME_INTERVAL", 60, 1, 1'000'000, every) ||
        !readCaptureInteger("RE64_CAPTURE_WORKLOAD_START", 0, 0, 1'000'000'000, fromWorkload) ||
        !readCaptureInteger("RE64_CAPTURE_FRAME_COUNT", 1, 1, 64, total)) {
        return;
    }
    prefix = text;
    onRequest = isSet("RE64_CAPTURE_ON_REQUEST");
    captureRequested.store(false, std::memory_order_release);
    startFrame = start;
    workloadStart = fromWorkload;
    interval = every;
    count = uint32_t(total);
    nextCaptureFrame = start;
    std::fprintf(stderr, "RE64_CAPTURE enabled mode=%s start=%" PRIu64 " interval=%" PRIu64 " count=%u prefix=%s\n",
                 onRequest ? "request" : "frame", startFrame, interval, count, prefix.c_str());
}

void PresentDiagnostics::initializeDiagnosticProfile() {
    profile = {};
    cadence = {};
    uint64_t value = 0;
    if (!readCaptureInteger("RE64_CADENCE_INTERVAL", 0, 0, 1'000'000, value)) {
        return;
    }
    if (value != 0 && value < 30) {
        std::fprintf(stderr, "RE64_CADENCE_INTERVAL must be zero or at least 30\n");
        return;
    }
    if (value != 0) {
        cadence.interval = value;
        std::fprintf(stderr, "RE64_CADENCE enabled interval=%" PRIu64 " profile_instrumentation=off\n", value);
    }
    if (!readCaptureInteger("RE64_PROFILE_INTERVAL", 0, 0, 1'000'000, value)) {
        return;
    }
    if (value != 0 && value < 30) {
        std::fprintf(stderr, "RE64_PROFILE_INTERVAL must be zero or at least 30\n");
        return;
    }
    if (value != 0) {
        profile.interval = value;
        std::fprintf(stderr, "RE64_PROFILE enabled interval=%" PRIu64 "\n", value);
    }
}

void PresentDiagnostics::stopCapturing() {
    capturesTaken = count;
}

bool PresentDiagnostics::shouldCapture(uint64_t workloadId, rhi::RenderDevice& device,
                                       const rhi::RenderSwapChain& swapChain) {
    requestTaken = false;
    if (!captureEnabled()) {
        return false;
    }
    frameCounter++;
    if (onRequest) {
        requestTaken = takeDiagnosticCaptureRequest();
        return requestTaken && prepareDiagnosticCapture(device, swapChain);
    }
    if (workloadId >= workloadStart && frameCounter >= nextCaptureFrame) {
        return prepareDiagnosticCapture(device, swapChain);
    }
    return false;
}

bool PresentDiagnostics::prepareDiagnosticCapture(rhi::RenderDevice& device, const rhi::RenderSwapChain& swapChain) {
    if (!swapChain.supportsTextureCopySource()) {
        std::fprintf(stderr,
                     "RE64_CAPTURE is unavailable because this swap chain does not support texture readback\n");
        stopCapturing();
        return false;
    }
    const uint32_t w = swapChain.getWidth();
    const uint32_t h = swapChain.getHeight();
    if (w < 1 || w > MaximumCaptureSize || h < 1 || h > MaximumCaptureSize) {
        std::fprintf(stderr, "RE64_CAPTURE rejected invalid swap-chain size %ux%u\n", w, h);
        stopCapturing();
        return false;
    }
    const uint32_t pitch = (w * 4 + 255) / 256 * 256;
    if (readback != nullptr && width == w && height == h) {
        return true;
    }
    readback.reset();
    rhi::RenderBufferDesc desc;
    desc.size = uint64_t(pitch) * h;
    desc.heapType = rhi::RenderHeapType::READBACK;
    try {
        readback = device.createBuffer(desc);
    } catch (const std::exception&) {
        // The rhi has printed the driver's reason before throwing; capturing ends here.
        readback.reset();
    }
    if (readback == nullptr) {
        std::fprintf(stderr, "RE64_CAPTURE failed to allocate the readback buffer\n");
        stopCapturing();
        return false;
    }
    width = w;
    height = h;
    rowPitch = pitch;
    return true;
}

void PresentDiagnostics::recordDiagnosticCapture(rhi::RenderCommandList& list, rhi::RenderTexture* texture) const {
    // The copy writes the readback buffer and reads the image, which leaves the colour layout.
    const rhi::RenderBufferBarrier toCopy{readback.get(), rhi::RenderBufferAccess::WRITE};
    const rhi::RenderTextureBarrier toSource{texture, rhi::RenderTextureLayout::COPY_SOURCE};
    list.barriers(rhi::RenderBarrierStage::COPY, &toCopy, 1, &toSource, 1);
    list.copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(),
                                                                           rhi::RenderFormat::B8G8R8A8_UNORM, width,
                                                                           height, 1, rowPitch / 4, 0),
                           rhi::RenderTextureCopyLocation::Subresource(texture, 0));
}

void PresentDiagnostics::afterPresentCall(const PresentSums& sums, const PresentReportContext& context) {
    if (cadence.interval != 0) {
        reportWindow(cadence, true, sums, context);
    }
    if (profile.interval != 0) {
        reportWindow(profile, false, sums, context);
    }
}

namespace {

// A microsecond sum as milliseconds per present.
double perPresent(uint64_t sum, uint64_t base, uint64_t presents) {
    return double(sum - base) / (double(presents) * 1000.0);
}

} // namespace

void PresentDiagnostics::reportWindow(PresentReportWindow& window, bool cadenceLine, const PresentSums& sums,
                                      const PresentReportContext& context) {
    if (!window.started) {
        window.start = context.now;
        window.started = true;
    }
    window.presents++;
    window.cursorWaitMicroseconds += context.cursorWaitMicroseconds;
    window.workloadWaitMicroseconds += context.workloadWaitMicroseconds;
    if (window.presents < window.interval) {
        return;
    }
    const uint64_t n = window.presents;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(context.now - window.start).count();
    const double displayRate = elapsed > 0 ? double(n) * 1'000'000.0 / double(elapsed) : 0.0;
    const PresentSums& b = window.base;
    const double cursorWait = double(window.cursorWaitMicroseconds) / (double(n) * 1000.0);
    const double workloadWait = double(window.workloadWaitMicroseconds) / (double(n) * 1000.0);
    if (cadenceLine) {
        std::fprintf(stderr,
                     "RE64_CADENCE presentation frames=%" PRIu64 " display_hz=%.2f present_ms=%.3f target_hz=%u "
                     "vi_nominal_hz=%u acquire_ms=%.3f gpu_wait_ms=%.3f target_wait_ms=%.3f "
                     "successor_wait_ms=%.3f cursor_wait_ms=%.3f workload_wait_ms=%.3f manual_pace_ms=%.3f "
                     "frame_latency_ms=%.3f present_call_ms=%.3f events=%" PRIu64 " frames_requested=%" PRIu64
                     " frames_submitted=%" PRIu64 " interpolation_disabled=%" PRIu64
                     " interpolation_shortfall=%" PRIu64 " skipped_presents=%" PRIu64 "\n",
                     n, displayRate, context.presentMilliseconds, context.targetRate, context.viNominalRate,
                     perPresent(sums.acquireMicroseconds, b.acquireMicroseconds, n),
                     perPresent(sums.gpuWaitMicroseconds, b.gpuWaitMicroseconds, n),
                     perPresent(sums.targetWaitMicroseconds, b.targetWaitMicroseconds, n),
                     perPresent(sums.successorWaitMicroseconds, b.successorWaitMicroseconds, n), cursorWait,
                     workloadWait, perPresent(sums.manualPaceMicroseconds, b.manualPaceMicroseconds, n),
                     perPresent(sums.frameLatencyMicroseconds, b.frameLatencyMicroseconds, n),
                     perPresent(sums.presentCallMicroseconds, b.presentCallMicroseconds, n), sums.events - b.events,
                     sums.framesRequested - b.framesRequested, sums.framesSubmitted - b.framesSubmitted,
                     sums.interpolationDisabled - b.interpolationDisabled,
                     sums.interpolationShortfall - b.interpolationShortfall,
                     context.skippedPresents - window.skippedBase);
    } else {
        std::fprintf(stderr,
                     "RE64_PROFILE presentation frames=%" PRIu64 " display_hz=%.2f present_ms=%.3f target_hz=%u "
                     "vi_nominal_hz=%u draw_wait_ms=%.3f software_pace_ms=%.3f swap_wait_ms=%.3f "
                     "present_call_ms=%.3f target_wait_ms=%.3f successor_wait_ms=%.3f acquire_ms=%.3f "
                     "cursor_wait_ms=%.3f workload_wait_ms=%.3f present_wait=%s events=%" PRIu64
                     " frames_requested=%" PRIu64 " frames_submitted=%" PRIu64 " interpolation_disabled=%" PRIu64
                     " interpolation_shortfall=%" PRIu64 "\n",
                     n, displayRate, context.presentMilliseconds, context.targetRate, context.viNominalRate,
                     perPresent(sums.gpuWaitMicroseconds, b.gpuWaitMicroseconds, n),
                     perPresent(sums.manualPaceMicroseconds, b.manualPaceMicroseconds, n),
                     perPresent(sums.frameLatencyMicroseconds, b.frameLatencyMicroseconds, n),
                     perPresent(sums.presentCallMicroseconds, b.presentCallMicroseconds, n),
                     perPresent(sums.targetWaitMicroseconds, b.targetWaitMicroseconds, n),
                     perPresent(sums.successorWaitMicroseconds, b.successorWaitMicroseconds, n),
                     perPresent(sums.acquireMicroseconds, b.acquireMicroseconds, n), cursorWait, workloadWait,
                     context.presentWait ? "on" : "off", sums.events - b.events,
                     sums.framesRequested - b.framesRequested, sums.framesSubmitted - b.framesSubmitted,
                     sums.interpolationDisabled - b.interpolationDisabled,
                     sums.interpolationShortfall - b.interpolationShortfall);
    }
    // A new window: its sums start from here.
    const uint64_t interval = window.interval;
    window = {};
    window.interval = interval;
    window.started = true;
    window.start = context.now;
    window.base = sums;
    window.skippedBase = context.skippedPresents;
}

void PresentDiagnostics::recordPhase(const PresentPhaseRecord& record) {
    if (!phaseTrace || phaseRecords.size() >= PhaseRecordCapacity) {
        return;
    }
    PresentPhaseRecord stored = record;
    stored.ordinal = phaseRecords.size() + 1;
    phaseRecords.push_back(stored);
}

void PresentDiagnostics::dumpDiagnosticPhaseTrace() const {
    if (!phaseTrace) {
        return;
    }
    for (const PresentPhaseRecord& r : phaseRecords) {
        std::fprintf(stderr,
                     "DWG_PHASE_PRESENT ordinal=%" PRIu64 " timestamp_ns=%" PRIu64 " present=%" PRIu64
                     " workload=%" PRIu64 " output=%u output_count=%u submission=%" PRIu64 " acquire_us=%" PRIu64
                     " target_wait_us=%" PRIu64 " gpu_wait_us=%" PRIu64 " cursor_wait_us=%" PRIu64
                     " workload_ready_wait_us=%" PRIu64 " present_call_us=%" PRIu64 " producer_wait_us=%" PRIu64
                     " workload_worker=%" PRIu64 " workload_submission=%" PRIu64
                     " workload_observed_submission=%" PRIu64 " workload_fence_state=%u\n",
                     r.ordinal, r.timestampNanoseconds, r.presentId, r.workloadId, r.outputIndex, r.outputCount,
                     r.submission, r.acquireMicroseconds, r.targetWaitMicroseconds, r.gpuWaitMicroseconds,
                     r.cursorWaitMicroseconds, r.workloadReadyWaitMicroseconds, r.presentCallMicroseconds,
                     r.producerWaitMicroseconds, r.workloadWorker, r.workloadSubmission,
                     r.workloadObservedSubmission, r.workloadFenceState);
    }
    std::fflush(stderr);
}

void PresentDiagnostics::tracePose(uint64_t presentId, uint64_t workloadId, int32_t targetIndex, int32_t frameCount,
                                   bool generated, const void* target) {
    if (!poseChecked) {
        poseChecked = true;
        poseTrace = isSet("DWG_GENERATED_POSE_TRACE") || isSet("DWG_ENTITY_TRANSFORM_TRACE");
    }
    if (!poseTrace || poseLines >= PoseLineLimit) {
        return;
    }
    poseLines++;
    std::fprintf(stderr,
                 "DWG_PRESENT_POSE output=%u present=%" PRIu64 " workload=%" PRIu64
                 " target_index=%d frame_count=%d generated=%u target=%p\n",
                 poseLines, presentId, workloadId, targetIndex, frameCount, generated ? 1u : 0u, target);
}

void printPresentTargetLine(const PresentTargetLine& line) {
    std::fprintf(stderr,
                 "DWG_PRESENT_TARGET vi_address=%08X vi_fb=%p present_fb=%p target=%p scratch=%u empty=%u "
                 "fb_operations=%zu color_images=%zu resolution_scale=[%.6f,%.6f]\n",
                 line.viAddress, line.viFramebuffer, line.presentFramebuffer, line.target, line.scratch ? 1u : 0u,
                 line.empty ? 1u : 0u, line.framebufferOperations, line.colorImages,
                 double(line.resolutionScale[0]), double(line.resolutionScale[1]));
}

} // namespace RE64
