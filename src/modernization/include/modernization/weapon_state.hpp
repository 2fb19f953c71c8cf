#pragma once

// The weapon enhancement state: what the shotgun, flamethrower and shocker upgrades remember
// between hook calls, in one process-wide record that save states store field by field, plus the
// per-update bookkeeping that is never saved. All weapon hooks run on guest threads one at a time,
// so the record takes no lock.

#include <array>
#include <cstdint>

namespace dwg::modernization::weapons {

struct Arc {
    uint32_t beam = 0;
    uint32_t source = 0;
    uint32_t target = 0;
};

// The main beam word and the owner word that follows it.
struct Chain {
    uint32_t beam = 0;
    uint32_t owner = 0;
};

struct ShockerRecord {
    uint32_t beam = 0; // 0: the record is empty
    uint32_t owner = 0;
    std::array<uint8_t, 44> spawn{}; // the main beam's setup record, guest byte order
    std::array<Arc, 3> arcs{};
};

struct State {
    // One bit per 4-byte-aligned address of the 8 MiB: bit (P >> 2) & 31 of word P >> 7.
    std::array<uint32_t, 65536> contact_bits{};
    std::array<uint8_t, 16> debit_carry{}; // port * 4 + (owner slot & 3), each 0 or 1
    std::array<ShockerRecord, 4> shockers{}; // by player port
};

// The live record. Throws std::runtime_error "Save requested inside native weapon contact" while a
// flame contact runs on this thread or a hit update is open.
const State& state();

// Installs `stored` whole (callers validate it first) and ends any per-update work.
void restore_state(const State& stored);

// Returns normally, or throws std::runtime_error naming the first defect of `stored`.
void validate_state(const State& stored);

// The three upgrades; all start on. The setters run on whichever thread applies configuration; the
// hooks read the flags without a lock.
enum class Upgrade { shotgun, flamethrower, shocker };
bool upgrade_enabled(Upgrade upgrade);
void set_shotgun_upgrade(bool on);
void set_flamethrower_upgrade(bool on);
void set_shocker_upgrade(bool on);

} // namespace dwg::modernization::weapons

extern "C" {

// At the entry of the game's free-all: the object-related part of the record goes (the shocker
// records, the contact bits, the per-update contacts); the fuel debit parities stay.
void dwg_weapon_world_reset();

// At the entry of the object free and squad-member set-up, and before a squad member is set on
// fire: clears the object's contact bit. Object 0 is ignored; any other must be a guest pointer to
// 0x6C bytes, else a weapon fault.
void dwg_forget_weapon_object(uint32_t object);

} // extern "C"
