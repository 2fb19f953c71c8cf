#include "modernization/sequence_keys.hpp"

#include <algorithm>
#include <cstdio>

namespace dwg::modernization {

uint64_t sequence_identity_key(const SequenceRoute& r) {
    const bool in_range = r.current_level <= 511 && r.current_character <= 3 && r.current_region <= 31 &&
                          r.current_group <= 255 && r.transition_mode <= 127 && r.next_level <= 511 &&
                          r.next_character <= 3 && r.next_region <= 31 && r.next_group <= 255 &&
                          r.next_mode <= 127 && r.sequence_group <= 255;
    if (!in_range) {
        return 0;
    }
    const uint64_t packed = uint64_t{r.current_level} | uint64_t{r.next_level} << 9 |
                            uint64_t{r.sequence_group} << 18 | uint64_t{r.current_region} << 26 |
                            uint64_t{r.next_region} << 31 | uint64_t{r.current_character} << 36 |
                            uint64_t{r.next_character} << 38 | uint64_t{r.transition_mode} << 40 |
                            uint64_t{r.next_mode} << 47 | uint64_t{r.next_group} << 54;
    return packed + 1;
}

bool insert_key(SequenceKeys& keys, uint64_t key) {
    if (key == 0 || std::find(keys.begin(), keys.end(), key) != keys.end()) {
        return false;
    }
    const auto empty = std::find(keys.begin(), keys.end(), uint64_t{0});
    if (empty == keys.end()) {
        std::fputs("QoL scene history is full; scene was not recorded\n", stderr);
        return false;
    }
    *empty = key;
    return true;
}

} // namespace dwg::modernization
