// The enhancements sidecar's capture, preparation and commit. The tables that other game threads
// use are copied and swapped only with both metadata mutexes held, taken together; validation and
// serialisation run outside them, and a commit's displaced tables are freed with the handle.

#include "enhancements/enhancement_state.hpp"

#include <exception>
#include <mutex>
#include <stdexcept>

#include "enhancement_state_record.hpp"
#include "enhancements/allocation_hooks.hpp"
#include "enhancements/camera_sample_hooks.hpp"
#include "enhancements/cutscene_skip_hooks.hpp"
#include "enhancements/options.hpp"
#include "native_hud/effects_capture.hpp"
#include "native_hud/hud_resources.hpp"

namespace dwg::state {

namespace {

constexpr size_t camera_sample_bytes = 36 * 4;

// Both metadata mutexes, taken without a lock order; released allocation first, then camera.
class MetadataLocks {
public:
    MetadataLocks() { std::lock(enh::allocation_generations_mutex, enh::camera_samples_mutex); }
    ~MetadataLocks() {
        enh::allocation_generations_mutex.unlock();
        enh::camera_samples_mutex.unlock();
    }
    MetadataLocks(const MetadataLocks&) = delete;
    MetadataLocks& operator=(const MetadataLocks&) = delete;
};

size_t payload_size(const PreparedEnhancements::Impl& s) {
    size_t samples = 0, entries = 0;
    for (const auto& bank : s.camera_samples) samples += bank.size();
    for (const auto& bank : s.matrix_generations) entries += bank.size();
    return enhancement_state_schema1_size + 4 * 4 + camera_sample_bytes * (1 + samples) + 4 * 4 +
           16 * s.allocation_generations.intervals().size() + 12 * entries + 4 * (1 + samples) + 5 * 4 + 4;
}

} // namespace

std::vector<uint8_t> capture_enhancements() {
    auto copy = std::make_unique<PreparedEnhancements::Impl>();
    auto& s = *copy;
    s.matrix_tags = enh::pending_matrix_tags();
    s.sequence_skip_pending = enh::sequence_skip_pending.load();
    s.object_skip_pending = enh::object_skip_pending.load();
    s.target_reticle_visible = enh::target_reticle_visible;
    s.layout = enh::layout_scope_state();
    s.weapon_panel = enh::weapon_panel_record();
    s.modern_player_scopes = enh::modern_player_scopes;
    s.modern_action_travel = enh::modern_action_travel;
    s.active_modern_input_controller = enh::active_modern_input_controller;
    s.skip_borrowed_state_zero = enh::skip_borrowed_state_zero;
    s.manual_aim_scope = enh::manual_aim_scope;
    for (int p = 0; p < enh::modern_controller_count; ++p) {
        s.buttons[p] = {enh::routed_movement_buttons[p].load(), enh::routed_direct_action_buttons[p].load(),
                        enh::menu_direct_action_buttons[p].load(), enh::suppressed_direct_action_buttons[p].load()};
    }
    s.modern_controls = enh::modern_controls.load();
    s.controls_revision_observed = enh::observed_modern_controls_revision == enh::modern_controls_revision.load();
    s.instant_pause_menu_tick_requested = enh::instant_pause_menu_tick_requested.load();
    {
        MetadataLocks locks;
        s.camera_samples = enh::camera_samples;
        s.camera_samples_complete = enh::camera_samples_complete;
        s.camera_float_sample = enh::pending_camera_pass().sample;
        s.camera_producer = enh::pending_camera_pass().producer;
        s.camera_generation = enh::camera_generation;
        s.allocation_generations = enh::allocation_generations;
        s.matrix_generations = enh::matrix_generations;
        s.matrix_generations_complete = enh::matrix_generations_complete;
    }
    validate_enhancement_state(s);
    validate_camera_state(s);
    Writer w;
    w.reserve(payload_size(s));
    write_enhancement_payload(w, s);
    return w.take();
}

PreparedEnhancements::PreparedEnhancements(std::span<const uint8_t> payload)
    : impl_(parse_enhancement_payload(payload)) {}

PreparedEnhancements::~PreparedEnhancements() = default;

void PreparedEnhancements::commit() noexcept {
    auto& s = *impl_;
    if (s.committed) std::terminate();
    dwg_invalidate_hud_metadata();
    enh::clear_mouse_aim();
    dwg::framebuffer_effects::invalidate_cursor();

    auto& tags = enh::pending_matrix_tags();
    tags = s.matrix_tags;
    enh::sequence_skip_pending.store(s.sequence_skip_pending);
    enh::object_skip_pending.store(s.object_skip_pending);
    enh::target_reticle_visible = s.target_reticle_visible;
    enh::restore_layout_scope_state(s.layout);
    enh::restore_weapon_panel_record(s.weapon_panel);
    enh::modern_player_scopes = s.modern_player_scopes;
    enh::modern_action_travel = s.modern_action_travel;
    enh::active_modern_input_controller = s.active_modern_input_controller;
    enh::skip_borrowed_state_zero = s.skip_borrowed_state_zero;
    enh::manual_aim_scope = s.manual_aim_scope;
    enh::manual_aim_scope.physical_aim = false;
    for (int p = 0; p < enh::modern_controller_count; ++p) {
        enh::routed_movement_buttons[p].exchange(s.buttons[p].routed_movement);
        enh::routed_direct_action_buttons[p].exchange(s.buttons[p].routed_direct_action);
        enh::menu_direct_action_buttons[p].exchange(s.buttons[p].menu_direct_action);
        enh::suppressed_direct_action_buttons[p].exchange(s.buttons[p].suppressed_direct_action);
    }
    // 0 never equals a live revision, so the next player-control hook resets the modern scopes.
    const bool same_scheme = s.modern_controls == enh::modern_controls.load();
    enh::observed_modern_controls_revision =
        s.controls_revision_observed && same_scheme ? enh::modern_controls_revision.load() : 0;
    enh::instant_pause_menu_tick_requested.exchange(s.instant_pause_menu_tick_requested);
    {
        MetadataLocks locks;
        for (uint32_t k = 0; k < enh::display_list_bank_count; ++k) {
            enh::camera_samples[k].swap(s.camera_samples[k]);
            enh::camera_samples_complete[k] = s.camera_samples_complete[k];
        }
        auto& pass = enh::pending_camera_pass();
        pass.sample = s.camera_float_sample;
        pass.producer = s.camera_producer;
        enh::camera_generation = s.camera_generation;
        std::swap(enh::allocation_generations, s.allocation_generations);
        // Scroll records are not carried; none recorded before the restore survives it.
        enh::texture_scrolls.clear();
        for (uint32_t k = 0; k < enh::display_list_bank_count; ++k) {
            enh::matrix_generations[k].swap(s.matrix_generations[k]);
            enh::matrix_generations_complete[k] = s.matrix_generations_complete[k];
        }
    }
    s.committed = true;
}

std::vector<uint8_t> EnhancementsSidecar::capture() { return capture_enhancements(); }

std::unique_ptr<PreparedSidecar> EnhancementsSidecar::prepare(std::span<const uint8_t> payload) {
    return std::make_unique<PreparedEnhancements>(payload);
}

} // namespace dwg::state
