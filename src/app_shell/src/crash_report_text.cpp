#include "app_shell/crash_report_text.hpp"

#include <algorithm>
#include <cstring>

namespace dwg::crash_reporter {

void ReportText::append(std::string_view text) noexcept {
    const std::size_t count = std::min(text.size(), report_text_capacity - size_);
    std::memcpy(data_ + size_, text.data(), count);
    size_ += count;
}

void append_unsigned(ReportText& text, std::uint64_t value, NumberBase base) noexcept {
    // A 64-bit value has at most 20 decimal digits; the room is generous.
    constexpr std::size_t max_digits = 32;
    const auto radix = static_cast<unsigned>(base);
    char digits[max_digits];
    std::size_t first = max_digits;
    do {
        digits[--first] = "0123456789ABCDEF"[value % radix];
        value /= radix;
    } while (value != 0 && first > 0);
    text.append({digits + first, max_digits - first});
}

} // namespace dwg::crash_reporter
