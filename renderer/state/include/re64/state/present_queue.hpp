#pragma once

// The present side of the renderer: a ring of four presents between the game's graphics thread
// (the producer) and the present thread (the consumer).
//
// Ring contract: the slots from barrierCursor up to, not including, writeCursor (modulo 4) are
// published and not yet released; the slot at writeCursor belongs to the producer. The consumer
// sees the ring empty when readCursor equals writeCursor; the producer sees it full when the slot
// after writeCursor is barrierCursor, so at most three published presents are outstanding while
// the fourth is being filled. Every cursor advances by one, masked with 3.
//
// Lock order on the present thread: presentMutex first; inside it the shared resources' mutexes,
// cursorMutex and presentIdMutex. cursorMutex is never held while waiting for the render thread or
// the GPU. Every wait also ends when `running` is cleared, and requestShutdown wakes every waiter.
//
// The present thread ("RE64 Present") starts in setup. Each present it takes is handled under
// presentMutex: the swap chain is resized when it must be, the display rate refreshed, the
// present's workload awaited, and the present either composed and shown (the composition) or
// skipped (an unusable or empty swap chain); its id then counts as presented and its slot is
// released unless it is a paused repeat. A stop leaves the loop, waits for both transaction
// workers and hands the swap chain one acquired image moved to the colour layout, never presented.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "re64/frame/deferred.hpp"
#include "re64/gpu/framebuffer.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/frame/inspector_drawing.hpp"
#include "re64/frame/present_composition.hpp"
#include "re64/frame/present_diagnostics.hpp"
#include "re64/frame/present.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/common/timer.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/frame/vi_history.hpp"

namespace RE64 {

class DisplayWindow;
class CpuFramebufferRenderer;
class RenderTarget;
class ShaderLibrary;
class VIRenderer;
class WorkloadWaiter;
struct SharedQueueResources;

class PresentQueue {
public:
    static constexpr int32_t PresentCount = 4;
    static constexpr int32_t CursorMask = PresentCount - 1;

    // Everything the queue uses and does not own, copied whole by setup.
    struct External {
        DisplayWindow* appWindow = nullptr;
        rhi::RenderDevice* device = nullptr;
        rhi::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentGraphicsWorker = nullptr; // "Present Graphics"
        // Its waitForWorkloadId tells when the render thread has finished a present's workload.
        WorkloadWaiter* workloadQueue = nullptr;
        SharedQueueResources* sharedResources = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        // Out of range until setup copies the real value.
        UserConfiguration::GraphicsAPI graphicsAPI = static_cast<UserConfiguration::GraphicsAPI>(4);
    };

    // One recording context of the present thread.
    struct PresentTransactionSlot {
        RenderWorker* worker = nullptr; // slot 0: the "Present Graphics" worker; slot 1: ownedWorker
        // Slot 1's "Present Graphics Adjacent 1", submitting to the "Present Graphics" queue.
        std::unique_ptr<RenderWorker> ownedWorker;
        // Signalled by the swap-chain acquire this slot performs.
        std::unique_ptr<rhi::RenderCommandSemaphore> acquireSemaphore;
        // What the slot draws with: made by the present thread before its loop, released before
        // the slot's semaphore and worker.
        std::unique_ptr<VIRenderer> viRenderer;
        std::unique_ptr<CpuFramebufferRenderer> cpuFramebufferRenderer;
    };

    PresentQueue();
    // Requests shutdown, waits for it, then releases what the queue owns.
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    // Copies ext, reads the shutdown-trace switch, zeroes the shared requested workload id, sets
    // `running` and starts the present thread. Throws std::invalid_argument when the window,
    // device, swap chain, "Present Graphics" worker, workload queue, shared resources or
    // composition is missing, before anything starts.
    void setup(const External& ext);
    // setup without the thread: the ring alone, whose consumer side the caller then drives with
    // the thread-side operations below.
    void setupRing(const External& ext);
    // Clears `running` and wakes every waiter: the shared output condition, cursorCondition and
    // presentIdCondition.
    void requestShutdown();
    // Joins the present thread when there is one.
    void waitForShutdown();
    // Whether a present thread was started and not joined yet.
    bool hasThread() const;
    // Replaces the overlay (null removes it) once the GPU has finished the last present submission
    // that drew the old one, so its GPU objects are not freed while in use. inspectorMutex held.
    void replaceInspector(std::unique_ptr<InspectorDrawing> next);

    // Producer (the game's graphics thread).
    // Publishes the slot at writeCursor, raising the shared requested workload id to its workload.
    // Blocks while the ring is full; returns without publishing once the queue stops.
    void advanceToNextPresent();
    // The slot before writeCursor. Read without the lock: only the producer writes writeCursor.
    uint32_t previousWriteCursor() const;
    // Makes the present thread show the previous write slot again; the producer calls it only when
    // no published present is pending, after rewriting that slot's ids and flags.
    void repeatLastPresent();
    // Returns once the present with this id (or a later one) has been shown, or the queue stopped.
    void waitForPresentId(uint64_t presentId);
    // The same for a waiter that also stops with its own flag (the render thread, which must not
    // outwait the present queue at shutdown); whoever clears that flag calls wakePresentIdWaiters.
    void waitForPresentId(uint64_t presentId, const std::atomic<bool>& waiterRunning);
    void wakePresentIdWaiters();
    // Returns once the present thread is between presents.
    void waitForIdle();

