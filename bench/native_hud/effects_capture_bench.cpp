// Prints the median time of one 320 x 240 frame with 20,000 rain writes and 10,000 channel additions
// through the capture's hooks (frame, image, writes, completion), next to the same operations on
// the packet builder alone, measured in the same run; and the operator new calls of warm frames.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_support/median.hpp"
#include "native_hud/effects_capture.hpp"
#include "new_counter.hpp"
#include "effects_workload.hpp"

namespace {

using namespace effects_workload;

namespace fx = dwg::framebuffer_effects;

constexpr uint32_t frameAddress = 0x80200000;

void store_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram + (address & 0x1FFFFFFF), &value, 4);
}

size_t hooked_frame(uint8_t* rdram, const std::vector<Write>& rain, const std::vector<Write>& adds) {
    fx::begin_frame(rdram);
    dwg_cpu_effect_begin(rdram, frameAddress, width, height);
    for (const Write& write : rain) dwg_cpu_effect_rain(frameAddress + 2 * write.pixel, write.value, 0, write.value & 1);
    for (const Write& write : adds) dwg_cpu_effect_add(frameAddress + 2 * write.pixel, int32_t(write.value % 16), 4, -3, 0);
    const size_t words = fx::capture_provider().pending(frameAddress).size();
    fx::capture_provider().completed();
    return words;
}

size_t builder_frame(fx::Builder& builder, const std::vector<Write>& rain, const std::vector<Write>& adds) {
    builder.beginImage(width, height);
    for (const Write& write : rain) builder.appendRain(write.pixel, (write.value & 0xFFFF) | (write.value & 1) << 24);
    for (const Write& write : adds) builder.addChannels(write.pixel, int32_t(write.value % 16), 4, -3, false);
    builder.sealCursor();
    return builder.packet().size();
}

} // namespace

int main() {
    const auto rain = writes(rainWrites, 1);
    const auto adds = writes(additions, 2);
    auto memory = std::make_unique<uint8_t[]>(0x800000);
    uint8_t* rdram = memory.get();
    store_word(rdram, 0x800A392C, width); // video mode 0 (its byte is zero)
    store_word(rdram, 0x800A3930, height);
    store_word(rdram, 0x800FECB0, frameAddress);

    size_t hookedWords = hooked_frame(rdram, rain, adds); // the first frame makes the storage
    uint64_t warmNews = 0;
    const double hooked_ms = dwg::bench::median_ms(15, [&] {
        const uint64_t before = dwg_bench::operatorNewCalls();
        hookedWords = hooked_frame(rdram, rain, adds);
        warmNews += dwg_bench::operatorNewCalls() - before;
        return hookedWords != 0;
    });

    fx::Builder builder;
    size_t builderWords = builder_frame(builder, rain, adds);
    const double builder_ms = dwg::bench::median_ms(15, [&] {
        builderWords = builder_frame(builder, rain, adds);
        return builderWords != 0;
    });

    std::printf("320x240, %d rain writes and %d additions: through the hooks %.3f ms, builder alone %.3f ms, "
                "ratio %.2f; operator new in 15 warm hooked frames: %llu; packet words %zu and %zu\n",
                rainWrites, additions, hooked_ms, builder_ms, hooked_ms / builder_ms,
                static_cast<unsigned long long>(warmNews), hookedWords, builderWords);
    return warmNews == 0 && hookedWords == builderWords ? 0 : 1;
}
