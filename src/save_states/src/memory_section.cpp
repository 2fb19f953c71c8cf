#include "save_states/memory_state.hpp"

#include <stdexcept>

#include "section_framing.hpp"

namespace dwg::state {

namespace {

constexpr size_t thread_words = 5;

} // namespace

MemorySection decode_memory_section(std::span<const uint8_t> payload) {
    Reader reader = open_section(payload);
    MemorySection section;
    section.threads.resize(read_count(reader, thread_words * 4));
    for (SavedThread& thread : section.threads) {
        thread.thread = reader.u32();
        thread.entry = reader.u32();
        thread.arg = reader.u32();
        thread.sp = reader.u32();
        thread.id = static_cast<int32_t>(reader.u32());
    }
    if (reader.u32() != root_count) {
        throw std::runtime_error("Save state does not hold three root threads");
    }
    section.roots.reserve(root_count);
    for (uint32_t i = 0; i < root_count; ++i) {
        section.roots.push_back(read_root(reader));
    }
    if (reader.u32() != guest_memory_size) {
        throw std::runtime_error("Save-state guest memory size does not match");
    }
    section.memory = reader.bytes(guest_memory_size);
    end_section(reader);
    return section;
}

} // namespace dwg::state
