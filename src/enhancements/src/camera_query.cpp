#include "enhancements/camera_hooks.hpp"

#include <atomic>
#include <stdexcept>

#include "guest_memory/guest_memory.hpp"
#include "recomp/start.hpp"

namespace dwg::camera {

thread_local recomp_context* query_context = nullptr;

namespace {

namespace guest_access = dwg::guest;

// The selector reads the object's record up to this many bytes in.
constexpr uint32_t object_record_bytes = 0x5C4;
// v0 before the selector runs: no exit has answered.
constexpr gpr no_answer = ~gpr{0};

// Written once when the game module is registered, before guest threads run; read by queries.
std::atomic<recomp_func_t*> selector{nullptr};

gpr sign_extended(uint32_t value) { return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value))); }

// Clears this thread's query context however the selector leaves.
class QueryScope {
public:
    explicit QueryScope(recomp_context* ctx) { query_context = ctx; }
    ~QueryScope() { query_context = nullptr; }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;
};

} // namespace

void set_camera_selector(recomp_func_t* routine) {
    if (routine == nullptr) {
        throw std::invalid_argument("Missing native camera selector");
    }
    selector.store(routine, std::memory_order_release);
}

bool attached_eligible(uint8_t* rdram, uint32_t object) {
    if (rdram == nullptr || (object >> 30) != 0b10u || !guest_access::valid(object, object_record_bytes, 4)) {
        return false;
    }
    if (query_context != nullptr) {
        throw std::logic_error("Recursive native camera ownership query");
    }
    recomp_func_t* const routine = selector.load(std::memory_order_acquire);
    if (routine == nullptr) {
        throw std::logic_error("Native camera selector is not installed");
    }
    recomp_context ctx{};
    // The game's float mode: odd float registers are registers of their own.
    ctx.mips3_float_mode = 1;
    ctx.f_odd = &ctx.f1.u32l;
    ctx.r2 = no_answer;
    ctx.r5 = sign_extended(object);
    ctx.r29 = sign_extended(recomp::query_stack_top);
    {
        const QueryScope scope(&ctx);
        routine(rdram, &ctx);
    }
    if (ctx.r2 != 0 && ctx.r2 != 1) {
        throw std::runtime_error("Native camera query did not reach an ownership boundary");
    }
    return ctx.r2 == 1;
}

} // namespace dwg::camera

extern "C" uint32_t dwg_camera_query_active(const recomp_context* ctx) {
    return ctx != nullptr && ctx == dwg::camera::query_context ? 1u : 0u;
}
