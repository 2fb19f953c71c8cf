#include "modernization/corpse_tables.hpp"

#include <algorithm>
#include <array>

namespace dwg::modernization {

namespace {

// Game thread only.
std::array<uint32_t, corpse_table_words> completed_table{};
std::array<uint32_t, corpse_table_words> retired_table{};

// The bit of an object's physical address; only the low 23 bits index the tables.
struct Bit {
    uint32_t word;
    uint32_t mask;
};
Bit bit_of(uint32_t object) {
    const uint32_t index = (object & 0x7FFFFFu) / 4;
    return {index / 32, 1u << (index % 32)};
}

} // namespace

bool corpse_completed(uint32_t object) {
    const Bit bit = bit_of(object);
    return (completed_table[bit.word] & bit.mask) != 0;
}

bool corpse_retired(uint32_t object) {
    const Bit bit = bit_of(object);
    return (retired_table[bit.word] & bit.mask) != 0;
}

void mark_corpse_retained(uint32_t object) {
    const Bit bit = bit_of(object);
    completed_table[bit.word] |= bit.mask;
    retired_table[bit.word] |= bit.mask;
}

void forget_corpse(uint32_t object) {
    const Bit bit = bit_of(object);
    completed_table[bit.word] &= ~bit.mask;
    retired_table[bit.word] &= ~bit.mask;
}

std::span<const uint32_t, corpse_table_words> completed_corpse_words() { return completed_table; }

void restore_completed_corpses(std::span<const uint32_t, corpse_table_words> words) {
    std::copy(words.begin(), words.end(), completed_table.begin());
    retired_table.fill(0);
}

void clear_corpse_tables() {
    completed_table.fill(0);
    retired_table.fill(0);
}

} // namespace dwg::modernization
