#include "native_hud/hud_resources.hpp"

#include "modernization/boss_target.hpp"
#include "guest_memory/guest_memory.hpp"
#include "native_hud/game_routines.hpp"
#include "native_hud/hud_draw.hpp"

#include <stdexcept>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

// Guest thread only.
AreaMetadata area;
TribalMetadata tribal;

constexpr uint32_t resource_items = 180;
constexpr uint32_t model_bytes = 0x50;
constexpr uint32_t physical_mask = 0x1FFFFFFFu;

[[noreturn]] void ownership_fault() {
    throw std::runtime_error("Invalid frontend model ownership during texture suspension");
}

// Whether item `item`'s object holds the model at physical address `model`.
bool item_holds(const uint8_t* rdram, uint32_t object, uint16_t type, uint32_t model) {
    if (type <= 0x3FFF) {
        if (!guest::valid(object, 4, 4)) ownership_fault();
        const uint32_t held = guest::read_u32(rdram, object);
        if (!guest::valid(held, model_bytes, 4)) ownership_fault();
        return (held & physical_mask) == model;
    }
    if (!guest::valid(object, 0x70, 4)) ownership_fault();
    const uint32_t record = guest::read_u32(rdram, object + 0x40);
    if (!guest::valid(record, 0x20, 4)) ownership_fault();
    const int8_t count = guest::read_s8(rdram, record + 0x1F);
    if (guest::read_u8(rdram, record + 0x1E) != 0 || count < 1) return false;
    const uint32_t list = guest::read_u32(rdram, object + 0x6C);
    if (!guest::valid(list, 4u * static_cast<uint32_t>(count), 4)) ownership_fault();
    for (uint32_t k = 0; k < static_cast<uint32_t>(count); ++k) {
        const uint32_t slot = guest::read_u32(rdram, list + 4 * k);
        if (!guest::valid(slot, 4, 4)) ownership_fault();
        const uint32_t held = guest::read_u32(rdram, slot);
        if (!guest::valid(held, model_bytes, 4)) ownership_fault();
        if ((held & physical_mask) == model) return true;
    }
    return false;
}

} // namespace

AreaMetadata& area_metadata() { return area; }
TribalMetadata& tribal_metadata() { return tribal; }

void invalidate_metadata() {
    modernization::boss::invalidate_target();
    area.valid = false;
    tribal.valid = false;
    forget_counter_metrics();
}

} // namespace dwg::hud

extern "C" void dwg_invalidate_hud_metadata() {
    dwg::hud::invalidate_metadata();
}

extern "C" void dwg_free_counter_icons(uint8_t* rdram, recomp_context* ctx) {
    namespace guest = dwg::guest;
    dwg::hud::invalidate_metadata();
    for (uint32_t item : dwg::hud::borrowed_items) {
        if (guest::read_u8(rdram, dwg::hud::hud_words::item_loaded + item) == 0) continue;
        recomp_context call = *ctx;
        call.f_odd = call.mips3_float_mode ? &call.f1.u32l : &call.f0.u32h;
        call.r29 = static_cast<int32_t>(static_cast<uint32_t>(ctx->r29) - 0x100u);
        call.r4 = static_cast<int32_t>(item);
        dwg::hud::game_routine(dwg::hud::GameRoutine::free_front_end_item)(rdram, &call);
    }
}

extern "C" void dwg_preserve_frontend_model_textures(uint8_t* rdram, recomp_context* ctx) {
    namespace guest = dwg::guest;
    using namespace dwg::hud;
    if (static_cast<uint32_t>(ctx->r4) != 0) return;
    const auto model = static_cast<uint32_t>(ctx->r18);
    if (!guest::valid(model, model_bytes, 4)) ownership_fault();
    const uint32_t types = guest::read_u32(rdram, hud_words::item_types_pointer);
    if (!guest::valid(types, 2 * resource_items, 2)) {
        throw std::runtime_error("Invalid frontend resource table during texture suspension");
    }
    for (uint32_t item = 0; item < resource_items; ++item) {
        if (guest::read_u8(rdram, hud_words::item_loaded + item) == 0) continue;
        const uint16_t type = guest::read_u16(rdram, types + 2 * item);
        if ((type & 0x8000u) != 0) continue;
        const uint32_t object = guest::read_u32(rdram, hud_words::item_objects + 4 * item);
        if (item_holds(rdram, object, type, model & physical_mask)) {
            ctx->r4 = 1;
            return;
        }
    }
}
