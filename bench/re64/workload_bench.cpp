// Reset and refill of one workload slot with 20,000 vertices (every draw-data list, three framebuffer
// pairs with their game calls, the ranges updated), next to clearing and refilling plain vectors with
// the same numbers of elements of the same sizes, in the same run. Then operator-new calls per warm
// refill.
//
//   bench_re64_workload [rounds]

#include "new_counter.hpp"
#include "bench_support/median.hpp"
#include "re64/frame/workload.hpp"
#include "workload_fill.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint32_t Vertices = 20000;

template <size_t Bytes>
struct Record {
    unsigned char bytes[Bytes];
};

// The same element counts as one fill, in plain vectors grouped by element size.
struct PlainLists {
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> halves;
    std::vector<uint32_t> words;
    std::vector<Record<16>> vectors;
    std::vector<Record<64>> matrices;
    std::vector<Record<128>> records;

    void refill(const workload_test::FillCounts& counts) {
        floats.clear();
        bytes.clear();
        halves.clear();
        words.clear();
        vectors.clear();
        matrices.clear();
        records.clear();
        float f = 0.0f;
        uint32_t w = 0;
        for (uint32_t v = 0; v < counts.vertices; v++) {
            for (int i = 0; i < 23; i++) { // positions, velocities, texcoords, their velocities, RDP vertex
                floats.push_back(f += 0.25f);
            }
            for (int i = 0; i < 5; i++) { // colours and light count
                bytes.push_back(uint8_t(w++));
            }
            for (int i = 0; i < 5; i++) { // the index lists
                halves.push_back(uint16_t(w++));
            }
            words.push_back(w++);
            vectors.push_back({});
            vectors.push_back({}); // clip and screen position
            if (v % 8 == 0) {
                for (int i = 0; i < 4; i++) {
                    words.push_back(w++);
                }
            }
        }
        for (uint32_t t = 0; t < counts.triangles * 3; t++) {
            words.push_back(w++);
        }
        for (uint32_t c = 0; c < counts.calls * 9; c++) { // per-call parameters, tiles and RSP records
            records.push_back({});
        }
        for (uint32_t p = 0; p < counts.projections * 3 + counts.transforms * 2; p++) {
            matrices.push_back({});
        }
        for (uint32_t t = 0; t < counts.transforms * 8; t++) {
            words.push_back(w++);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 1;
    }
    const workload_test::FillCounts counts = workload_test::countsFor(Vertices);
    auto workload = std::make_unique<RE64::Workload>();
    PlainLists plain;
    uint64_t seed = 0;

    const auto refillWorkload = [&]() {
        workload->begin(seed);
        workload_test::fillWorkload(*workload, counts, uint32_t(seed++));
        workload->updateDrawDataRanges();
        workload->nextDrawDataRanges();
        return workload->drawData.vertexCount() == Vertices;
    };
    const auto refillPlain = [&]() {
        plain.refill(counts);
        return plain.halves.size() == size_t(Vertices) * 5;
    };

    // Warm both, then time each over the same number of rounds.
    refillWorkload();
    refillPlain();
    const double workloadMs = dwg::bench::median_ms(rounds, refillWorkload);
    const double plainMs = dwg::bench::median_ms(rounds, refillPlain);
    std::printf("workload reset + refill, %u vertices: %.3f ms (median of %d)\n", Vertices, workloadMs, rounds);
    std::printf("plain vectors clear + refill, same counts: %.3f ms\n", plainMs);
    std::printf("ratio workload / plain: %.2f\n", workloadMs / plainMs);

    const uint64_t before = dwg_bench::operatorNewCalls();
    refillWorkload();
    std::printf("operator new per warm workload refill: %llu\n",
                static_cast<unsigned long long>(dwg_bench::operatorNewCalls() - before));
    return 0;
}
