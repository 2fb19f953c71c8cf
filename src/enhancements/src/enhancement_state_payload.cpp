// Parsing and writing an enhancements payload, and its checks: every guest address a usable one, the manual-aim sample
// usable, the camera state consistent with its lifecycle counter.

#include <cmath>
#include <stdexcept>

#include "enhancement_state_record.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::state {

namespace {

constexpr uint32_t max_word_address = 0x7FFFFCu;
// A player record is 0x5C4 bytes and ends inside RDRAM.
constexpr uint32_t max_player_record = 0x7FFA3Cu;
constexpr uint32_t max_pending_matrix_tag = 0x1FFFFFu;
constexpr uint32_t max_camera_id = 0x10000000u;
constexpr uint32_t max_camera_matrix = 0x7FFFC0u;
constexpr size_t max_camera_bank = 0x20000;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

bool word_address(uint32_t value, uint32_t max_physical = max_word_address) {
    return value == 0 || (guest::direct_mapped(value) && (value & 3u) == 0 && guest::offset_of(value) <= max_physical);
}

bool player_record(uint32_t value) { return word_address(value, max_player_record); }

bool panel_text(uint32_t value) { return value == 0 || (guest::direct_mapped(value) && (value & 0x1F800000u) == 0); }

bool finite(float value) { return std::isfinite(value); }

bool matrices_finite(const enh::CameraSample& sample) {
    for (float v : sample.view)
        if (!finite(v)) return false;
    for (float v : sample.projection)
        if (!finite(v)) return false;
    return true;
}

bool view_affine(const enh::CameraSample& sample) {
    return sample.view[3] == 0.0f && sample.view[7] == 0.0f && sample.view[11] == 0.0f && sample.view[15] == 1.0f;
}

void check_matrices(const enh::CameraSample& sample) {
    if (!matrices_finite(sample)) fail("Non-finite saved camera matrix");
    if (!view_affine(sample)) fail("Saved camera view is not affine");
}

bool lens_usable(float lens) { return finite(lens) && !(lens < 0.0f); }

} // namespace

void validate_enhancement_state(const PreparedEnhancements::Impl& s) {
    const int32_t controller = s.active_modern_input_controller;
    if (s.matrix_tags.tag > max_pending_matrix_tag || controller < -1 || controller > 3) {
        fail("Invalid save-state enhancement identity");
    }
    constexpr const char* owner = "Invalid save-state enhancement owner address";
    if (!word_address(s.matrix_tags.sprite_owner) || !word_address(s.weapon_panel.player)) fail(owner);
    if (!panel_text(s.weapon_panel.text)) fail("Invalid save-state panel text address");
    if (!word_address(s.layout.weapon_panel_display_list_start) ||
        !word_address(s.layout.weapon_panel_content_display_list_start) ||
        !word_address(s.layout.physical_transition_native_start)) {
        fail(owner);
    }
    for (const auto& scope : s.modern_player_scopes)
        if (!player_record(scope.player) || !word_address(scope.object)) fail(owner);
    for (const auto& travel : s.modern_action_travel)
        if (!player_record(travel.player) || !word_address(travel.object)) fail(owner);
    const auto& aim = s.manual_aim_scope;
    if (!player_record(aim.player) || !word_address(aim.first_output) || !word_address(aim.second_output)) fail(owner);
    if (!finite(aim.right_x) || !finite(aim.right_y) || !finite(aim.mouse_x) || !finite(aim.mouse_y) ||
        !finite(aim.timestep) || !(aim.timestep > 0.0f)) {
        fail("Invalid save-state manual-aim sample");
    }
}

void validate_camera_sample(const dazaredovir::renderer::CameraSample& sample, uint64_t camera_generation) {
    if (sample.camera_id < 1 || sample.camera_id > max_camera_id || !lens_usable(sample.billboard_lens) ||
        sample.generation < 1 || sample.generation > camera_generation || (sample.matrix_address & 7u) != 0 ||
        sample.matrix_address > max_camera_matrix) {
        fail("Invalid saved camera identity or matrix address");
    }
    check_matrices(sample);
}

void validate_camera_state(const PreparedEnhancements::Impl& s) {
    const uint32_t producer = s.camera_producer;
    const bool producer_usable = producer == 0 || (producer >= 0x80000000u && producer <= 0x8FFFFFFFu && (producer & 3u) == 0);
    if (s.camera_generation == 0 || s.camera_generation == UINT64_MAX || !producer_usable) {
        fail("Invalid saved camera lifecycle or producer");
    }
    const auto& current = s.camera_float_sample;
    if (current.camera_id != 0) {
        if (current.camera_id > max_camera_id || !lens_usable(current.billboard_lens) || current.generation < 1 ||
            current.generation > s.camera_generation || current.matrix_address != 0) {
            fail("Invalid saved camera identity or matrix address");
        }
        check_matrices(current);
    } else {
        bool empty = current.matrix_address == 0 && current.generation == 0 && current.billboard_lens == 0.0f;
        for (float v : current.view) empty = empty && v == 0.0f;
        for (float v : current.projection) empty = empty && v == 0.0f;
        if (!empty) fail("Invalid empty saved camera producer");
    }
    for (const auto& bank : s.camera_samples) {
        if (bank.size() > max_camera_bank) fail("Invalid saved camera bank size");
        for (size_t i = 0; i < bank.size(); ++i) {
            validate_camera_sample(bank[i], s.camera_generation);
            if (i > 0 && bank[i].matrix_address <= bank[i - 1].matrix_address) {
                fail("Saved camera matrix addresses are not unique and sorted");
            }
        }
    }
}

