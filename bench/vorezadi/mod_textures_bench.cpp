// Prints the median time of a mod creating a 16384 x 1024 RGBA texture (64 MiB copied out of guest
// memory through the byte-order rule into the thread's reused buffer, then handed to the UI core)
// next to one memcpy of the same 64 MiB, with their ratio. The UI core's hand-over is a stand-in
// that keeps nothing, so the figure is the export's own work.

#include "bench_support/median.hpp"

#include <vorezadi/ui_api.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <recomp/base_exports.hpp>
#include <recomp/guest_memory.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main() {
    constexpr uint32_t width = 16384;
    constexpr uint32_t height = 1024;
    constexpr std::size_t bytes = std::size_t{width} * height * 4;
    constexpr uint32_t address = 0x80100000u;

    uint8_t* rdram = recomp::reserve_guest_memory();
    std::memset(rdram + (address & 0x1FFFFFFFu), 0x5A, bytes);
    vorezadi::UiStateCalls calls;
    std::size_t handed = 0;
    calls.queue_image_from_bytes_rgba32 = [&](const std::string&, const std::vector<char>& pixels, uint32_t,
                                              uint32_t) { handed += pixels.size(); };
    calls.release_image = [](const std::string&) {};
    vorezadi::install_ui_state_calls(std::move(calls));

    recomp_context ctx{};
    const auto create = [&] {
        ctx.r4 = static_cast<gpr>(static_cast<int32_t>(address));
        ctx.r5 = width;
        ctx.r6 = height;
        vorezadi_create_texture_rgba32(rdram, &ctx);
        ctx.r4 = static_cast<gpr>(ctx.r2);
        vorezadi_destroy_texture(rdram, &ctx);
        return handed != 0;
    };
    const double create_ms = dwg::bench::median_ms(9, create);
    std::vector<uint8_t> copy(bytes);
    const double memcpy_ms = dwg::bench::median_ms(9, [&] {
        std::memcpy(copy.data(), rdram + (address & 0x1FFFFFFFu), bytes);
        return copy[bytes / 2] == 0x5A;
    });
    vorezadi::install_ui_state_calls({});
    recomp::release_guest_memory(rdram);
    std::printf("16384 x 1024 RGBA texture (64 MiB): create %.2f ms, memcpy %.2f ms, ratio %.2f\n", create_ms,
                memcpy_ms, create_ms / memcpy_ms);
    return 0;
}
