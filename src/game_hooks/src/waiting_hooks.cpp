#include <exception>
#include <span>
#include <stdexcept>

#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/threads.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "game_hooks/game_hooks.hpp"
#include "guest_memory/guest_memory.hpp"
#include "native_hud/framebuffer_effects.hpp"
#include "re64/performance_profiler.hpp"

namespace dwg::game_hooks {

uint32_t physical_address(uint32_t address) {
    if (guest::direct_mapped(address)) {
        return guest::offset_of(address);
    }
    return address;
}

} // namespace dwg::game_hooks

namespace {

// The guest stack must lie in RAM with room for the 64-byte reply storage below it.
constexpr uint32_t stack_first = 0x80000040u;
constexpr uint32_t stack_last = 0x80800000u;
constexpr uint32_t reply_storage_size = 64;

uint32_t guest_stack(const recomp_context* ctx, const char* failure) {
    if (ctx == nullptr) {
        throw std::runtime_error(failure);
    }
    auto sp = static_cast<uint32_t>(ctx->r29);
    if (sp < stack_first || sp > stack_last) {
        throw std::runtime_error(failure);
    }
    return sp;
}

void complete_cpu_image(uint8_t* rdram, recomp_context* ctx, uint32_t address) {
    if ((address >> 30) != 2u) {
        throw std::runtime_error("CPU image has no native RDRAM owner");
    }
    uint32_t sp = guest_stack(ctx, "No native stack for CPU image completion");
    std::span<const uint32_t> operands = dwg::framebuffer_effects::pending(address);
    // The capture reports the frame by its guest (KSEG0) address; the renderer takes it physically.
    uint32_t frame = dwg::game_hooks::physical_address(dwg::framebuffer_effects::frame_address());
    dazaredovir::renderer::complete_cpu_framebuffer(rdram, sp - reply_storage_size, frame, operands);
    dwg::framebuffer_effects::completed();
}

void admit_render(uint8_t* rdram, recomp_context* ctx) {
    uint32_t sp = guest_stack(ctx, "No native stack for render admission");
    RE64::PerformanceScope scope(RE64::PerformanceCategory::Wait, "Guest.RenderAdmission", 0, 0, 0);
    auto kind = static_cast<uint32_t>(ctx->r6);
    if (kind != 0 && (kind < 3 || kind > 5)) {
        throw std::runtime_error("Unsupported native graphics producer kind");
    }
    dazaredovir::renderer::wait_for_render_admission(rdram, sp - reply_storage_size, kind != 0);
}

} // namespace

extern "C" void dwg_complete_cpu_framebuffer(uint8_t* rdram, recomp_context* ctx, uint32_t address) {
    try {
        complete_cpu_image(rdram, ctx, address);
    } catch (const dazaredovir::thread_terminated&) {
        throw;
    } catch (const std::exception& error) {
        dwg::game_hooks::fatal_exit("DWG CPU image completion at 0x%08X: %s\n", address, error.what());
    }
}

extern "C" void dwg_wait_render_admission(uint8_t* rdram, recomp_context* ctx) {
    try {
        admit_render(rdram, ctx);
    } catch (const dazaredovir::thread_terminated&) {
        throw;
    } catch (const std::exception& error) {
        dwg::game_hooks::fatal_exit("DWG render admission: %s\n", error.what());
    }
}
