// Staging throughput of the buffer uploader: a batch of one array of 1, 16 or 256 MiB submitted and
// waited for (the copy thread maps the staging buffer and copies the bytes), next to a plain memcpy
// of the same bytes between two warm host arrays in the same run. Then operator-new calls per
// submit, and per whole frame (submit, recording, wait, execute), once warm, for a batch shaped like
// a workload's draw data: 22 arrays, most with a formatted view.
//
//   bench_re64_buffer_uploader [rounds]

#include "new_counter.hpp"
#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/render_worker.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

using RE64::BufferPair;
using RE64::BufferUploader;

constexpr uint64_t MiB = 1024 * 1024;

void stagingThroughput(rhi::RenderDevice& device, RE64::RenderWorker& worker, uint64_t mebibytes, int rounds) {
    const uint64_t bytes = mebibytes * MiB;
    std::vector<uint8_t> source(bytes);
    for (uint64_t i = 0; i < bytes; i++) {
        source[i] = uint8_t(i * 31 + 7);
    }
    std::vector<uint8_t> copy(bytes);
    BufferPair pair;
    BufferUploader uploader(&device);
    BufferUploader::Upload job;
    job.data = source.data();
    job.end = bytes / 16;
    job.stride = 16;
    job.bufferFlags = rhi::RenderBufferFlag::STORAGE;
    job.bufferPair = &pair;
    const std::vector<BufferUploader::Upload> batch{job};
    // The first round grows the pair and makes the staging buffer; it is not measured.
    uploader.submit(&worker, batch);
    uploader.wait();

    const double stagedMs = dwg::bench::median_ms(rounds, [&] {
        uploader.submit(&worker, batch);
        uploader.wait();
        return true;
    });
    std::memcpy(copy.data(), source.data(), bytes);
    const double memcpyMs = dwg::bench::median_ms(rounds, [&] {
        std::memcpy(copy.data(), source.data(), bytes);
        return copy[bytes - 1] == source[bytes - 1];
    });
    std::printf("staging %4llu MiB: uploader %8.3f ms (%7.0f MiB/s), memcpy %8.3f ms (%7.0f MiB/s), ratio %.2f\n",
                static_cast<unsigned long long>(mebibytes), stagedMs, double(mebibytes) / (stagedMs / 1000.0),
                memcpyMs, double(mebibytes) / (memcpyMs / 1000.0), stagedMs / memcpyMs);
}

void allocationsPerSubmit(rhi::RenderDevice& device, RE64::RenderWorker& worker, int rounds) {
    constexpr int Arrays = 22;
    std::vector<std::vector<uint32_t>> arrays(Arrays, std::vector<uint32_t>(4096, 1));
    std::vector<BufferPair> pairs(Arrays);
    std::vector<BufferUploader::Upload> batch(Arrays);
    for (int i = 0; i < Arrays; i++) {
        batch[i].data = arrays[i].data();
        batch[i].end = arrays[i].size();
        batch[i].stride = sizeof(uint32_t);
        batch[i].bufferFlags = rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED;
        if (i % 4 != 3) {
            batch[i].formats = {rhi::RenderFormat::R32_UINT};
        }
        batch[i].bufferPair = &pairs[i];
    }
    BufferUploader uploader(&device);
    auto frame = [&](uint64_t& submitNews) {
        const uint64_t before = dwg_bench::operatorNewCalls();
        uploader.submit(&worker, batch);
        submitNews += dwg_bench::operatorNewCalls() - before;
        worker.commandList->begin();
        uploader.commandListBeforeBarriers(&worker);
        uploader.commandListCopyResources(&worker);
        uploader.commandListAfterBarriers(&worker);
        worker.commandList->end();
        uploader.wait();
        worker.execute();
        worker.wait();
    };
    // The first frames make the buffers and the batch's copies: the hook must see those.
    uint64_t warmSubmitNews = 0;
    const uint64_t warmBefore = dwg_bench::operatorNewCalls();
    for (int i = 0; i < 3; i++) {
        frame(warmSubmitNews);
    }
    std::printf("operator new in the first 3 frames: %llu (%llu in submit)\n",
                static_cast<unsigned long long>(dwg_bench::operatorNewCalls() - warmBefore),
                static_cast<unsigned long long>(warmSubmitNews));
    uint64_t submitNews = 0;
    const uint64_t before = dwg_bench::operatorNewCalls();
    for (int i = 0; i < rounds; i++) {
        frame(submitNews);
    }
    const uint64_t frameNews = dwg_bench::operatorNewCalls() - before;
    std::printf("operator new per submit once warm (22 arrays): %.2f; per whole frame: %.2f (%d frames)\n",
                double(submitNews) / rounds, double(frameNews) / rounds, rounds);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 1;
    }
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        return 1;
    }
    {
        RE64::RenderWorker worker(opened.device.get(), "Upload Bench", rhi::RenderCommandListType::DIRECT);
        for (uint64_t mebibytes : {1ull, 16ull, 256ull}) {
            stagingThroughput(*opened.device, worker, mebibytes, rounds);
        }
        allocationsPerSubmit(*opened.device, worker, rounds * 10);
    }
    return 0;
}
