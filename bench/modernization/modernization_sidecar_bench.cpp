// Prints the median times of capturing the modernization save-state payload, of preparing a handle
// from it and of preparing and committing one, with every table full (all rescue words and sequence
// keys of the six slots and eight bindings, the completed-corpse and weapon-contact tables), next
// to three copies of the same 655,836 bytes (what the save path does with the payload at least:
// capture, section and file), and their ratios.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_support/median.hpp"
#include "modernization/modernization_sidecar.hpp"
#include "modernization/modernization_state.hpp"

namespace {

namespace mod = dwg::modernization;

// A state every rule accepts, with a non-zero value in every table entry.
std::unique_ptr<dwg::state::ModernizationState> full_state() {
    auto s = std::make_unique<dwg::state::ModernizationState>();
    uint32_t n = 1;
    auto fill = [&](mod::SlotMetadata& m) {
        for (auto& w : m.rescue_words) w = static_cast<uint16_t>(n++ | 1);
        for (auto& k : m.landing_keys) k = n++;
        for (auto& k : m.travel_keys) k = mod::legacy_sequence_key_bit | ((n++ & 0xFFFF) | 1);
        for (auto& c : m.weapon_shortcuts)
            for (auto& e : c) e = static_cast<uint8_t>(1 + n++ % 16);
        m.quick_throwables = {9, 10, 14};
    };
    for (auto& slot : s->slots) fill(slot);
    for (int b = 0; b < mod::game_binding_count; ++b) {
        s->bindings[b].owner = 0x80100000u + 0x538u * static_cast<uint32_t>(b);
        s->bindings[b].slot = b % mod::save_slot_count;
        fill(s->bindings[b].metadata);
    }
    s->sprint.multiplier = 1.0f;
    s->scanner.frame = 1;
    for (auto& w : s->completed_corpses) w = n++ * 2654435761u;
    for (auto& w : s->weapons.contact_bits) w = n++ * 40503u;
    return s;
}

} // namespace

int main() {
    const auto state = full_state();
    std::vector<uint8_t> payload = dwg::state::write_modernization_payload(*state);
    dwg::state::PreparedModernization(payload).commit();

    size_t sink = 0;
    const double capture_ms = dwg::bench::median_ms(9, [&] {
        payload = dwg::state::capture_modernization();
        return payload.size() == 655'836;
    });
    const double prepare_ms = dwg::bench::median_ms(9, [&] {
        dwg::state::PreparedModernization prepared(payload);
        return true;
    });
    const double commit_ms = dwg::bench::median_ms(9, [&] {
        dwg::state::PreparedModernization prepared(payload);
        prepared.commit();
        return true;
    });
    std::vector<uint8_t> copies[3];
    const double copy_ms = dwg::bench::median_ms(9, [&] {
        for (auto& copy : copies) {
            copy.assign(payload.begin(), payload.end());
            sink += copy[copy.size() / 2];
        }
        return true;
    });
    std::printf("%zu-byte payload, every table full: capture %.3f ms, prepare %.3f ms, prepare and commit %.3f ms, "
                "three copies %.3f ms; ratios %.1f, %.1f and %.1f (checksum %zu)\n",
                payload.size(), capture_ms, prepare_ms, commit_ms, copy_ms, capture_ms / copy_ms, prepare_ms / copy_ms,
                commit_ms / copy_ms, sink);
    return 0;
}
