#pragma once

// Opt-in diagnostics of the present thread, switched by environment variables that `initialize`
// reads once before the thread starts (the pose trace's pair is read at first use). Nothing here
// changes what is shown: the frame capture copies presented swap-chain images into a readback
// buffer and writes them as BMP files; the cadence and profile reports print pacing statistics
// once per interval of presents; the phase trace keeps one record per output and prints them
// after the thread is joined; the target and pose lines trace what a present showed.
//
// Threads: everything is used on the present thread, except `initialize` (before it starts),
// `dumpDiagnosticPhaseTrace` (after it is joined) and the capture request, which any thread raises
// through RE64_RequestDiagnosticCapture and the present thread takes with an atomic exchange.
// A bad value prints its message and switches off that diagnostic alone.

#include "re64/frame/present_compositor.hpp"
#include "re64/common/timer.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rhi {
class RenderBuffer;
class RenderCommandList;
class RenderDevice;
class RenderSwapChain;
class RenderTexture;
} // namespace rhi

// Asks the present thread to capture the next presented frame (on-request capture mode); callable
// from any thread.
extern "C" void RE64_RequestDiagnosticCapture();

namespace RE64 {

// Reads `name` as an unsigned decimal integer: unset or empty gives `fallback`; otherwise only
// ASCII digits, no overflow and a value in [minimum, maximum], else the range message is printed
// and false returned (`out` untouched).
bool readCaptureInteger(const char* name, uint64_t fallback, uint64_t minimum, uint64_t maximum, uint64_t& out);

// Takes (and clears) the process-wide capture request.
bool takeDiagnosticCaptureRequest();

// One record of the phase trace, in print order.
struct PresentPhaseRecord {
    uint64_t ordinal = 0;
    uint64_t timestampNanoseconds = 0;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
    uint32_t outputIndex = 0;
    uint32_t outputCount = 0;
    uint64_t submission = 0;
    uint64_t acquireMicroseconds = 0;
    uint64_t targetWaitMicroseconds = 0;
    uint64_t gpuWaitMicroseconds = 0;
    uint64_t cursorWaitMicroseconds = 0;
    uint64_t workloadReadyWaitMicroseconds = 0;
    uint64_t presentCallMicroseconds = 0;
    uint64_t producerWaitMicroseconds = 0;
    uint64_t workloadWorker = 0;
    uint64_t workloadSubmission = 0;
    uint64_t workloadObservedSubmission = 0;
    uint32_t workloadFenceState = 0;
};

// What the reports print beside the sums, as the present thread knows it after a present call.
struct PresentReportContext {
    Timer::TimePoint now{};
    double presentMilliseconds = 0.0; // the average interval between present calls
    uint32_t targetRate = 0;
    uint32_t viNominalRate = 0;
    bool presentWait = false;
    uint64_t skippedPresents = 0;          // since the queue started
    uint64_t cursorWaitMicroseconds = 0;   // this present's
    uint64_t workloadWaitMicroseconds = 0; // this present's
};

// The chosen present target, printed for requested captures when DWG_PRESENT_TARGET_TRACE is set.
struct PresentTargetLine {
    uint32_t viAddress = 0;
    const void* viFramebuffer = nullptr;
    const void* presentFramebuffer = nullptr;
    const void* target = nullptr;
    bool scratch = false; // the RAM source was used
    bool empty = false;   // the chosen target was empty
    size_t framebufferOperations = 0;
    size_t colorImages = 0;
    float resolutionScale[2] = {0.0f, 0.0f};
};
void printPresentTargetLine(const PresentTargetLine& line);

// One report window: presents since the window started and the composition's cumulative sums at
// its start, so each line shows only its own window.
struct PresentReportWindow {
    uint64_t interval = 0; // 0: off
    uint64_t presents = 0;
    Timer::TimePoint start{};
    bool started = false;
    PresentSums base;
    uint64_t skippedBase = 0;
    uint64_t cursorWaitMicroseconds = 0;
    uint64_t workloadWaitMicroseconds = 0;
};

class PresentDiagnostics {
public:
    static constexpr uint32_t PhaseRecordCapacity = 8192;
    static constexpr uint32_t PoseLineLimit = 8192;
    static constexpr size_t PrefixLimit = 4096;
    static constexpr uint32_t MaximumCaptureSize = 16384;

    PresentDiagnostics();
    ~PresentDiagnostics();
    PresentDiagnostics(const PresentDiagnostics&) = delete;
    PresentDiagnostics& operator=(const PresentDiagnostics&) = delete;

    // Reads every switch: the phase and target traces, the capture and the reports.
    void initialize();
    void initializeDiagnosticCapture();
    void initializeDiagnosticProfile();
    // Whether the present thread must measure its wall-clock waits.
    bool needsTiming() const;

    // Capture. `shouldCapture` is asked once per output that acquired a swap-chain image; when it
    // says yes, the caller records `recordDiagnosticCapture` after drawing and calls
    // `writeDiagnosticCapture` once the output's GPU work completed.
    bool shouldCapture(uint64_t workloadId, rhi::RenderDevice& device, const rhi::RenderSwapChain& swapChain);
    bool prepareDiagnosticCapture(rhi::RenderDevice& device, const rhi::RenderSwapChain& swapChain);
    // Leaves `texture` in the copy-source layout.
    void recordDiagnosticCapture(rhi::RenderCommandList& list, rhi::RenderTexture* texture) const;
    void writeDiagnosticCapture();
    bool captureEnabled() const { return !prefix.empty() && capturesTaken < count; }
    // Whether the last shouldCapture took a request (on-request mode), whatever came of it; the
    // target line is printed then when its trace is on.
    bool tookRequest() const { return requestTaken; }
    bool targetTraceOn() const { return targetTrace; }

    // Reports: after each present call, with the composition's cumulative sums.
    void afterPresentCall(const PresentSums& sums, const PresentReportContext& context);

    // Phase trace.
    bool phaseTraceOn() const { return phaseTrace; }
    void recordPhase(const PresentPhaseRecord& record);
    uint32_t phaseRecordCount() const { return uint32_t(phaseRecords.size()); }
    void dumpDiagnosticPhaseTrace() const;

    // Pose trace: one line per output that acquired an image, at most PoseLineLimit.
    void tracePose(uint64_t presentId, uint64_t workloadId, int32_t targetIndex, int32_t frameCount, bool generated,
                   const void* target);

    // Capture state, present thread only (read by tests between presents).
    std::string prefix; // empty: capture off
    bool onRequest = false;
    uint64_t startFrame = 1;
    uint64_t workloadStart = 0;
    uint64_t interval = 60;
    uint64_t frameCounter = 0;
    uint64_t nextCaptureFrame = 1;
    uint32_t count = 0;
    uint32_t capturesTaken = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowPitch = 0;
    std::unique_ptr<rhi::RenderBuffer> readback;

    PresentReportWindow profile;
    PresentReportWindow cadence;

private:
    void stopCapturing();
    void reportWindow(PresentReportWindow& window, bool cadenceLine, const PresentSums& sums,
                      const PresentReportContext& context);

    bool phaseTrace = false;
    bool targetTrace = false;
    bool requestTaken = false;
    std::vector<PresentPhaseRecord> phaseRecords;
    bool poseChecked = false;
    bool poseTrace = false;
    uint32_t poseLines = 0;
};

} // namespace RE64
