#include "modernization/tribal_records.hpp"

#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::modernization::tribal {

namespace {

constexpr uint32_t actor_record_readable = 0x28;
constexpr uint32_t actor_definition_object = 0x24; // u32 in the squad actor record
constexpr uint32_t definition_readable = 0x65;
constexpr uint32_t definition_type = 0x2C;  // u16
constexpr uint32_t definition_index = 0x64; // u8, low four bits

} // namespace

std::optional<uint32_t> pointer_at(const uint8_t* rdram, uint32_t address, uint32_t bytes) {
    const uint32_t pointer = guest::read_u32(rdram, address);
    if (!guest::valid(pointer, bytes)) return std::nullopt;
    return pointer;
}

std::optional<Totals> read_totals(const uint8_t* rdram) {
    const auto table = pointer_at(rdram, globals::tribal_totals, region_count);
    if (!table) return std::nullopt;
    Totals totals{};
    for (uint32_t region = 0; region < region_count; ++region) {
        totals.per_region[region] = guest::read_s8(rdram, *table + region);
    }
    return totals;
}

std::optional<int> all_tribals(const Totals& totals) {
    int all = 0;
    for (int8_t total : totals.per_region) {
        if (total < 0) return std::nullopt;
        all += total;
    }
    return all;
}

std::optional<uint32_t> current_level_record(const uint8_t* rdram) {
    return pointer_at(rdram, globals::current_level, level_readable);
}

std::optional<uint32_t> current_game_record(const uint8_t* rdram, uint32_t bytes) {
    return pointer_at(rdram, globals::current_game, bytes);
}

std::optional<ActorIdentity> actor_identity(const uint8_t* rdram, uint32_t object) {
    const auto record = pointer_at(rdram, object + globals::object_controller, actor_record_readable);
    if (!record) return std::nullopt;
    const auto definition_object = pointer_at(rdram, *record + actor_definition_object, globals::object_readable);
    if (!definition_object) return std::nullopt;
    const auto definition = pointer_at(rdram, *definition_object + globals::object_controller, definition_readable);
    if (!definition) return std::nullopt;
    return ActorIdentity{guest::read_u16(rdram, *definition + definition_type),
                         guest::read_u8(rdram, *definition + definition_index) & 0xFu};
}

} // namespace dwg::modernization::tribal
