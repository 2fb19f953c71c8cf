#include "re64/host/texture_scroll_rules.hpp"

#include <cstdint>

namespace RE64 {

namespace {

constexpr uint32_t guest_memory_end = 0x800000;
constexpr uint32_t longest_wrap_period = 65536;

bool is_wrap_period(uint32_t period) {
    return period >= 1 && period <= longest_wrap_period && (period & (period - 1)) == 0;
}

} // namespace

bool texture_scroll_ranges_valid(std::span<const TextureScrollRange> ranges) {
    uint32_t previous_end = 0;
    for (const TextureScrollRange& range : ranges) {
        if (range.begin < previous_end) {
            return false;
        }
        previous_end = range.end;
        if (range.end > guest_memory_end || range.begin >= range.end) {
            return false;
        }
        if ((range.end - range.begin) % 16 != 0 || range.begin % 4 != 0) {
            return false;
        }
        if (range.serial == 0) {
            return false;
        }
        if (!is_wrap_period(range.wrap_s) || !is_wrap_period(range.wrap_t)) {
            return false;
        }
    }
    return true;
}

} // namespace RE64