    // Present thread.
    // Waits for a published present and takes it (readCursor advances); null when the queue stopped.
    // Records the wait as "Present.CursorWait".
    Present* threadTakePresent();
    // Releases the interpolation output slot that belongs to the present (slot 0 first), so that the
    // render thread does not wait for frames nobody will show; always wakes the output condition.
    void skipInterpolation(const Present& present);
    // The present's id has been shown.
    void notifyPresentId(const Present& present);
    // Releases the oldest published slot.
    void threadAdvanceBarrier();
    // Empties the ring and forgets the presented id, without locking or waking anybody: only while
    // neither side runs.
    void reset();

    // The thread: threadEntry runs threadLoop and ends the process when anything escapes it.
    void threadEntry();
    void threadLoop();
    // Composes and shows one present (the composition), publishing its id after its first output.
    void threadPresent(const Present& present, bool& swapChainValid);
    // The staged stop after the loop (shutdown stages 1 to 8).
    void threadShutdown();
    // Prints one shutdown-trace line when the trace is on; a negative slot leaves the slot out.
    void traceShutdown(const char* stage, int32_t slot = -1) const;

    External ext; // written by setup before the present thread starts; read-only afterwards
    // Not locked: a slot belongs to the producer until published, to the present thread until released.
    Present presents[PresentCount];
    int32_t readCursor = 0;    // cursorMutex; written by the present thread (and repeatLastPresent)
    int32_t writeCursor = 0;   // cursorMutex; written by the producer only
    int32_t barrierCursor = 0; // cursorMutex; written by the present thread only
    std::mutex cursorMutex;
    std::condition_variable cursorCondition; // cursorMutex
    uint64_t presentedId = 0; // presentIdMutex
    std::mutex presentIdMutex;
    std::condition_variable presentIdCondition; // presentIdMutex
    // Held by the present thread for the whole handling of one present.
    std::mutex presentMutex;
    std::atomic<bool> running{false};
    // Guards inspector and its drawing.
    std::mutex inspectorMutex;
    // The present thread's record of a RAM-sourced present's framebuffer, and the target that
    // present is drawn into (made on first need, remade when the sample count changes). Present
    // thread only.
    Framebuffer ramFramebuffer;
    std::unique_ptr<RenderTarget> ramTarget;
    // Change pools: RAM-sourced presents', and the one that framebufferOperations refer to (filled
    // by the frame state). Each guards itself.
    FramebufferChangePool ramChangePool;
    FramebufferChangePool presentChangePool;
    // Developer switch: always show the RDRAM copy of the VI framebuffer. Flipped by the
    // application (an exchange), read by the frame state and the present thread.
    std::atomic<bool> presentFromRAM{false};
    // Present thread only: one per swap-chain texture.
    std::vector<std::unique_ptr<rhi::RenderFramebuffer>> swapChainFramebuffers;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> presentSemaphores;
    PresentTransactionSlot transactionSlots[2];
    // Set before setup; composes what each present shows. Not owned.
    PresentComposition* composition = nullptr;
    std::unique_ptr<InspectorDrawing> inspector; // inspectorMutex
    // The worker and sequence of the last present submission that drew the overlay (0: none since
    // the last replacement). inspectorMutex; written by the present thread after submitting.
    RenderWorker* inspectorWorker = nullptr;
    uint64_t inspectorSubmission = 0;
    ProfilingTimer presentIntervalTimer{120}; // present thread only
    Timer::TimePoint lastPresentTime{};       // present thread only; 0 until the first present call
    // The present diagnostics' phase-trace switch; off until they set it. The producer measures its
    // waits only while it is on. Written before the threads start.
    bool phaseTrace = false;
    // The shutdown trace (DWG_PRESENT_SHUTDOWN_TRACE), read by setup before the thread starts.
    bool shutdownTrace = false;
    // Where stopping the present thread stands: 0 while the loop runs, then 1 to 8. Written by the
    // present thread; atomic so that other threads may watch it.
    std::atomic<uint32_t> shutdownStage{0};
    // The present's waits for the cursor and for its workload, in microseconds, measured while the
    // phase trace is on; cleared after each present. Present thread only.
    uint64_t phaseCursorWaitMicroseconds = 0;
    uint64_t phaseWorkloadReadyWaitMicroseconds = 0;
    // Presents skipped for an unusable or empty swap chain. presentMutex (written by the present
    // thread while it holds it).
    uint64_t skippedPresents = 0;
    VIHistory viHistory; // present thread only
    // Captures, reports and traces; read by setupRing before the thread starts, then present thread
    // only (the phase dump runs after the join).
    PresentDiagnostics diagnostics;
    bool presentWaitSupported = false; // present thread only

private:
    std::unique_ptr<std::thread> thread;
};

} // namespace RE64
