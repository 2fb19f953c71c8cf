#include "modernization/weapon_state.hpp"

#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_fault.hpp"
#include "modernization/weapon_update.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace dwg::modernization::weapons {

namespace {

// Guest threads touch these one at a time; the sidecar capture reads while they are parked.
State live_state;
UpdateState live_update;
thread_local Ignition* ignition = nullptr;

std::atomic<bool> upgrades[3] = {true, true, true};

[[noreturn]] void reject(const char* message) { throw std::runtime_error(message); }

// A stored beam, owner or enemy address: the 0x80000000 window, 4-aligned, physical at most
// 0x7FFF5F (room for the object it names).
bool stored_pointer(uint32_t address) {
    return guest::direct_mapped(address) && address % 4 == 0 &&
           guest::offset_of(address) <= 0x7FFF5Fu;
}

// The contact bit of the object at physical address P: bit (P >> 2) & 31 of word P >> 7.
uint32_t& contact_word(uint32_t object) {
    return live_state.contact_bits[guest::offset_of(object) >> 7];
}
uint32_t contact_mask(uint32_t object) { return 1u << ((guest::offset_of(object) >> 2) & 31); }

bool empty(const Arc& arc) { return arc.beam == 0 && arc.source == 0 && arc.target == 0; }
bool idle(const Arc& arc) { return arc.beam != 0 && arc.source == 0 && arc.target == 0; }

void validate_owner(const ShockerRecord& record) {
    const bool beam_ok = record.beam == 0 || (stored_pointer(record.beam) && record.owner != 0);
    const bool owner_ok = record.owner == 0 || (stored_pointer(record.owner) && record.beam != 0);
    if (!beam_ok || !owner_ok) reject("Invalid saved shocker owner");
}

void validate_spawn(const ShockerRecord& record) {
    const auto& s = record.spawn;
    const uint32_t owner = uint32_t{s[16]} << 24 | uint32_t{s[17]} << 16 | uint32_t{s[18]} << 8 | s[19];
    if (s[0] != 0x00 || s[1] != 0xB6 || s[2] != 0x2C || owner != record.owner || s[41] != 0 || s[42] != 0)
        reject("Invalid saved native shocker spawn parameters");
}

void validate_arcs(const ShockerRecord& record, std::vector<uint32_t>& beams) {
    const bool open = record.beam != 0;
    std::vector<uint32_t> path;
    bool gap = false;
    for (const Arc& arc : record.arcs) {
        if (empty(arc)) {
            gap = true;
            continue;
        }
        if (idle(arc)) {
            if (!open || !stored_pointer(arc.beam)) reject("Invalid saved shocker arc");
            beams.push_back(arc.beam);
            gap = true;
            continue;
        }
        if (!open || !stored_pointer(arc.beam) || !stored_pointer(arc.source) || !stored_pointer(arc.target) ||
            arc.target == arc.source)
            reject("Invalid saved shocker arc");
        beams.push_back(arc.beam);
        if (gap || (!path.empty() && arc.source != path.back()) ||
            std::find(path.begin(), path.end(), arc.target) != path.end())
            reject("Invalid saved shocker target path");
        if (path.empty()) path.push_back(arc.source);
        path.push_back(arc.target);
    }
}

} // namespace

UpdateState& update_state() { return live_update; }
Ignition*& current_ignition() { return ignition; }
State& hook_state() { return live_state; }

bool contact_marked(uint32_t object) { return (contact_word(object) & contact_mask(object)) != 0; }
void mark_contact(uint32_t object) { contact_word(object) |= contact_mask(object); }

const State& state() {
    if (ignition != nullptr || live_update.hit_update_active) reject("Save requested inside native weapon contact");
    return live_state;
}

void restore_state(const State& stored) {
    live_state = stored;
    live_update = UpdateState{};
}

void validate_state(const State& stored) {
    if (std::any_of(stored.debit_carry.begin(), stored.debit_carry.end(), [](uint8_t carry) { return carry > 1; }))
        reject("Invalid saved flamethrower debit carry");
    std::vector<uint32_t> beams;
    for (const ShockerRecord& record : stored.shockers) {
        validate_owner(record);
        if (record.beam != 0) {
            validate_spawn(record);
            beams.push_back(record.beam);
        }
        validate_arcs(record, beams);
    }
    for (uint32_t& beam : beams) beam = guest::offset_of(beam);
    std::sort(beams.begin(), beams.end());
    if (std::adjacent_find(beams.begin(), beams.end()) != beams.end()) reject("Aliased saved shocker beam");
}

bool upgrade_enabled(Upgrade upgrade) {
    return upgrades[static_cast<int>(upgrade)].load(std::memory_order_relaxed);
}

void set_shotgun_upgrade(bool on) { upgrades[static_cast<int>(Upgrade::shotgun)].store(on, std::memory_order_relaxed); }
void set_flamethrower_upgrade(bool on) {
    upgrades[static_cast<int>(Upgrade::flamethrower)].store(on, std::memory_order_relaxed);
}
void set_shocker_upgrade(bool on) { upgrades[static_cast<int>(Upgrade::shocker)].store(on, std::memory_order_relaxed); }

} // namespace dwg::modernization::weapons

using namespace dwg::modernization::weapons;

extern "C" void dwg_weapon_world_reset() {
    live_state.shockers = {};
    live_state.contact_bits = {};
    live_update.contacts = {};
}

extern "C" void dwg_forget_weapon_object(uint32_t object) {
    if (object == 0) return;
    require_guest_span(object, 0x6C);
    contact_word(object) &= ~contact_mask(object);
}
