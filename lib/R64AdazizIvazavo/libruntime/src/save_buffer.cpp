// The save buffer: sizes by save type and the accesses of the media entry points.
#include "guest_copy.hpp"
#include "dazaredovir/error_handling.hpp"
#include "save_context.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace recomp {

namespace save_detail {

SaveContext& save_context() {
    static SaveContext context;
    return context;
}

} // namespace save_detail

namespace {

using save_detail::save_context;

// Out-of-range accesses would touch memory outside the buffer or outside guest memory; a game that
// asks for one is broken, so the process ends with the reason rather than corrupting anything.
[[noreturn]] void fatal(const char* function, const char* text) {
    dazaredovir::error_handling::message_box(text);
    dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/libruntime/src/" __FILE_NAME__, __LINE__, function, 1);
}

void check_buffer_range(const char* function, uint32_t offset, uint32_t count) {
    size_t size = save_context().save_buffer.size();
    if (offset > size || count > size - offset) {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Save memory access outside the save buffer: offset 0x%" PRIX32 ", size 0x%" PRIX32
                      ", save buffer size 0x%zX",
                      offset, count, size);
        fatal(function, text);
    }
}

void check_guest_range(const char* function, int32_t guest_address, uint32_t count) {
    if (!guest_range_fits(static_cast<uint32_t>(guest_address), count)) {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Save memory access outside guest memory: RAM address 0x%08" PRIX32 ", size 0x%" PRIX32,
                      static_cast<uint32_t>(guest_address), count);
        fatal(function, text);
    }
}

} // namespace

uint32_t get_save_size(SaveType type) {
    switch (type) {
    case SaveType::None:
        return 0;
    case SaveType::Eep4k:
        return 0x200;
    case SaveType::Eep16k:
        return 0x800;
    case SaveType::Sram:
        return 0x8000;
    case SaveType::Flashram:
    case SaveType::AllowAll:
        return 0x20000;
    }
    return 0;
}

void save_write(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count) {
    check_buffer_range(__func__, offset, count);
    check_guest_range(__func__, guest_address, count);
    auto& context = save_context();
    {
        std::lock_guard lock{context.save_buffer_mutex};
        copy_from_guest(rdram, static_cast<uint32_t>(guest_address), context.save_buffer.data() + offset, count);
    }
    // Raised after the lock is released, so the writer never waits on the copy that woke it.
    context.write_signal.signal();
}

void save_write_ptr(const void* source, uint32_t offset, uint32_t count) {
    check_buffer_range(__func__, offset, count);
    auto& context = save_context();
    {
        std::lock_guard lock{context.save_buffer_mutex};
        if (count != 0) {
            std::memcpy(context.save_buffer.data() + offset, source, count);
        }
    }
    context.write_signal.signal();
}

void save_read(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count) {
    check_buffer_range(__func__, offset, count);
    check_guest_range(__func__, guest_address, count);
    auto& context = save_context();
    std::lock_guard lock{context.save_buffer_mutex};
    copy_to_guest(rdram, static_cast<uint32_t>(guest_address), context.save_buffer.data() + offset, count);
}

void save_clear(uint32_t offset, uint32_t count, uint8_t fill) {
    check_buffer_range(__func__, offset, count);
    auto& context = save_context();
    {
        std::lock_guard lock{context.save_buffer_mutex};
        if (count != 0) {
            std::memset(context.save_buffer.data() + offset, fill, count);
        }
    }
    context.write_signal.signal();
}

} // namespace recomp
