// writeAttachment of a 64 KiB payload (the producer's whole cost: the try-lock, the copy into the
// job and the queue append; the writer thread writes the files meanwhile) next to a memcpy of the
// same 64 KiB. Batches of eight (the queue's limit without a group), drained between batches
// outside the timing; the mean per call over 200 batches.

#include "bench_record.hpp"
#include "state_recorder.hpp"

#include <re64/performance_profiler.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main() {
    constexpr size_t kPayload = 64 * 1024;
    constexpr int kBatches = 200;
    constexpr int kBatch = 8;
    dwg::test::TempFolder folder("bench-attachments");
    const auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "passive"},
                                                         {"RE64_PROFILE_ATTACHMENT_BYTES", "4294967296"}});
    RE64::StateRecorder recorder(*record);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    std::vector<uint8_t> payload(kPayload);
    for (size_t i = 0; i < kPayload; i++) {
        payload[i] = uint8_t(i * 31);
    }
    std::vector<uint8_t> copy(kPayload);
    using Clock = std::chrono::steady_clock;
    Clock::duration attachments{}, copies{};
    int refused = 0;
    for (int batch = 0; batch < kBatches; batch++) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; i++) {
            const std::string suffix = ".a" + std::to_string(batch * kBatch + i);
            refused += RE64::PerformanceProfiler::writeAttachment(suffix, payload.data(), payload.size(),
                                                                  "Bench.Attachment", 0, 0, 0)
                           ? 0
                           : 1;
        }
        attachments += Clock::now() - start;
        RE64::PerformanceProfiler::drainAttachments();
        const auto copyStart = Clock::now();
        for (int i = 0; i < kBatch; i++) {
            std::memcpy(copy.data(), payload.data(), kPayload);
            asm volatile("" : : "r"(copy.data()) : "memory");
        }
        copies += Clock::now() - copyStart;
    }
    RE64::PerformanceProfiler::installRecorder(nullptr);
    const double calls = double(kBatches) * kBatch;
    const double perAttachment = std::chrono::duration<double, std::micro>(attachments).count() / calls;
    const double perCopy = std::chrono::duration<double, std::micro>(copies).count() / calls;
    std::printf("writeAttachment of 64 KiB   %8.2f us per call\n", perAttachment);
    std::printf("memcpy of 64 KiB            %8.2f us per copy\n", perCopy);
    std::printf("ratio attachment / memcpy   %8.2f\n", perAttachment / perCopy);
    if (refused != 0) {
        std::printf("REFUSED %d attachments\n", refused);
        return 1;
    }
    return 0;
}
