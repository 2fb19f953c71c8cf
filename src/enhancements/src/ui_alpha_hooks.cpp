#include "enhancements/ui_alpha_hooks.hpp"

#include <stdexcept>

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "guest_memory/guest_memory.hpp"

namespace {

using namespace dwg::enhancements;
namespace guest = dwg::guest;

constexpr uint32_t block_bytes = 24;

[[noreturn]] void bad_cursor_address() { throw std::runtime_error("Invalid native UI display-list cursor address"); }

void write_scope(uint8_t* rdram, uint32_t cursor_pointer, uint32_t enter) {
    const uint32_t cursor = guest::read_u32(rdram, cursor_pointer);
    if (enter > 1 || cursor % 8 != 0 || !block_fits(rdram, cursor, block_bytes)) {
        throw std::runtime_error("Invalid native UI display-list cursor or scope");
    }
    write_block_at(rdram, cursor_pointer, ui_alpha_scope_block(enter == 1));
}

} // namespace

extern "C" void dwg_ui_alpha_scope(uint8_t* rdram, uint32_t enter) {
    if (rdram == nullptr) {
        bad_cursor_address();
    }
    write_scope(rdram, display_list_cursor_word, enter);
}

extern "C" void dwg_ui_alpha_scope_at(uint8_t* rdram, uint32_t cursor_pointer, uint32_t enter) {
    if (rdram == nullptr || cursor_pointer % 4 != 0 || !usable_address(cursor_pointer, 4)) {
        bad_cursor_address();
    }
    write_scope(rdram, cursor_pointer, enter);
}
