#include "enhancements/tracer_hooks.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "enhancements/allocation_hooks.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

namespace {

namespace guest_access = dwg::guest;

constexpr uint32_t max_segment = 127;
constexpr uint32_t last_owner = 0x7FFFFCu;
// The routine's frame: the endpoint addresses and the width lie in its argument slots.
constexpr uint32_t endpoint_a_slot = 0x10;
constexpr uint32_t endpoint_b_slot = 0x14;
constexpr uint32_t width_slot = 0x18;
constexpr uint32_t smallest_frame = 168;

struct PendingOwner {
    uint32_t address = 0;
    uint32_t segment = 0;
    bool pending = false;
};

thread_local PendingOwner pending_owner;

[[noreturn]] void invalid_owner() { throw std::runtime_error("F3DQRN tracer: invalid owner or segment"); }

// A guest pointer the routine follows: usable, aligned, and at most `last_offset` into RDRAM.
void require_buffer(uint32_t address, uint32_t alignment, uint32_t last_offset) {
    if (!guest_access::direct_mapped(address)) {
        invalid_tracer("expected native KSEG0/KSEG1 pointer");
    }
    if (address % alignment != 0 || guest_access::offset_of(address) > last_offset) {
        invalid_tracer("unaligned or out-of-range native buffer");
    }
}

// The register context is generated apart from guest memory; one inside it would be overwritten by
// the game's own stores.
bool overlaps_rdram(const uint8_t* rdram, const recomp_context* ctx) {
    const auto memory = reinterpret_cast<uintptr_t>(rdram);
    const auto context = reinterpret_cast<uintptr_t>(ctx);
    if (context >= memory) {
        return context - memory < guest_access::rdram_size;
    }
    return memory - context < sizeof(recomp_context);
}

std::array<float, 3> read_endpoint(const uint8_t* rdram, uint32_t address) {
    return {guest_access::read_f32(rdram, address), guest_access::read_f32(rdram, address + 4), guest_access::read_f32(rdram, address + 8)};
}

bool finite(const std::array<float, 3>& point) {
    return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

// A guest word at any 2-aligned address, byte by byte in guest order.
void write_guest_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) {
        guest_access::write_u8(rdram, address + i, static_cast<uint8_t>(value >> (24 - 8 * i)));
    }
}

} // namespace

uint32_t tracer_identity(uint32_t owner, uint32_t segment) {
    if (owner == 0) {
        return tracer_identity_base;
    }
    return tracer_identity_base | segment << 21 | guest_access::offset_of(owner) >> 2;
}

void invalid_tracer(const char* text) { game_hooks::fatal_exit("DWG objDrawTracer: %s\n", text); }

void clear_tracer_owner() { pending_owner = {}; }

} // namespace dwg::enhancements

using namespace dwg::enhancements;

extern "C" void dwg_set_tracer_owner(uint32_t address, uint32_t segment) {
    require_buffer(address, 4, last_owner);
    if (guest_access::offset_of(address) == 0 || segment > max_segment) {
        invalid_owner();
    }
    if (pending_owner.pending) {
        throw std::runtime_error("Unconsumed native tracer owner");
    }
    pending_owner = {address, segment, true};
}

extern "C" void dwg_validate_tracer_buffer(uint32_t address, uint32_t bytes, uint32_t alignment) {
    if (!guest_access::direct_mapped(address)) {
        invalid_tracer("expected native KSEG0/KSEG1 pointer");
    }
    const uint32_t offset = guest_access::offset_of(address);
    // An alignment of 0 is refused rather than divided by.
    if (alignment == 0 || offset % alignment != 0 || bytes > guest_access::rdram_size || offset > guest_access::rdram_size - bytes) {
        invalid_tracer("unaligned or out-of-range native buffer");
    }
}

extern "C" int dwg_prepare_world_tracer(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr) {
        invalid_tracer("missing native producer context");
    }
    if (overlaps_rdram(rdram, ctx)) {
        invalid_tracer("native context overlaps guest RDRAM");
    }
    const auto sp = static_cast<uint32_t>(ctx->r29);
    if (!guest_access::direct_mapped(sp) || sp % 8 != 0 || guest_access::offset_of(sp) > 0x7FFFD8u ||
        guest_access::offset_of(sp) < smallest_frame) {
        invalid_tracer("insufficient native call frame");
    }
    const auto list_pointer = static_cast<uint32_t>(ctx->r4);
    const auto vertex_pointer = static_cast<uint32_t>(ctx->r5);
    require_buffer(list_pointer, 4, last_owner);
    require_buffer(vertex_pointer, 4, last_owner);
    const uint32_t vertices = guest_access::read_u32(rdram, vertex_pointer);
    require_buffer(vertices, 2, 0x7FFFD8u);
    require_buffer(static_cast<uint32_t>(ctx->r7), 8, 0x7FFFE0u);
    require_buffer(guest_access::read_u32(rdram, list_pointer), 8, 0x7FFFF8u);

    uint32_t identity = tracer_identity_base;
    uint64_t generation = 0;
    if (pending_owner.pending) {
        const PendingOwner owner = pending_owner;
        if (guest_access::offset_of(owner.address) == 0 || owner.address % 4 != 0 || owner.segment > max_segment) {
            invalid_owner();
        }
        generation = dwg_effect_generation(owner.address);
        pending_owner = {};
        identity = tracer_identity(owner.address, owner.segment);
    }

    const uint32_t a_address = guest_access::read_u32(rdram, sp + endpoint_a_slot);
    const uint32_t b_address = guest_access::read_u32(rdram, sp + endpoint_b_slot);
    require_buffer(a_address, 4, 0x7FFFF4u);
    require_buffer(b_address, 4, 0x7FFFF4u);
    const std::array<float, 3> a = read_endpoint(rdram, a_address);
    const std::array<float, 3> b = read_endpoint(rdram, b_address);
    const float width = guest_access::read_f32(rdram, sp + width_slot);
    if (!finite(a) || !finite(b)) {
        invalid_tracer("F3DQRN tracer: non-finite world endpoint");
    }
    if (!std::isfinite(width)) {
        invalid_tracer("F3DQRN tracer: non-finite width");
    }

    const uint32_t record[10] = {std::bit_cast<uint32_t>(a[0]),      std::bit_cast<uint32_t>(a[1]),
                                 std::bit_cast<uint32_t>(a[2]),      std::bit_cast<uint32_t>(b[0]),
                                 std::bit_cast<uint32_t>(b[1]),      std::bit_cast<uint32_t>(b[2]),
                                 std::bit_cast<uint32_t>(width),     identity,
                                 static_cast<uint32_t>(generation >> 32), static_cast<uint32_t>(generation)};
    for (uint32_t i = 0; i < 10; ++i) {
        write_guest_word(rdram, vertices + 4 * i, record[i]);
    }
    return a != b ? 1 : 0;
}
