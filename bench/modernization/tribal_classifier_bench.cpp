// Prints the median time of one Tribal classifier build (65,536 calls of a routine of the recompiled
// shape that answers from its argument, on the classifier's own scratch guest memory and stack),
// next to 65,536 calls of an empty routine of the same shape on one context, and their ratio.

#include <cstdint>
#include <cstdio>

#include "bench_support/median.hpp"
#include "modernization/tribal_classifier.hpp"

namespace {

// Stores its argument to its frame and answers from what it reads back, as a compiled routine at -O0.
void classify(uint8_t* rdram, recomp_context* ctx) {
    MEM_W(-8, ctx->r29) = static_cast<int32_t>(ctx->r4);
    const auto type = static_cast<uint32_t>(MEM_W(-8, ctx->r29));
    ctx->r2 = (type * 0x9E37u >> 11 & 0x3Fu) == 0x15u ? 1 : 0;
}

void empty(uint8_t*, recomp_context* ctx) { ctx->r2 = 0; }

} // namespace

int main() {
    uint64_t sink = 0;
    const double build_ms = dwg::bench::median_ms(9, [&] {
        dwg::modernization::initialize_tribal_classifier(classify);
        sink += dwg::modernization::is_tribal_actor_type(0x15u << 11) ? 1 : 0;
        return true;
    });
    // Called through a volatile pointer, so the calls are made as the classifier makes them.
    recomp_func_t* volatile routine = empty;
    const double empty_ms = dwg::bench::median_ms(9, [&] {
        recomp_context ctx{};
        for (uint32_t type = 0; type < dwg::modernization::actor_type_count; ++type) {
            ctx.r4 = type;
            routine(nullptr, &ctx);
            sink += ctx.r2;
        }
        return true;
    });
    std::printf("Tribal classifier build: %.3f ms; 65,536 calls of an empty routine %.3f ms; ratio %.1f "
                "(checksum %llu)\n",
                build_ms, empty_ms, build_ms / empty_ms, static_cast<unsigned long long>(sink));
    return 0;
}
