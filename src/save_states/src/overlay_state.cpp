#include "save_states/overlay_state.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "save_states/memory_state.hpp"
#include "save_states/section_codecs.hpp"

namespace dwg::state {

namespace {

using overlay_runtime::OverlayLocation;

constexpr uint32_t highest_module = overlay_runtime::max_runlink_modules - 1;

void check_locations(std::vector<OverlayLocation> locations) {
    for (const OverlayLocation& l : locations) {
        if (l.module == 0 || l.module > highest_module) {
            throw std::runtime_error("Save-state overlay location names an invalid module");
        }
        if (!overlay_runtime::metadata_valid_for_mapping(l.rom, l.text, l.data, l.base) || l.size != l.text + l.data) {
            throw std::runtime_error("Save-state overlay location is invalid");
        }
    }
    std::sort(locations.begin(), locations.end(),
              [](const OverlayLocation& a, const OverlayLocation& b) { return a.module < b.module; });
    if (std::adjacent_find(locations.begin(), locations.end(), [](const OverlayLocation& a, const OverlayLocation& b) {
            return a.module == b.module;
        }) != locations.end()) {
        throw std::runtime_error("Save-state overlay locations map a module twice");
    }
    std::sort(locations.begin(), locations.end(),
              [](const OverlayLocation& a, const OverlayLocation& b) { return a.base < b.base; });
    // Valid locations lie inside guest memory, so their ends do not wrap.
    if (std::adjacent_find(locations.begin(), locations.end(), [](const OverlayLocation& a, const OverlayLocation& b) {
            return b.base < a.base + a.size;
        }) != locations.end()) {
        throw std::runtime_error("Save-state overlay locations overlap");
    }
}

} // namespace

std::vector<uint8_t> capture_overlays() {
    OverlaySection section;
    section.bindings = recomp::overlays::capture_state(guest_memory_size);
    section.locations.reserve(overlay_runtime::loaded_overlays.size());
    for (const auto& [base, location] : overlay_runtime::loaded_overlays) {
        section.locations.push_back(location);
    }
    std::sort(section.locations.begin(), section.locations.end(),
              [](const OverlayLocation& a, const OverlayLocation& b) { return a.base < b.base; });
    check_locations(section.locations);
    return encode_overlays(section);
}

PreparedOverlays::PreparedOverlays(std::span<const uint8_t> payload) {
    const OverlaySection section = decode_overlays(payload);
    runtime_ = recomp::overlays::prepare_state(section.bindings, guest_memory_size);
    check_locations(section.locations);
    for (const OverlayLocation& location : section.locations) {
        locations_.emplace(location.base, location);
    }
    ready_ = true;
}

PreparedOverlays::PreparedOverlays(PreparedOverlays&& other) noexcept
    : runtime_(std::move(other.runtime_)), locations_(std::move(other.locations_)),
      ready_(std::exchange(other.ready_, false)) {}

PreparedOverlays& PreparedOverlays::operator=(PreparedOverlays&& other) noexcept {
    runtime_ = std::move(other.runtime_);
    locations_ = std::move(other.locations_);
    ready_ = std::exchange(other.ready_, false);
    return *this;
}

void PreparedOverlays::commit() {
    if (!ready_) {
        throw std::logic_error("Overlay state is not prepared or already committed");
    }
    ready_ = false;
    runtime_.commit();
    overlay_runtime::loaded_overlays = std::move(locations_);
}

} // namespace dwg::state
