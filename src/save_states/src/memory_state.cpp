#include "save_states/memory_state.hpp"

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "section_framing.hpp"

namespace dwg::state {

namespace {

using dazaredovir::OSThread;
using dazaredovir::state::ThreadBinding;

constexpr size_t context_offset = offsetof(OSThread, context);
constexpr size_t context_size = sizeof(OSThread::context);

// Where a thread record's context field lies in an 8 MiB image.
size_t context_position(uint32_t thread) {
    const uint32_t offset = thread - 0x80000000u;
    if (thread < 0x80000000u || offset > guest_memory_size - sizeof(OSThread)) {
        throw std::runtime_error("Guest thread record lies outside guest memory");
    }
    return offset + context_offset;
}

void check_roots(std::span<const RootState> roots) {
    if (roots.size() != root_count) {
        throw std::invalid_argument("Guest memory states need the three root records");
    }
}

SavedThread saved(const ThreadBinding& binding) {
    return {binding.thread, binding.entry, binding.arg, binding.sp, binding.id};
}

} // namespace

std::vector<uint8_t> capture_memory(const uint8_t* rdram, std::span<const RootState> roots,
                                    std::span<const ThreadBinding> bindings) {
    check_roots(roots);
    for (uint32_t i = 0; i < root_count; ++i) {
        if (roots[i].root != i) {
            throw std::invalid_argument("Root records must be given in root order");
        }
        try {
            validate_root(roots[i], roots[i]);
        } catch (const std::runtime_error& error) {
            throw std::invalid_argument(error.what());
        }
    }

    Writer writer = begin_section(4 + 20 * bindings.size() + 4 + root_record_size * root_count + 4 + guest_memory_size);
    writer.u32(static_cast<uint32_t>(bindings.size()));
    for (const ThreadBinding& binding : bindings) {
        context_position(binding.thread); // refuses a record outside memory before anything is copied
        writer.u32(binding.thread);
        writer.u32(binding.entry);
        writer.u32(binding.arg);
        writer.u32(binding.sp);
        writer.u32(static_cast<uint32_t>(binding.id));
    }
    writer.u32(root_count);
    for (const RootState& root : roots) {
        write_root(writer, root);
    }
    writer.u32(guest_memory_size);
    writer.bytes({rdram, guest_memory_size});
    std::vector<uint8_t> section = writer.take();

    // The host's context pointers mean nothing to a later process, or after the threads changed.
    uint8_t* image = section.data() + section.size() - guest_memory_size;
    for (const ThreadBinding& binding : bindings) {
        std::memset(image + context_position(binding.thread), 0, context_size);
    }
    return section;
}

std::vector<uint8_t> capture_memory(const uint8_t* rdram, std::span<const RootState> roots) {
    return capture_memory(rdram, roots, dazaredovir::state::thread_bindings());
}

std::vector<uint8_t> prepare_memory(std::span<const uint8_t> payload, std::span<const RootState> live_roots,
                                    std::span<const ThreadBinding> bindings) {
    check_roots(live_roots);
    const MemorySection section = decode_memory_section(payload);
    bool same_threads = section.threads.size() == bindings.size();
    for (size_t i = 0; same_threads && i < bindings.size(); ++i) {
        same_threads = section.threads[i] == saved(bindings[i]);
    }
    if (!same_threads) {
        throw std::runtime_error("Save state threads do not match the running game's threads");
    }
    for (uint32_t i = 0; i < root_count; ++i) {
        validate_root(section.roots[i], live_roots[i]);
    }

    std::vector<uint8_t> image(section.memory.begin(), section.memory.end());
    for (const ThreadBinding& binding : bindings) {
        std::memcpy(image.data() + context_position(binding.thread), &binding.context, context_size);
    }
    return image;
}

std::vector<uint8_t> prepare_memory(std::span<const uint8_t> payload, std::span<const RootState> live_roots) {
    return prepare_memory(payload, live_roots, dazaredovir::state::thread_bindings());
}

} // namespace dwg::state
