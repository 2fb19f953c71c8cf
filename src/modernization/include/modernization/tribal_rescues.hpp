#pragma once

// Persistent Tribal rescues: every rescue the game accepts is also recorded in the active binding's
// rescue words, and each Tribal status query or region reset merges the recorded rescues back into
// the game record, reconciles the lost masks with them and recomputes the region's counters. A
// small cache per binding skips the merge when nothing it depends on changed. Everything here is
// guarded by metadata_mutex.

#include <array>
#include <cstdint>

#include "modernization/slot_metadata.hpp"

namespace dwg::modernization {

// What the last reconciliation of one binding saw and wrote.
struct TribalReconciliation {
    uint32_t game = 0; // the game record; 0 = never reconciled
    uint32_t region = 0;
    uint64_t metadata_revision = 0;
    uint64_t tribal_option_revision = 0;
    uint32_t counters = 0; // game record bytes +4 << 16 | +5 << 8 | +6
    int32_t total = 0;
    bool complete = false;
    std::array<uint16_t, 64> rescued{};
    std::array<uint16_t, 64> lost{};

    friend bool operator==(const TribalReconciliation&, const TribalReconciliation&) = default;
};

// One entry per binding, indexed like save_metadata.bindings; guarded by metadata_mutex.
extern std::array<TribalReconciliation, game_binding_count> tribal_reconciliation;

// Forgets every entry, so the next query reconciles in full: the start-up load and a committed
// sidecar call it. The caller holds metadata_mutex.
void clear_tribal_reconciliation_locked();

// Reconciles region 0..30 (larger does nothing) of the current game record for `level` (0..63, or
// -1 for the whole region as a reset asks) with Tribal index `tribal_index` of that level. Takes
// metadata_mutex. Throws std::runtime_error "QoL save bindings exhausted by live unsaved owners"
// when the current game record needs a binding and none can be taken.
void reconcile_tribals(uint8_t* rdram, uint32_t region, int32_t level, uint32_t tribal_index);

} // namespace dwg::modernization
