#pragma once

// What every runtime section shares: the schema word first, counts that must fit the bytes left,
// nothing after the last field.

#include <cstddef>
#include <cstdint>
#include <span>

#include "state_sections/section_io.hpp"

namespace dwg::state {

// A writer holding the schema word, with room for `body` more bytes.
Writer begin_section(size_t body);
// A reader past the schema word; throws std::runtime_error "Unsupported save-state section schema".
Reader open_section(std::span<const uint8_t> payload);
// A count word whose items of `item_size` bytes each must fit in what is left; throws
// std::runtime_error "Truncated save-state section" otherwise, before the caller allocates.
size_t read_count(Reader& reader, size_t item_size);
// Throws std::runtime_error "Trailing save-state section data" when bytes are left.
void end_section(const Reader& reader);

} // namespace dwg::state
