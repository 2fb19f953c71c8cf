#pragma once

// The overlays section: which compiled code sections are loaded where (the runtime core's
// bindings) and which runlink modules the game has mapped (dwg::overlay_runtime::loaded_overlays).
// Read and replaced only while every guest thread is parked.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "local_aot/overlay_runtime.hpp"
#include "recomp/overlays.hpp"

namespace dwg::state {

// The section. The runtime core's refusals pass through ("Save-state overlay inventory does not
// represent live dispatch (dynamic code or stale mapping)" when mod code or stale entries are
// live); a mapped module that breaks the rules below is refused as in PreparedOverlays.
std::vector<uint8_t> capture_overlays();

// A checked replacement of both tables. Every mapped module must name a module index 1..157,
// cover exactly its code and data and be valid for mapping at its base; no module may be mapped
// twice and no two mapped ranges may overlap. Nothing live changes before commit.
class PreparedOverlays {
public:
    // Throws std::runtime_error: the section's own defects, the runtime core's refusals of the
    // bindings, or the first broken rule above.
    explicit PreparedOverlays(std::span<const uint8_t> payload);
    // The moved-from handle is empty.
    PreparedOverlays(PreparedOverlays&& other) noexcept;
    PreparedOverlays& operator=(PreparedOverlays&& other) noexcept;

    // Installs both tables. Cannot fail; std::logic_error when called twice or on a moved-from handle.
    void commit();

private:
    recomp::overlays::PreparedState runtime_;
    std::unordered_map<uint32_t, overlay_runtime::OverlayLocation> locations_;
    bool ready_ = false;
};

} // namespace dwg::state
