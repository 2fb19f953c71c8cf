#include "recomp/rsp.hpp"
#include "recomp/rsp_divide_tables.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern "C" {
uint8_t dmem[0x1000];
uint16_t rspReciprocals[512];
uint16_t rspInverseSquareRoots[512];
}

namespace recomp::rsp {

bool dump_frame = false;

namespace {

// Set before the SP task thread starts; read only by it afterwards.
callbacks_t installed{};

uint32_t checked_task_address(uint8_t* rdram, const recomp_context* ctx) {
    auto address = static_cast<uint32_t>(ctx->r4);
    if (rdram == nullptr || address % 8 != 0 || address - 0x80000000u > 0x7FFFC0u) {
        throw std::invalid_argument("Invalid native SP task address");
    }
    return address;
}

uint32_t& task_flags(uint8_t* rdram, uint32_t task) {
    return *reinterpret_cast<uint32_t*>(rdram + (task - 0x80000000u) + offsetof(dazaredovir::OSTask, flags));
}

void dump_memory(uint8_t* rdram, uint32_t task) {
    uint32_t data_ptr;
    std::memcpy(&data_ptr, rdram + (task - 0x80000000u) + offsetof(dazaredovir::OSTask, data_ptr), 4);
    char name[32];
    std::snprintf(name, sizeof(name), "ramdump%08X.bin", data_ptr);
    if (FILE* file = std::fopen(name, "wb")) {
        for (uint32_t a = 0; a < 0x800000; ++a) {
            std::fputc(rdram[a ^ 3], file);
        }
        std::fclose(file);
    }
}

} // namespace

void set_callbacks(const callbacks_t& callbacks) {
    installed = callbacks;
}

void constants_init() {
    fill_divide_tables(rspReciprocals, rspInverseSquareRoots);
}

bool run_task(uint8_t* rdram, const dazaredovir::OSTask* task) {
    RspUcodeFunc* ucode = installed.get_rsp_microcode != nullptr ? installed.get_rsp_microcode(task) : nullptr;
    if (ucode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }
    std::memcpy(dmem + 0xFC0, task, sizeof(*task));
    uint32_t source = task->ucode_data & 0xFFFFF8u;
    for (uint32_t a = 0; a < 0xF80; ++a) {
        dmem[a ^ 3] = rdram[(source + a) ^ 3];
    }
    RspExitReason reason = ucode(rdram, task->ucode);
    if (reason == RspExitReason::Broke) {
        return true;
    }
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type,
                 static_cast<int>(reason));
    return false;
}

} // namespace recomp::rsp

using namespace recomp::rsp;

extern "C" void osSpTaskLoad_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint32_t task = checked_task_address(rdram, ctx);
    task_flags(rdram, task) &= ~OS_TASK_YIELDED;
}

extern "C" void osSpTaskStartGo_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint32_t task = checked_task_address(rdram, ctx);
    if (dump_frame) {
        dump_memory(rdram, task);
        dump_frame = false;
    }
    dazaredovir::submit_rsp_task(rdram, static_cast<int32_t>(task));
}

extern "C" void osSpTaskYield_recomp(uint8_t*, recomp_context*) {
    dazaredovir::yield_rsp_task();
}

extern "C" void osSpTaskYielded_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint32_t task = checked_task_address(rdram, ctx);
    if (dazaredovir::rsp_task_yielded(task)) {
        uint32_t& flags = task_flags(rdram, task);
        flags = (flags & ~(OS_TASK_YIELDED | OS_TASK_DP_WAIT)) | OS_TASK_YIELDED;
        ctx->r2 = 1;
    } else {
        ctx->r2 = 0;
    }
}

extern "C" void __osSpSetPc_recomp(uint8_t*, recomp_context*) {}
