#pragma once

// The record behind a prepared enhancements payload, and the one field walk that both writes and
// reads it, so the order of fields cannot differ between saving and loading.

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "enhancements/allocation_generations.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/enhancement_state.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "enhancements/matrix_tag_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_look_hooks.hpp"
#include "enhancements/render_metadata.hpp"
#include "state_sections/field_io.hpp"

namespace dwg::state {

namespace enh = dwg::enhancements;

struct PreparedEnhancements::Impl {
    // The interface-state block, in its order.
    enh::PendingMatrixTags matrix_tags{0, false, 0};
    bool sequence_skip_pending = false;
    bool object_skip_pending = false;
    bool target_reticle_visible = false;
    enh::LayoutScopeState layout{};
    enh::WeaponPanelRecord weapon_panel{0, 0, 0, 0};
    std::array<enh::ModernPlayerScope, enh::modern_controller_count> modern_player_scopes{};
    std::array<enh::ModernActionTravel, enh::modern_controller_count> modern_action_travel{};
    int32_t active_modern_input_controller = 0;
    bool skip_borrowed_state_zero = false;
    enh::ManualAimScope manual_aim_scope{};
    struct Buttons {
        uint16_t routed_movement = 0, routed_direct_action = 0, menu_direct_action = 0, suppressed_direct_action = 0;
    };
    std::array<Buttons, enh::modern_controller_count> buttons{};
    bool modern_controls = false;
    bool controls_revision_observed = false;
    bool instant_pause_menu_tick_requested = false;

    // The camera block.
    uint64_t camera_generation = 1;
    uint32_t camera_producer = 0;
    enh::CameraSample camera_float_sample{};
    enh::PerBank<std::vector<enh::CameraSample>> camera_samples;
    enh::PerBank<bool> camera_samples_complete{};

    // The generation block.
    AllocationGenerations allocation_generations;
    enh::PerBank<std::vector<enh::MatrixGeneration>> matrix_generations;
    enh::PerBank<bool> matrix_generations_complete{};

    bool committed = false;
};

// The 50 words of one player scope.
template <class Stream, class Scope>
void transfer_player_scope(Stream& s, Scope& p) {
    field(s, p.player);
    field(s, p.object);
    field(s, p.active);
    field(s, p.armed);
    field(s, p.native_lockout);
    field(s, p.entry_state);
    field(s, p.entry_facing);
    field(s, p.entry_heading);
    field(s, p.entry_pitch);
    field(s, p.entry_position);
    field(s, p.fine_aim_ran);
    field(s, p.state_zero_borrowed);
    field(s, p.momentum_recorded);
    field(s, p.forward_before);
    field(s, p.lateral_before);
    field(s, p.forward_after);
    field(s, p.lateral_after);
    field(s, p.recorded_timestep);
    field(s, p.recorded_movement);
    field(s, p.recorded_heading);
    field(s, p.pitch_staged);
    field(s, p.staged_pitch);
    field(s, p.heading_staged);
    field(s, p.staged_heading);
    field(s, p.look_staged);
    field(s, p.saved_byte_13e);
    field(s, p.saved_byte_576);
    field(s, p.snapshot_valid);
    field(s, p.held);
    field(s, p.pressed);
    field(s, p.released);
    field(s, p.native_stick_words);
    field(s, p.routed_stick_words);
    field(s, p.fine_aim_axes);
    field(s, p.look_x);
    field(s, p.look_y);
    field(s, p.aiming_movement);
    field(s, p.movement_directions);
    field(s, p.direct_look);
}

// The interface-state block: 280 words, without the schema word. The record is const when writing.
template <class Stream, class Record>
void transfer_enhancement_state(Stream& s, Record& r) {
    field(s, r.matrix_tags.tag);
    field(s, r.matrix_tags.multiply);
    field(s, r.matrix_tags.sprite_owner);
    field(s, r.sequence_skip_pending);
    field(s, r.object_skip_pending);
    field(s, r.target_reticle_visible);
    field(s, r.layout.hud_number_filter_saved);
    field(s, r.layout.hud_number_filter_active);
    field(s, r.layout.weapon_panel_scope_active);
    field(s, r.layout.weapon_panel_content_scope_active);
    field(s, r.layout.weapon_panel_display_list_start);
    field(s, r.layout.weapon_panel_content_display_list_start);
    field(s, r.weapon_panel.alpha);
    field(s, r.weapon_panel.timer);
    field(s, r.weapon_panel.player);
    field(s, r.weapon_panel.text);
    field(s, r.layout.queued_pickup_text_scope_active);
    field(s, r.layout.queued_pickup_text_aligned);
    field(s, r.layout.weapon_selection_scissor_scope_active);
    field(s, r.layout.physical_transition_scope_active);
    field(s, r.layout.physical_transition_kind);
    field(s, r.layout.physical_transition_native_start);
    for (auto& scope : r.modern_player_scopes) transfer_player_scope(s, scope);
    for (auto& travel : r.modern_action_travel) {
        field(s, travel.player);
        field(s, travel.object);
        field(s, travel.movement_heading);
        field(s, travel.facing);
        field(s, travel.heading);
        field(s, travel.valid);
    }
    field(s, r.active_modern_input_controller);
    field(s, r.skip_borrowed_state_zero);
    auto& aim = r.manual_aim_scope;
    field(s, aim.player);
    field(s, aim.first_output);
    field(s, aim.second_output);
    field(s, aim.heading);
    field(s, aim.pitch);
    field(s, aim.filter_words);
    field(s, aim.right_x);
    field(s, aim.right_y);
    field(s, aim.mouse_x);
    field(s, aim.mouse_y);
    field(s, aim.timestep);
    field(s, aim.captured);
    for (auto& b : r.buttons) {
        field(s, b.routed_movement);
        field(s, b.routed_direct_action);
        field(s, b.menu_direct_action);
        field(s, b.suppressed_direct_action);
    }
    field(s, r.modern_controls);
    field(s, r.controls_revision_observed);
    field(s, r.instant_pause_menu_tick_requested);
}

// The 36 words of one camera sample; the lens travels in the generation block's tail.
template <class Stream, class Sample>
void transfer_camera_sample(Stream& s, Sample& sample) {
    field(s, sample.matrix_address);
    field(s, sample.camera_id);
    field(s, sample.generation);
    field(s, sample.view);
    field(s, sample.projection);
}

void validate_enhancement_state(const PreparedEnhancements::Impl& state);
void validate_camera_state(const PreparedEnhancements::Impl& state);

// The camera and generation blocks of a payload (schema 2 and later, 3 and later).
void write_camera_block(Writer& w, const PreparedEnhancements::Impl& state);
void write_generation_block(Writer& w, const PreparedEnhancements::Impl& state);
void read_camera_block(Reader& r, PreparedEnhancements::Impl& state);
void read_generation_block(Reader& r, PreparedEnhancements::Impl& state, bool with_lenses);

// A whole payload of the current schema; the allocation table is checked on the way.
void write_enhancement_payload(Writer& w, const PreparedEnhancements::Impl& state);
// A fresh record filled from a whole payload of any schema, checked; throws on any defect.
std::unique_ptr<PreparedEnhancements::Impl> parse_enhancement_payload(std::span<const uint8_t> payload);

} // namespace dwg::state
