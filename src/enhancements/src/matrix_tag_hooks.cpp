#include "enhancements/matrix_tag_hooks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "enhancements/allocation_hooks.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

// Named apart from the other hooks' files, which share a translation unit in unity builds.
namespace matrix_tagging {

namespace {

thread_local PendingMatrixTags pending_tags;

constexpr uint32_t last_matrix = 0x7FFFC0u;
constexpr uint32_t last_command = 0x7FFFF8u;
constexpr uint32_t last_word = 0x7FFFFCu;
constexpr uint32_t matrix_offset_bits = 0xFFFFF8u;
constexpr uint32_t tag_bits = 0x1FFFFFu;
constexpr uint32_t no_owner_tag = 1u;

constexpr uint32_t matrix_load_opcode = 0x01u;
// w0 bits 16..19 of the numbered model matrix load the tags go on.
constexpr uint32_t model_slot_field = 0xF0000u;
constexpr uint32_t model_slot = 0x10000u;
constexpr uint32_t tagged_bit = 0x400000u;
constexpr uint32_t converted_bit = 0x800000u;
constexpr uint32_t primary_owner_bit = 0x10000000u;
// The sprite's matrix load as the game writes it, and the tagged form's fixed bits.
constexpr uint32_t sprite_matrix_word = 0x01020040u;
constexpr uint32_t tagged_sprite_word = 0x01420000u;

constexpr uint32_t bone_dma_opcode = 0xBFu;
constexpr uint32_t bone_bytes = 64u;
constexpr uint32_t bone_dma_tagged = 0x40000000u;
constexpr uint32_t bone_dma_primary = 0x80000000u;

constexpr uint32_t sky_vertex_word = 0x04480062u;
constexpr uint32_t sky_mark = 0x4000u;

const char* const bad_bone_addresses = "invalid command, instance or model address";
const char* const bad_bone_layout = "bone bank layout disagrees with native allocation";
const char* const bad_bone_command = "command does not select its declared model bank";

// A register as the game holds 32-bit values.
uint32_t low(gpr value) { return static_cast<uint32_t>(value); }

// Usable, with its offset at most `last`.
bool usable_up_to(uint32_t address, uint32_t last) {
    return guest::direct_mapped(address) && guest::offset_of(address) <= last;
}

uint32_t owner_tag(uint32_t owner) { return (owner >> 2) & tag_bits; }

// Nearest integer, ties to even, whatever rounding mode the game's float code has set on this
// thread. v is finite and inside the 32-bit range.
int32_t round_half_even(float v) {
    const double value = v;
    const double floor = std::floor(value);
    const double above = value - floor; // exact: the float's fraction
    const bool up = above > 0.5 || (above == 0.5 && std::fmod(floor, 2.0) != 0.0);
    return static_cast<int32_t>(static_cast<int64_t>(up ? floor + 1.0 : floor));
}

// The primary object's address when it qualifies (non-zero, usable, offset at most `last`), else 0.
uint32_t primary_object(const uint8_t* rdram, uint32_t last) {
    const uint32_t primary = guest::read_u32(rdram, matrix_words::primary_object);
    return primary != 0 && usable_up_to(primary, last) ? primary : 0;
}

// Whether `instance` is the primary object's current instance: signed byte +0x3A picks a word of the
// instance list at +0x6C.
bool primary_instance(const uint8_t* rdram, uint32_t instance) {
    const uint32_t primary = primary_object(rdram, 0x7FFF90u);
    if (primary == 0) {
        return false;
    }
    const auto index = static_cast<int8_t>(guest::read_u8(rdram, primary + 0x3A));
    if (index < 0) {
        return false;
    }
    const uint64_t entry = uint64_t{guest::read_u32(rdram, primary + 0x6C)} + 4u * static_cast<uint32_t>(index);
    if (entry > UINT32_MAX || !usable_up_to(static_cast<uint32_t>(entry), last_word)) {
        return false;
    }
    return guest::read_u32(rdram, static_cast<uint32_t>(entry)) == instance;
}

// Checks everything capture_matrix_generation checks; the bank to record in.
uint32_t generation_bank(const uint8_t* rdram, uint32_t matrix) {
    const uint32_t bank = guest::read_u32(rdram, arena_bank_word);
    if ((matrix & matrix_offset_bits) > last_matrix || bank >= display_list_bank_count) {
        throw std::runtime_error("Invalid matrix generation producer");
    }
    return bank;
}

// The generation of `owner` under the matrix, in the bank the generation_bank check gave.
void record_generation(uint32_t bank, uint32_t matrix, uint32_t owner) {
    const uint32_t address = matrix & matrix_offset_bits;
    std::scoped_lock lock(allocation_generations_mutex, camera_samples_mutex);
    const uint64_t generation = allocation_generations.generation_at(guest::offset_of(owner));
    std::vector<MatrixGeneration>& generations = matrix_generations[bank];
    const auto at = std::lower_bound(generations.begin(), generations.end(), address,
                                     [](const MatrixGeneration& entry, uint32_t a) { return entry.address < a; });
    if (at != generations.end() && at->address == address) {
        at->generation = generation;
    } else {
        generations.insert(at, MatrixGeneration{address, generation});
    }
}

bool effect_matrix_usable(uint32_t matrix, uint32_t owner) {
    return usable_up_to(matrix, last_matrix) && matrix % 8 == 0 && usable_up_to(owner, 0x7FFF94u);
}

// A bone-bank DMA command as tagging leaves it, and how many bones its bank holds (0: nothing to tag).
struct TaggedBoneDma {
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    uint32_t bones = 0;
};

// Checks the command against the instance's banks and works out its tagged words; writes nothing.
const char* tag_bone_dma(const uint8_t* rdram, uint32_t command, uint32_t instance, uint32_t model,
                         TaggedBoneDma& tagged) {
    tagged = {};
    if (!usable_up_to(command, last_command) || !usable_up_to(instance, 0x7FFF68u) || command % 8 != 0 ||
        instance % 8 != 0 || !usable_up_to(model, 0x7FFFB0u)) {
        return bad_bone_addresses;
    }
    if (guest::read_u8(rdram, model + 0x4E) == 0) {
        return nullptr; // not a skeletal model
    }
    const int32_t bones = static_cast<int8_t>(guest::read_u8(rdram, model + 0x4F));
    const uint32_t bank0 = guest::read_u32(rdram, instance + 0x10);
    const uint32_t bank1 = guest::read_u32(rdram, instance + 0x14);
    if (bones == 0 && bank0 == 0) {
        return bank1 == 0 ? nullptr : bad_bone_layout;
    }
    // One 64-byte matrix per bone in each bank, bank 1 right behind bank 0, both inside the 8 MiB.
    const uint32_t bank_bytes = bone_bytes * static_cast<uint32_t>(bones);
    if (bones < 1 || bank0 != instance + 0x98 || !guest::direct_mapped(bank0) ||
        guest::offset_of(bank0) + 2 * bank_bytes > guest_memory_size || bank1 != bank0 + bank_bytes) {
        return bad_bone_layout;
    }
    const uint32_t w0 = guest::read_u32(rdram, command);
    const uint32_t w1 = guest::read_u32(rdram, command + 4);
    const uint32_t selected = w0 & 0xFFFFFFu;
    if ((w0 >> 24) != bone_dma_opcode || (w0 & 7u) != 0 ||
        (selected != guest::offset_of(bank0) && selected != guest::offset_of(bank1)) || w1 > 0xFFFFFFu) {
        return bad_bone_command;
    }
    const bool second_bank = selected == guest::offset_of(bank1);
    tagged.bones = static_cast<uint32_t>(bones);
    tagged.w0 = (w0 & ~7u) | ((tagged.bones | (second_bank ? 128u : 0u)) >> 6);
    tagged.w1 = w1 | ((tagged.bones & 63u) << 24) | bone_dma_tagged |
                (primary_instance(rdram, instance) ? bone_dma_primary : 0u);
    return nullptr;
}

void write_bone_dma(uint8_t* rdram, uint32_t command, const TaggedBoneDma& tagged) {
    guest::write_u32(rdram, command, tagged.w0);
    guest::write_u32(rdram, command + 4, tagged.w1);
}

} // namespace

} // namespace matrix_tagging

