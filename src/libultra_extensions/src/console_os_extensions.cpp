#include "libultra_extensions/extensions.hpp"

#include <cstdio>
#include <stdexcept>

namespace dwg::libultra_extensions {
namespace {

uint32_t read_word(uint8_t* rdram, uint32_t address) {
    return static_cast<uint32_t>(MEM_WU(0, address));
}

void write_byte(uint8_t* rdram, uint32_t address, uint8_t value) {
    MEM_BU(0, address) = value;
}

void answer_no_pak(recomp_context* ctx) {
    ctx->r2 = no_pak_status;
}

void configure_native_heap(uint8_t* rdram) {
    if (read_word(rdram, memory_size_address) != required_memory_size) {
        throw std::runtime_error("Native game heap requires 8 MiB RDRAM");
    }
    write_byte(rdram, heap_mode_address, 1);
    static constexpr char line[] = "DWG_GAME_HEAP mode=extended end=0x80600000 rdram_bytes=8388608\n";
    std::fwrite(line, 1, sizeof(line) - 1, stderr);
}

void clear_pak_pattern(uint8_t* rdram, recomp_context* ctx) {
    write_byte(rdram, static_cast<uint32_t>(ctx->r5), 0);
    ctx->r2 = 0;
}

} // namespace
} // namespace dwg::libultra_extensions

using namespace dwg::libultra_extensions;

extern "C" {

void __osSiGetAccess_recomp(uint8_t*, recomp_context*) {}
void __osSiRelAccess_recomp(uint8_t*, recomp_context*) {}
void __osSpSetStatus_recomp(uint8_t*, recomp_context*) {}

void osPfsIsPlug_recomp(uint8_t* rdram, recomp_context* ctx) {
    clear_pak_pattern(rdram, ctx);
}
void osPfsInit_recomp(uint8_t*, recomp_context* ctx) {
    answer_no_pak(ctx);
}
void __osPfsGetStatus_recomp(uint8_t*, recomp_context* ctx) {
    answer_no_pak(ctx);
}
void __osGetId_recomp(uint8_t*, recomp_context* ctx) {
    answer_no_pak(ctx);
}
void __osPfsSelectBank_recomp(uint8_t*, recomp_context* ctx) {
    answer_no_pak(ctx);
}
void __osContRamWrite_recomp(uint8_t*, recomp_context* ctx) {
    answer_no_pak(ctx);
}
void __osContRamRead_recomp(uint8_t*, recomp_context* ctx) {
    answer_no_pak(ctx);
}

void dwg_configure_native_heap(uint8_t* rdram, recomp_context*) {
    configure_native_heap(rdram);
}

} // extern "C"
