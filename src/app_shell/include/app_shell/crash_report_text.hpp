#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The text of a crash report, built inside a signal handler: a fixed buffer, no allocation, only
// async-signal-safe work.
namespace dwg::crash_reporter {

inline constexpr std::size_t report_text_capacity = 2048;

// Appends only what fits: a report that runs long is cut at the capacity, never overrun.
class ReportText {
public:
    void append(std::string_view text) noexcept;
    std::string_view view() const noexcept { return {data_, size_}; }

private:
    char data_[report_text_capacity];
    std::size_t size_ = 0;
};

enum class NumberBase : unsigned { decimal = 10, hexadecimal = 16 };

// The digits of `value`, most significant first, upper-case hexadecimal, no leading zeros.
void append_unsigned(ReportText& text, std::uint64_t value, NumberBase base) noexcept;

// The report's lines up to and including "backtrace:", from the build identity and the fields as
// they stand now. `address` is the faulting address (0 without signal information).
void append_report_header(ReportText& text, int signal, std::uintptr_t address) noexcept;

} // namespace dwg::crash_reporter
