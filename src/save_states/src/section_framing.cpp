#include "section_framing.hpp"

#include <stdexcept>

#include "save_states/section_codecs.hpp"

namespace dwg::state {

Writer begin_section(size_t body) {
    Writer writer;
    writer.reserve(4 + body);
    writer.u32(section_schema);
    return writer;
}

Reader open_section(std::span<const uint8_t> payload) {
    Reader reader(payload);
    if (reader.u32() != section_schema) {
        throw std::runtime_error("Unsupported save-state section schema");
    }
    return reader;
}

size_t read_count(Reader& reader, size_t item_size) {
    const uint32_t count = reader.u32();
    if (uint64_t{count} * item_size > reader.remaining()) {
        throw std::runtime_error("Truncated save-state section");
    }
    return count;
}

void end_section(const Reader& reader) {
    if (reader.remaining() != 0) {
        throw std::runtime_error("Trailing save-state section data");
    }
}

} // namespace dwg::state