PendingMatrixTags& pending_matrix_tags() { return matrix_tagging::pending_tags; }

void capture_matrix_generation(const uint8_t* rdram, uint32_t matrix, uint32_t owner) {
    matrix_tagging::record_generation(matrix_tagging::generation_bank(rdram, matrix), matrix, owner);
}

void record_effect_matrix(const uint8_t* rdram, uint32_t matrix, uint32_t owner) {
    if (!matrix_tagging::effect_matrix_usable(matrix, owner)) {
        throw std::runtime_error("Invalid effect matrix owner");
    }
    capture_matrix_generation(rdram, matrix, owner);
}

const char* try_tag_model_bone_dma(uint8_t* rdram, uint32_t command, uint32_t instance, uint32_t model) {
    matrix_tagging::TaggedBoneDma tagged;
    const char* error = matrix_tagging::tag_bone_dma(rdram, command, instance, model, tagged);
    if (error == nullptr && tagged.bones != 0) {
        matrix_tagging::write_bone_dma(rdram, command, tagged);
    }
    return error;
}

// The hooks are defined inside the namespace to reach its helpers; C linkage makes them the
// global functions the header declares.
namespace matrix_tagging {

extern "C" void dwg_prepare_matrix_tag(uint32_t id) {
    pending_tags.multiply = false;
    const uint32_t tag = owner_tag(id);
    pending_tags.tag = tag == 0 ? no_owner_tag : tag;
}

extern "C" void dwg_use_model_matrix(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t holder = low(ctx->r16);
    if (rdram == nullptr || !usable_up_to(holder, last_word) || holder % 4 != 0) {
        return;
    }
    const uint32_t destination = guest::read_u32(rdram, holder);
    if (!usable_up_to(destination, last_matrix)) {
        return;
    }
    int32_t fixed[16];
    for (uint32_t j = 0; j < 16; ++j) {
        const float v = std::bit_cast<float>(guest::read_u32(rdram, matrix_words::model_matrix + 4 * j)) * 65536.0f;
        if (!std::isfinite(v) || v < -2147483648.0f || v >= 2147483648.0f) {
            return; // the whole matrix or nothing
        }
        fixed[j] = round_half_even(v);
    }
    for (uint32_t j = 0; j < 16; ++j) {
        const auto bits = static_cast<uint32_t>(fixed[j]);
        guest::write_u16(rdram, destination + 2 * j, static_cast<uint16_t>(bits >> 16));
        guest::write_u16(rdram, destination + 32 + 2 * j, static_cast<uint16_t>(bits));
    }
    pending_tags.multiply = true;
}

extern "C" void dwg_tag_last_matrix(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t holder = low(ctx->r4);
    if (rdram == nullptr || !usable_up_to(holder, last_word) || holder % 4 != 0) {
        return;
    }
    const uint32_t cursor = guest::read_u32(rdram, holder);
    if (cursor < 8) {
        return;
    }
    const uint32_t command = cursor - 8;
    if (!usable_up_to(command, last_command)) {
        return;
    }
    const uint32_t w0 = guest::read_u32(rdram, command);
    if ((w0 >> 24) != matrix_load_opcode || (w0 & model_slot_field) != model_slot) {
        return;
    }
    const uint32_t w1 = guest::read_u32(rdram, command + 4);
    const uint32_t t = pending_tags.tag;
    const uint32_t primary = primary_object(rdram, 0x7FFFE8u);
    const uint32_t tagged_w0 = (w0 & 0xFF8F0000u) | (t & 0xFFFFu) | ((t << 4) & 0x300000u) | tagged_bit |
                               (pending_tags.multiply ? converted_bit : 0u);
    const uint32_t tagged_w1 =
        (w1 & 0xEFFFFFF8u) | ((t >> 18) & 7u) | (primary != 0 && owner_tag(primary) == t ? primary_owner_bit : 0u);
    // The generation first: a refusal leaves the command as the game wrote it.
    capture_matrix_generation(rdram, w1, 4 * t);
    guest::write_u32(rdram, command, tagged_w0);
    guest::write_u32(rdram, command + 4, tagged_w1);
    pending_tags.multiply = false;
}

extern "C" void dwg_tag_model_bone_dma(uint8_t* rdram, uint32_t command, uint32_t instance, uint32_t model) {
    TaggedBoneDma tagged;
    if (const char* error = tag_bone_dma(rdram, command, instance, model, tagged)) {
        dwg::game_hooks::fatal_exit("SMR model DMA: %s (command=%08X instance=%08X model=%08X)\n", error, command,
                                    instance, model);
    }
    if (tagged.bones == 0) {
        return;
    }
    // Every bone's generation goes into the bank word's bank: checked before the command is tagged.
    const uint32_t bank = tagged.w0 & matrix_offset_bits;
    const uint32_t generations = generation_bank(rdram, bank + bone_bytes * (tagged.bones - 1));
    write_bone_dma(rdram, command, tagged);
    for (uint32_t i = 0; i < tagged.bones; ++i) {
        record_generation(generations, bank + bone_bytes * i, instance);
    }
}

extern "C" void dwg_set_sprite_owner(uint32_t object) { pending_tags.sprite_owner = object; }

extern "C" void dwg_tag_owned_sprite_matrix(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t owner = pending_tags.sprite_owner;
    if (rdram == nullptr || owner == 0 || owner != low(ctx->r17) || owner % 4 != 0 ||
        !usable_up_to(owner, 0x7FFF90u)) {
        return;
    }
    const uint32_t command = low(ctx->r3);
    if (command % 8 != 0 || !usable_up_to(command, last_command) ||
        guest::read_u32(rdram, command) != sprite_matrix_word) {
        return;
    }
    const uint32_t w1 = guest::read_u32(rdram, command + 4);
    if (w1 % 8 != 0 || w1 > last_matrix) {
        return;
    }
    const uint32_t t = owner_tag(owner);
    capture_matrix_generation(rdram, w1, owner);
    guest::write_u32(rdram, command, tagged_sprite_word | (t & 0xFFFFu) | ((t << 4) & 0x300000u));
    guest::write_u32(rdram, command + 4, (w1 & ~7u) | ((owner >> 20) & 7u));
}

extern "C" void dwg_tag_procedural_sky(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t command = low(ctx->r3);
    if (rdram == nullptr || !usable_up_to(command, last_command)) {
        throw std::runtime_error("Procedural sky vertex command is outside RDRAM");
    }
    const uint32_t w0 = guest::read_u32(rdram, command);
    const uint32_t s = (guest::read_u32(rdram, command + 4) << 16) & 0x60000u;
    if (w0 != (sky_vertex_word | s)) {
        throw std::runtime_error("Procedural sky vertex command shape changed");
    }
    guest::write_u32(rdram, command, sky_vertex_word | sky_mark | s);
}

} // namespace matrix_tagging

} // namespace dwg::enhancements
