// Prints the median time of one native camera ownership query over a small selector, next to the
// time of calling the same selector directly on a copy of a prepared register context, and their
// ratio: the query's own cost (checks, private context, thread-local mark) over the bare call.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_support/median.hpp"
#include "enhancements/camera_hooks.hpp"

namespace {

constexpr long calls = 1'000'000;
// Guest memory up to the reserved query stack and the patch data above the game's 8 MiB.
constexpr std::size_t memory_bytes = 0x810000;

// A selector reduced to its first ownership decision: the query exit asks whether it runs for a
// query, and the answer depends on the object.
void selector(uint8_t*, recomp_context* ctx) {
    if (dwg_camera_query_active(ctx) != 0) {
        ctx->r2 = (ctx->r5 >> 2) & 1;
    } else {
        ctx->r2 = 0;
    }
}

} // namespace

int main() {
    std::vector<uint8_t> memory(memory_bytes);
    dwg::camera::set_camera_selector(selector);
    uint32_t object = 0x80200000u;
    uint64_t eligible = 0;
    const double query_ns = dwg::bench::median_ns_per_call(calls, [&] {
        eligible += dwg::camera::attached_eligible(memory.data(), object) ? 1 : 0;
        object ^= 4;
    });

    recomp_context prepared{};
    prepared.r2 = ~gpr{0};
    prepared.r29 = static_cast<gpr>(static_cast<int32_t>(0x80800F00u));
    uint64_t direct = 0;
    const double direct_ns = dwg::bench::median_ns_per_call(calls, [&] {
        recomp_context copy = prepared;
        copy.f_odd = &copy.f1.u32l;
        copy.r5 = static_cast<gpr>(static_cast<int32_t>(object));
        selector(memory.data(), &copy);
        direct += copy.r2;
        object ^= 4;
    });

    std::printf("camera ownership query %.1f ns, direct selector call on a copied context %.1f ns, ratio %.1f "
                "(checksums %llu %llu)\n",
                query_ns, direct_ns, query_ns / direct_ns, static_cast<unsigned long long>(eligible),
                static_cast<unsigned long long>(direct));
    return 0;
}
