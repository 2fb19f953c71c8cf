// Prints the median time of one 320 x 240 effect image with 20,000 rain writes, 10,000 channel
// additions (a tenth of them into the cursor layers) and a sealed cursor, next to a loop writing
// the same pixels into a plain 16-bit framebuffer; the operator new calls of the warm frames; and
// the packet's bytes at 320 x 240 and 640 x 480.

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_support/median.hpp"
#include "native_hud/effects_builder.hpp"
#include "new_counter.hpp"
#include "effects_workload.hpp"

namespace {

using namespace effects_workload;


void frame(dwg::framebuffer_effects::Builder& builder, const std::vector<Write>& rain, const std::vector<Write>& adds) {
    builder.beginImage(width, height);
    builder.beginCursor(3, -2);
    for (const Write& write : rain) builder.appendRain(write.pixel, write.value);
    for (size_t i = 0; i < adds.size(); ++i) {
        // The cursor's additions fall in a 32 x 32 box around the screen's centre.
        const bool cursor = i % 10 == 0;
        builder.setStage(cursor ? uint32_t(1 + i / 10 % 4) : 0);
        const uint32_t pixel = cursor ? (104 + adds[i].pixel % 32) * width + 144 + adds[i].pixel / 32 % 32 : adds[i].pixel;
        builder.addChannels(pixel, int32_t(adds[i].value % 16), 4, -3, false);
    }
    builder.setStage(0);
    builder.sealCursor();
}

// What the builder holds: the packet, the chain tails and the cursor layers' whole-image pairs.
uint64_t storage_bytes(const dwg::framebuffer_effects::Builder& builder) {
    uint64_t bytes = (builder.words().capacity() + builder.tails().capacity()) * sizeof(uint32_t);
    for (uint32_t layer = 0; layer < 4; ++layer) bytes += builder.layer(layer).pairs.capacity() * 8;
    return bytes;
}

} // namespace

int main() {
    const auto rain = writes(rainWrites, 1);
    const auto adds = writes(additions, 2);
    dwg::framebuffer_effects::Builder builder;
    frame(builder, rain, adds); // first frame of this size: the storage is made here
    uint64_t warmNews = 0; // counted around the frames alone, not the timing around them
    const double builder_ms = dwg::bench::median_ms(15, [&] {
        const uint64_t before = dwg_bench::operatorNewCalls();
        frame(builder, rain, adds);
        warmNews += dwg_bench::operatorNewCalls() - before;
        return builder.sealed();
    });
    const uint64_t packet320 = builder.words().size() * sizeof(uint32_t);
    const uint64_t bytes320 = storage_bytes(builder);

    std::vector<uint16_t> framebuffer(width * height);
    const double plain_ms = dwg::bench::median_ms(15, [&] {
        for (const Write& write : rain) framebuffer[write.pixel] = uint16_t(framebuffer[write.pixel] + write.value);
        for (const Write& write : adds) framebuffer[write.pixel] = uint16_t(framebuffer[write.pixel] + 0x0842);
        return true;
    });

    // The same operations scaled to the larger image.
    dwg::framebuffer_effects::Builder large;
    large.beginImage(640, 480);
    large.beginCursor(0, 0);
    for (const Write& write : rain) large.appendRain(write.pixel * 4, write.value);
    for (uint32_t stage = 0; stage <= 4; ++stage) {
        large.setStage(stage);
        large.addChannels(stage * 1000, 1, 1, 1, false);
    }
    large.sealCursor();
    const uint64_t bytes640 = storage_bytes(large);

    std::printf("320x240, %d rain writes and %d additions with a sealed cursor: builder %.3f ms, plain 16-bit "
                "writes %.3f ms, ratio %.1f; operator new in 15 warm frames: %llu (checksum %u)\n",
                rainWrites, additions, builder_ms, plain_ms, builder_ms / plain_ms,
                static_cast<unsigned long long>(warmNews), unsigned(framebuffer[width * height / 2]));
    std::printf("builder bytes with all four layers in use: 320x240 %llu (packet %llu); 640x480 %llu\n",
                static_cast<unsigned long long>(bytes320), static_cast<unsigned long long>(packet320),
                static_cast<unsigned long long>(bytes640));
    return warmNews == 0 ? 0 : 1;
}
