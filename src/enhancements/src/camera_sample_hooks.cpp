#include "enhancements/camera_sample_hooks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

namespace {

thread_local PendingCameraPass pending_pass;

constexpr uint32_t last_command = 0x7FFFF8u;
constexpr uint32_t last_matrix = 0x7FFFC0u;
// w1's low bits: the matrix offset is a multiple of 8, and 001 marks the camera.
constexpr uint32_t matrix_offset_bits = 0xFFFFF8u;
constexpr uint32_t camera_mark = 1u;
constexpr uint32_t matrix_load_opcode = 0x01u;
// A matrix load with any of these bits set is not a camera load.
constexpr uint32_t non_camera_load_bits = 0xCF0000u;

float read_float(const uint8_t* rdram, uint32_t address) {
    return std::bit_cast<float>(guest::read_u32(rdram, address));
}

bool read_finite_matrix(const uint8_t* rdram, uint32_t address, float (&matrix)[16]) {
    bool finite = true;
    for (uint32_t i = 0; i < 16; ++i) {
        matrix[i] = read_float(rdram, address + 4 * i);
        finite = finite && std::isfinite(matrix[i]);
    }
    return finite;
}

void check_command_address(uint32_t command) {
    if (!guest::direct_mapped(command) || guest::offset_of(command) > last_command) {
        throw std::runtime_error("Invalid native camera command address");
    }
}

uint32_t current_bank(const uint8_t* rdram) { return guest::read_u32(rdram, arena_bank_word); }

} // namespace

PendingCameraPass& pending_camera_pass() { return pending_pass; }

} // namespace dwg::enhancements

using namespace dwg::enhancements;
namespace guest = dwg::guest;

extern "C" void dwg_begin_camera_pass(uint32_t producer) {
    if (producer < 0x80000000u || producer > 0x8FFFFFFFu || producer % 4 != 0) {
        throw std::runtime_error("Invalid native camera producer site");
    }
    pending_pass.producer = producer;
}

extern "C" void dwg_capture_camera_sample(uint8_t* rdram, uint32_t role) {
    const uint32_t producer = pending_pass.producer;
    const uint32_t viewport = guest::read_u32(rdram, camera_words::viewport);
    if (producer == 0 || viewport > 3 || role > 1) {
        throw std::runtime_error("Missing native camera producer ownership");
    }
    pending_pass.producer = 0; // one pass, one capture

    const float lens = read_float(rdram, camera_words::billboard_lens);
    if (!std::isfinite(lens) || lens < 0.0f) { // -0.0 is not below 0
        throw std::runtime_error("Invalid native billboard lens coefficient");
    }
    CameraSample sample{};
    const uint32_t view = role == 0 ? camera_words::projection_view : camera_words::perspective_view;
    const bool finite_view = read_finite_matrix(rdram, view, sample.view);
    if (!read_finite_matrix(rdram, camera_words::projection, sample.projection) || !finite_view) {
        throw std::runtime_error("Non-finite native camera sample");
    }
    sample.camera_id = (producer & 0x1FFFFFFCu) + viewport + 1;
    sample.billboard_lens = lens;

    std::lock_guard lock(camera_samples_mutex);
    sample.generation = camera_generation;
    pending_pass.sample = sample;
}

extern "C" void dwg_tag_camera_matrix(uint8_t* rdram, uint32_t command) {
    check_command_address(command);
    dwg_copy_camera_sample(rdram, guest::read_u32(rdram, command + 4) & matrix_offset_bits);
    dwg_tag_saved_camera_matrix(rdram, command);
}

extern "C" void dwg_copy_camera_sample(uint8_t* rdram, uint32_t destination) {
    const uint32_t bank = current_bank(rdram);
    if (bank >= display_list_bank_count || destination % 8 != 0 || guest::offset_of(destination) > last_matrix) {
        throw std::runtime_error("Invalid native camera matrix copy");
    }
    CameraSample filed = pending_pass.sample;
    filed.matrix_address = guest::offset_of(destination);

    std::lock_guard lock(camera_samples_mutex);
    if (filed.camera_id == 0 || filed.generation != camera_generation) {
        throw std::runtime_error("Camera matrix copy has no current float producer");
    }
    std::vector<CameraSample>& samples = camera_samples[bank];
    const auto at = std::lower_bound(samples.begin(), samples.end(), filed.matrix_address,
                                     [](const CameraSample& s, uint32_t address) { return s.matrix_address < address; });
    if (at != samples.end() && at->matrix_address == filed.matrix_address) {
        *at = filed;
    } else {
        samples.insert(at, filed);
    }
}

extern "C" void dwg_tag_saved_camera_matrix(uint8_t* rdram, uint32_t command) {
    check_command_address(command);
    const uint32_t w0 = guest::read_u32(rdram, command);
    const uint32_t w1 = guest::read_u32(rdram, command + 4);
    const uint32_t bank = current_bank(rdram);
    if ((w0 >> 24) != matrix_load_opcode || (w0 & non_camera_load_bits) != 0 || bank >= display_list_bank_count) {
        throw std::runtime_error("Invalid native camera restore command");
    }
    const uint32_t matrix = w1 & matrix_offset_bits;

    std::lock_guard lock(camera_samples_mutex);
    const std::vector<CameraSample>& samples = camera_samples[bank];
    const auto at = std::lower_bound(samples.begin(), samples.end(), matrix,
                                     [](const CameraSample& s, uint32_t address) { return s.matrix_address < address; });
    if (at == samples.end() || at->matrix_address != matrix) {
        throw std::runtime_error("Camera restore has no saved matrix owner");
    }
    guest::write_u32(rdram, command + 4, (w1 & ~7u) | camera_mark);
}

extern "C" void dwg_camera_lifecycle_changed() {
    std::lock_guard lock(camera_samples_mutex);
    if (camera_generation == UINT64_MAX) {
        throw std::overflow_error("Camera lifecycle exhausted");
    }
    ++camera_generation;
}