void write_camera_block(Writer& w, const PreparedEnhancements::Impl& s) {
    field(w, s.camera_generation);
    field(w, s.camera_producer);
    transfer_camera_sample(w, s.camera_float_sample);
    for (uint32_t k = 0; k < enh::display_list_bank_count; ++k) {
        field(w, s.camera_samples_complete[k]);
        field(w, static_cast<uint32_t>(s.camera_samples[k].size()));
        for (const auto& sample : s.camera_samples[k]) transfer_camera_sample(w, sample);
    }
}

void read_camera_block(Reader& r, PreparedEnhancements::Impl& s) {
    field(r, s.camera_generation);
    field(r, s.camera_producer);
    transfer_camera_sample(r, s.camera_float_sample);
    for (uint32_t k = 0; k < enh::display_list_bank_count; ++k) {
        field(r, s.camera_samples_complete[k]);
        const uint32_t count = r.u32();
        if (count > max_camera_bank) fail("Oversized saved camera bank");
        auto& bank = s.camera_samples[k];
        for (uint32_t i = 0; i < count; ++i) {
            enh::CameraSample sample{};
            transfer_camera_sample(r, sample);
            validate_camera_sample(sample, s.camera_generation);
            bank.push_back(sample);
        }
    }
}

void write_generation_block(Writer& w, const PreparedEnhancements::Impl& s) {
    const size_t start = w.data().size();
    s.allocation_generations.validate();
    field(w, s.allocation_generations.last_generation());
    field(w, static_cast<uint32_t>(s.allocation_generations.intervals().size()));
    for (const auto& interval : s.allocation_generations.intervals()) {
        field(w, interval.begin);
        field(w, interval.end);
        field(w, interval.generation);
    }
    for (uint32_t k = 0; k < enh::display_list_bank_count; ++k) {
        field(w, s.matrix_generations_complete[k]);
        field(w, static_cast<uint32_t>(s.matrix_generations[k].size()));
        for (const auto& entry : s.matrix_generations[k]) {
            field(w, entry.address);
            field(w, entry.generation);
        }
    }
    field(w, s.camera_float_sample.billboard_lens);
    for (const auto& bank : s.camera_samples)
        for (const auto& sample : bank) field(w, sample.billboard_lens);
    field(w, static_cast<uint32_t>(w.data().size() - start));
}

void read_generation_block(Reader& r, PreparedEnhancements::Impl& s, bool with_lenses) {
    const size_t start = r.remaining();
    uint64_t last_generation = 0;
    field(r, last_generation);
    const uint32_t interval_count = r.u32();
    if (interval_count > AllocationGenerations::max_intervals || interval_count > r.remaining() / 16) {
        fail("Oversized saved allocation generation table");
    }
    std::vector<AllocationGenerations::Interval> intervals(interval_count);
    for (auto& interval : intervals) {
        field(r, interval.begin);
        field(r, interval.end);
        field(r, interval.generation);
    }
    s.allocation_generations = AllocationGenerations(last_generation, std::move(intervals));
    s.allocation_generations.validate();
    for (uint32_t k = 0; k < enh::display_list_bank_count; ++k) {
        field(r, s.matrix_generations_complete[k]);
        const uint32_t count = r.u32();
        if (count > 0x100000u || count > r.remaining() / 12) fail("Oversized saved matrix generation bank");
        auto& bank = s.matrix_generations[k];
        bank.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            enh::MatrixGeneration entry{};
            field(r, entry.address);
            field(r, entry.generation);
            if ((entry.address & 7u) != 0 || entry.address > max_camera_matrix ||
                (i > 0 && entry.address <= bank.back().address) || entry.generation > last_generation) {
                fail("Invalid saved matrix generation ownership");
            }
            bank.push_back(entry);
        }
    }
    if (with_lenses) {
        field(r, s.camera_float_sample.billboard_lens);
        for (auto& bank : s.camera_samples)
            for (auto& sample : bank) field(r, sample.billboard_lens);
    }
    const size_t counted = start - r.remaining();
    if (r.u32() != counted) fail("Invalid allocation generation section length");
}

void write_enhancement_payload(Writer& w, const PreparedEnhancements::Impl& s) {
    w.u32(enhancement_state_schema);
    transfer_enhancement_state(w, s);
    write_camera_block(w, s);
    write_generation_block(w, s);
}

std::unique_ptr<PreparedEnhancements::Impl> parse_enhancement_payload(std::span<const uint8_t> payload) {
    auto record = std::make_unique<PreparedEnhancements::Impl>();
    auto& s = *record;
    Reader r(payload);
    const uint32_t schema = r.u32();
    if (schema < 1 || schema > enhancement_state_schema) fail("Unsupported enhancement state schema");
    transfer_enhancement_state(r, s);
    if (schema >= 2) read_camera_block(r, s);
    if (schema >= 3) read_generation_block(r, s, schema >= 4);
    if (r.remaining() != 0) fail("Trailing save-state section data");
    validate_enhancement_state(s);
    validate_camera_state(s);
    return record;
}

} // namespace dwg::state
