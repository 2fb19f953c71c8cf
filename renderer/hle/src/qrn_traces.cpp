#include "qrn_traces.hpp"

#include "re64/hle/display_list_sink.hpp"

#include <atomic>
#include <cstdio>

namespace RE64::qrntrace {

namespace {

constexpr uint64_t FirstWatched = 2079;
constexpr uint64_t LastWatched = 2091;

// Lines printed so far. Only the graphics thread prints; atomic so that the count needs no lock.
std::atomic<uint32_t> billboardLines{0};

} // namespace

void matrixLoad(const DisplayListSink& sink, uint32_t slot, bool multiply, uint32_t id, uint32_t address,
                uint32_t matrixOffset, uint32_t vertexOffset, const std::array<uint32_t, 4>& priorIds) {
    const uint64_t lastWorkloadId = sink.lastWorkloadId;
    if (lastWorkloadId < FirstWatched || lastWorkloadId > LastWatched ||
        !sink.traceOn(DisplayListSink::Trace::UntaggedCamera)) {
        return;
    }
    std::fprintf(stderr,
                 "DWG_A186_ACQUIRE workload=%llu slot=%u multiply=%u id=%u address=%u base=%u vertex_base=%u "
                 "prior_ids=%u,%u,%u,%u\n",
                 static_cast<unsigned long long>(lastWorkloadId + 1), slot, multiply ? 1u : 0u, id, address,
                 matrixOffset, vertexOffset, priorIds[0], priorIds[1], priorIds[2], priorIds[3]);
    std::fflush(stderr);
}

void billboardLoad(const DisplayListSink& sink, const BillboardLoad& load) {
    const uint64_t lastWorkloadId = sink.lastWorkloadId;
    const bool spriteMatrix = load.id >= 0x20000000u && load.id <= 0x2FFFFFFFu;
    if (lastWorkloadId < FirstWatched || (!spriteMatrix && lastWorkloadId > LastWatched) ||
        !sink.traceOn(DisplayListSink::Trace::OwnedSprite)) {
        return;
    }
    if (billboardLines.load(std::memory_order_relaxed) >= BillboardLines) {
        return;
    }
    billboardLines.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr,
                 "DWG_A189_BILLBOARD workload=%llu matrix=%u transform=%u id=%u anchor=%u anchor_transform=%u "
                 "vertex=%u count=%u source=%u\n",
                 static_cast<unsigned long long>(lastWorkloadId + 1), load.matrixAddress, load.transform, load.id,
                 load.anchor, load.anchorTransform, load.vertex, load.count, load.source);
    std::fflush(stderr);
}

} // namespace RE64::qrntrace
