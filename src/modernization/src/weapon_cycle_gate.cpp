#include "modernization/weapon_cycle_gate.hpp"

#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::modernization::cycle_gate {

// The player record up to the last field the gate reads (a word at + 0x5C0).
constexpr uint32_t player_record_bytes = 0x5C4;
constexpr uint32_t player_scripted_word = 0x5C0;
constexpr uint32_t player_scripted_bytes[] = {0x18E, 0x1F9, 0x1FA};

} // namespace dwg::modernization::cycle_gate

extern "C" uint32_t dwg_allow_player_weapon_cycle(uint8_t* rdram, uint32_t player) {
    namespace gate = dwg::modernization::cycle_gate;
    namespace guest = dwg::guest;
    if (rdram == nullptr) return 1; // no guest memory: the game's own rule
    if (player == 0 || !guest::valid(player, gate::player_record_bytes, 4)) {
        dwg::game_hooks::fatal_exit("DWG weapon-cycle input: invalid player owner 0x%08X\n", player);
    }
    if (guest::read_u32(rdram, dwg::modernization::weapon_cycle_block_word) != 0 ||
        guest::read_u32(rdram, player + gate::player_scripted_word) != 0) {
        return 0;
    }
    for (const uint32_t byte : gate::player_scripted_bytes) {
        if (guest::read_u8(rdram, player + byte) != 0) return 0;
    }
    return 1;
}
