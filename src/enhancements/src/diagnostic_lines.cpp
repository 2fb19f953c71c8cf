// What every diagnostic line shares: guest labels, elapsed times, the single write, the capture.

#include "enhancements/diagnostics.hpp"
#include "enhancements/options.hpp"
#include "guest_memory/guest_memory.hpp"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace dwg::enhancements::diagnostic_lines {

constexpr uint32_t guest_memory_bytes = 0x800000u;
constexpr size_t label_bytes = 48;

// Taken when the program starts.
const std::chrono::steady_clock::time_point pickup_trace_process_start = std::chrono::steady_clock::now();

} // namespace dwg::enhancements::diagnostic_lines

namespace dwg::enhancements {

std::string diagnostic_label(const uint8_t* rdram, uint32_t address) {
    using namespace diagnostic_lines;
    std::string label;
    if (rdram == nullptr || !guest::direct_mapped(address)) return label;
    const uint32_t offset = guest::offset_of(address);
    for (uint32_t i = 0; i < label_bytes && offset + i < guest_memory_bytes; ++i) {
        const uint8_t byte = guest::read_u8(rdram, offset + i);
        if (byte == 0) break;
        label.push_back(byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?');
    }
    return label;
}

long long diagnostic_elapsed_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 diagnostic_lines::pickup_trace_process_start)
        .count();
}

long long diagnostic_elapsed_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 diagnostic_lines::pickup_trace_process_start)
        .count();
}

void write_diagnostic_line(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length <= 0) return;
    const size_t bytes = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    // One write, so lines from several threads never interleave inside a line.
    std::fwrite(line, 1, bytes, stderr);
    std::fflush(stderr);
}

bool request_diagnostic_capture_if_installed() {
    const CaptureRequest request = diagnostic_capture_request.load();
    if (request == nullptr) return false;
    request();
    return true;
}

} // namespace dwg::enhancements
