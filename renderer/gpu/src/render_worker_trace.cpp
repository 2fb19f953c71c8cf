#include "render_worker_trace.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pthread.h>

namespace RE64 {

namespace {

constexpr uint64_t TraceLineLimit = 8192;
constexpr uint64_t HistoryCapacity = 256;
constexpr size_t NameLimit = 63;

struct SubmissionRecord {
    uint64_t ordinal = 0;
    uint64_t sequence = 0;
    uint64_t workerId = 0;
    uint64_t logicalQueueId = 0;
    uint64_t nativeQueueId = 0;
    uint32_t commandListType = 0;
    const void* commandList = nullptr;
    const void* fence = nullptr;
    uint32_t waitCount = 0;
    const void* waits[2] = {};
    uint32_t waitStages[2] = {};
    uint32_t signalCount = 0;
    const void* signals[2] = {};
    char name[NameLimit + 1] = {};
};

// Static storage with a trivial destructor, so a submission during exit still finds it.
struct SubmissionHistory {
    std::mutex mutex;
    std::array<SubmissionRecord, HistoryCapacity> ring{}; // guarded by mutex
    uint64_t total = 0;                                    // guarded by mutex
    bool dumped = false;                                   // guarded by mutex
};

constinit SubmissionHistory history;
constinit std::atomic<uint64_t> traceOrdinal{0};

// A switch read from the environment once per process. A forked child is a process of its own
// and reads it again (its environment may differ from the parent's).
class EnvironmentSwitch {
public:
    explicit constexpr EnvironmentSwitch(const char* variable) : variable(variable) {}

    bool on() {
        int value = state.load(std::memory_order_acquire);
        if (value == Unread) {
            value = std::getenv(variable) != nullptr ? On : Off;
            state.store(value, std::memory_order_release);
        }
        return value == On;
    }
    void forget() { state.store(Unread, std::memory_order_relaxed); }

private:
    static constexpr int Unread = 0;
    static constexpr int Off = 1;
    static constexpr int On = 2;
    const char* variable;
    std::atomic<int> state{Unread};
};

constinit EnvironmentSwitch historySwitch{"DWG_NATIVE_SUBMIT_HISTORY"};
constinit EnvironmentSwitch traceSwitch{"DWG_NATIVE_SUBMIT_TRACE"};

void forgetSwitchesInChild() {
    historySwitch.forget();
    traceSwitch.forget();
}

[[maybe_unused]] const int forkHandler = pthread_atfork(nullptr, nullptr, &forgetSwitchesInChild);

bool historyEnabled() {
    return historySwitch.on();
}

bool traceEnabled() {
    return traceSwitch.on();
}

SubmissionRecord makeRecord(const RenderWorker& worker, uint64_t sequence,
                            const rhi::RenderCommandSemaphore* const* waitSemaphores,
                            const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                            const rhi::RenderCommandSemaphore* const* signalSemaphores,
                            uint32_t signalSemaphoreCount) {
    SubmissionRecord record;
    record.sequence = sequence;
    record.workerId = worker.workerId;
    record.logicalQueueId = worker.logicalQueueId;
    record.nativeQueueId = worker.nativeQueueId;
    record.commandListType = static_cast<uint32_t>(worker.commandListType);
    record.commandList = worker.commandList.get();
    record.fence = worker.commandFence.get();
    record.waitCount = waitSemaphoreCount;
    record.signalCount = signalSemaphoreCount;
    for (uint32_t i = 0; i < 2; i++) {
        if (waitSemaphoreCount > i && waitSemaphores != nullptr) {
            record.waits[i] = waitSemaphores[i];
        }
        if (waitSemaphoreCount > i && waitStages != nullptr) {
            record.waitStages[i] = waitStages[i];
        }
        if (signalSemaphoreCount > i && signalSemaphores != nullptr) {
            record.signals[i] = signalSemaphores[i];
        }
    }
    const size_t length = std::min(worker.name.size(), NameLimit);
    std::memcpy(record.name, worker.name.data(), length);
    record.name[length] = '\0';
    return record;
}

void printRecord(const char* tag, const SubmissionRecord& record) {
    std::fprintf(stderr,
                 "%s ordinal=%llu sequence=%llu success=%u worker=%llu logical_queue=%llu native_queue=%llu type=%u "
                 "command_list=%p fence=%p waits=%u wait0=%p stage0=0x%X wait1=%p stage1=0x%X signals=%u signal0=%p "
                 "signal1=%p name=%s\n",
                 tag, static_cast<unsigned long long>(record.ordinal),
                 static_cast<unsigned long long>(record.sequence), record.sequence != 0 ? 1u : 0u,
                 static_cast<unsigned long long>(record.workerId),
                 static_cast<unsigned long long>(record.logicalQueueId),
                 static_cast<unsigned long long>(record.nativeQueueId), record.commandListType, record.commandList,
                 record.fence, record.waitCount, record.waits[0], record.waitStages[0], record.waits[1],
                 record.waitStages[1], record.signalCount, record.signals[0], record.signals[1], record.name);
}

// Keeps the record; on the first rejection prints every retained record, oldest first.
void remember(SubmissionRecord record) {
    std::lock_guard lock(history.mutex);
    record.ordinal = history.total;
    history.ring[record.ordinal % HistoryCapacity] = record;
    history.total++;
    if (record.sequence != 0 || history.dumped) {
        return;
    }
    history.dumped = true;
    const uint64_t retained = std::min(history.total, HistoryCapacity);
    std::fprintf(stderr, "DWG_NATIVE_SUBMIT_HISTORY_BEGIN total=%llu retained=%llu failure_ordinal=%llu\n",
                 static_cast<unsigned long long>(history.total), static_cast<unsigned long long>(retained),
                 static_cast<unsigned long long>(record.ordinal));
    for (uint64_t ordinal = history.total - retained; ordinal < history.total; ordinal++) {
        printRecord("DWG_NATIVE_SUBMIT_HISTORY_RECORD", history.ring[ordinal % HistoryCapacity]);
    }
    std::fprintf(stderr, "DWG_NATIVE_SUBMIT_HISTORY_END\n");
    std::fflush(stderr);
}

} // namespace

void traceNativeSubmission(const RenderWorker& worker, uint64_t sequence,
                           const rhi::RenderCommandSemaphore* const* waitSemaphores,
                           const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                           const rhi::RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount) {
    const bool keep = historyEnabled();
    const bool trace = traceEnabled();
    if (!keep && !trace) {
        return;
    }
    SubmissionRecord record = makeRecord(worker, sequence, waitSemaphores, waitStages, waitSemaphoreCount,
                                         signalSemaphores, signalSemaphoreCount);
    if (keep) {
        remember(record);
    }
    if (trace) {
        record.ordinal = traceOrdinal.fetch_add(1);
        if (record.ordinal < TraceLineLimit) {
            printRecord("DWG_NATIVE_SUBMIT", record);
        }
    }
}

} // namespace RE64
