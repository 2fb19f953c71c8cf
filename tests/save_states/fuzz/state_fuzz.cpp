#include "fuzz/state_fuzz.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "save_states/memory_state.hpp"
#include "save_states/section_codecs.hpp"

namespace save_states_fuzz {

namespace {

using Bytes = std::span<const uint8_t>;

// Decodes and, when accepted, encodes again; the bytes must come back unchanged.
template <typename Decode, typename Encode>
int round_trip(Bytes payload, Decode decode, Encode encode) {
    try {
        auto decoded = decode(payload);
        const std::vector<uint8_t> again = encode(decoded);
        if (!std::equal(again.begin(), again.end(), payload.begin(), payload.end())) {
            std::abort();
        }
        return 1;
    } catch (const std::runtime_error&) {
        return 0;
    }
}

// Every section decoder over one payload.
int run_decoders(Bytes payload) {
    using namespace dwg::state;
    int accepted = round_trip(payload, decode_overlays, encode_overlays) +
                   round_trip(payload, decode_timers, encode_timers) +
                   round_trip(payload, decode_external_messages, encode_external_messages) +
                   round_trip(payload, decode_video, encode_video) +
                   round_trip(payload, decode_save_media, encode_save_media);
    try {
        decode_memory_section(payload);
        ++accepted;
    } catch (const std::runtime_error&) {
    }
    return accepted;
}

} // namespace

const dwg::state::GameIdentity& fuzz_game() {
    static const dwg::state::GameIdentity game{0x0123456789ABCDEFull, u8"fuzz.game"};
    return game;
}

int run_state_input(const uint8_t* data, size_t size) {
    const Bytes input(data, size);
    // The decoders see the raw input too, so they are reached without a valid file around it.
    int accepted = run_decoders(input);
    try {
        const dwg::state::Sections sections = dwg::state::decode_state_file(input, fuzz_game());
        ++accepted;
        const std::vector<uint8_t> again = dwg::state::encode_state_file(fuzz_game(), sections);
        if (dwg::state::decode_state_file(again, fuzz_game()).payloads != sections.payloads) {
            std::abort();
        }
        for (const std::vector<uint8_t>& payload : sections.payloads) {
            accepted += run_decoders(payload);
        }
    } catch (const std::runtime_error&) {
    }
    return accepted;
}

} // namespace save_states_fuzz
