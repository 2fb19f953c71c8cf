// The state file reader and the section decoders under libFuzzer (see state_fuzz.hpp).

#include "fuzz/state_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    save_states_fuzz::run_state_input(data, size);
    return 0;
}
