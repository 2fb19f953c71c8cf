// The modernization sidecar's capture, preparation and commit. Copying and installing happen under
// metadata_mutex, so no hook sees a half-captured or half-restored state; the writer is flushed
// before the lock is taken (the writer thread never takes it), and parsing and validation touch
// only the prepared copy.

#include "modernization/modernization_sidecar.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "modernization/corpse_hooks.hpp"
#include "modernization/corpse_tables.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/modernization_state.hpp"
#include "modernization/options.hpp"
#include "modernization/tribal_rescues.hpp"

namespace dwg::state {

namespace mod = dwg::modernization;

struct PreparedModernization::Impl {
    std::unique_ptr<ModernizationState> state;
    bool committed = false;
};

namespace {

// The calling thread's per-thread values and the process-wide tables, copied into `s`. The caller
// holds metadata_mutex.
void copy_live_locked(ModernizationState& s) {
    const mod::SaveMetadataState& metadata = mod::save_metadata;
    s.slots = metadata.slots;
    s.bindings = metadata.bindings;
    s.pending_save_slot = metadata.pending_save_slot;
    s.pending_save_game = metadata.pending_save_game;
    s.pending_clear_slot = metadata.pending_clear_slot;
    const mod::QuickActionState& actions = mod::quick_action_state();
    s.actions_initialized = actions.actions_initialized;
    s.previous_sprint_action = actions.previous_sprint_action;
    s.previous_quick_switch_action = actions.previous_quick_switch_action;
    s.quick_grenade = actions.quick_grenade;
    s.previous_weapon_actions = actions.previous_weapon_actions;
    s.pressed_weapon_actions = actions.pressed_weapon_actions;
    s.sprint = mod::sprint_state();
    s.sequence = mod::sequence_tracking();
    s.scanner = mod::ship_part_scanner_state();
    s.health_recharge = mod::health_recharge();
    const auto completed = mod::completed_corpse_words();
    std::copy(completed.begin(), completed.end(), s.completed_corpses.begin());
    // Refuses while a weapon contact or hit update is open.
    s.weapons = mod::weapons::state();
}

} // namespace

std::vector<uint8_t> capture_modernization() {
    mod::flush_save_metadata();
    auto copy = std::make_unique<ModernizationState>();
    {
        std::lock_guard lock(mod::metadata_mutex);
        copy_live_locked(*copy);
    }
    validate_modernization_state(*copy);
    if (mod::quick_action_state().grenade_input_scoped) {
        throw std::runtime_error("Save requested inside native weapon input scope");
    }
    if (mod::corpse_retirement_in_progress()) {
        throw std::runtime_error("Save requested inside native corpse retirement");
    }
    // Throws "Modernization state layout does not match its schema" unless the size is exact.
    return write_modernization_payload(*copy);
}

PreparedModernization::PreparedModernization(std::span<const uint8_t> payload)
    : impl_(std::make_unique<Impl>()) {
    impl_->state = parse_modernization_payload(payload);
    validate_modernization_state(*impl_->state);
}

PreparedModernization::~PreparedModernization() = default;

void PreparedModernization::commit() noexcept {
    Impl& impl = *impl_;
    if (impl.committed) std::terminate();
    const ModernizationState& s = *impl.state;
    {
        std::lock_guard lock(mod::metadata_mutex);
        mod::SaveMetadataState& metadata = mod::save_metadata;
        metadata.slots = s.slots;
        metadata.bindings = s.bindings;
        metadata.pending_save_slot = s.pending_save_slot;
        metadata.pending_save_game = s.pending_save_game;
        metadata.pending_clear_slot = s.pending_clear_slot;
        mod::QuickActionState& actions = mod::quick_action_state();
        actions.actions_initialized = s.actions_initialized;
        actions.previous_sprint_action = s.previous_sprint_action;
        actions.previous_quick_switch_action = s.previous_quick_switch_action;
        actions.quick_grenade = s.quick_grenade;
        actions.previous_weapon_actions = s.previous_weapon_actions;
        actions.pressed_weapon_actions = s.pressed_weapon_actions;
        mod::sprint_state() = s.sprint;
        mod::sequence_tracking() = s.sequence;
        mod::ship_part_scanner_state() = s.scanner;
        mod::health_recharge() = s.health_recharge;
        // Also clears the retired table: each restored corpse is retired again on its next update.
        mod::restore_completed_corpses(s.completed_corpses);
        mod::weapons::restore_state(s.weapons);
        mod::clear_tribal_reconciliation_locked();
        metadata.metadata_revision++;
        // The restored recharge stands; a reset requested before the restore would discard it.
        mod::consume_health_reset_request();
    }
    impl.committed = true;
}

std::vector<uint8_t> ModernizationSidecar::capture() { return capture_modernization(); }

std::unique_ptr<PreparedSidecar> ModernizationSidecar::prepare(std::span<const uint8_t> payload) {
    return std::make_unique<PreparedModernization>(payload);
}

} // namespace dwg::state
