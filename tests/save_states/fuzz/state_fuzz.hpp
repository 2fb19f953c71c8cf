#pragma once

// One fuzz input through the state file reader and every section decoder: each either refuses it
// with a std::runtime_error or accepts it, and what a codec accepts encodes back to exactly the
// bytes it read. A broken round trip aborts.

#include <cstddef>
#include <cstdint>

#include "save_states/state_file.hpp"

namespace save_states_fuzz {

// The game the fuzz files belong to.
const dwg::state::GameIdentity& fuzz_game();

// Returns how many of the reader and the decoders accepted the input.
int run_state_input(const uint8_t* data, size_t size);

} // namespace save_states_fuzz
