#include "uikit/system_interface.hpp"

#include <cstdio>

namespace uikit {

SystemInterface::SystemInterface() : start_(std::chrono::steady_clock::now()) {}

double SystemInterface::elapsed_time() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void SystemInterface::log(const Diagnostic& diagnostic) {
    const std::string line = format_diagnostic(diagnostic);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SystemInterface::set_mouse_cursor(std::string_view) {}

void SystemInterface::set_clipboard_text(std::string_view text) {
    clipboard_.assign(text);
}

std::string SystemInterface::clipboard_text() {
    return clipboard_;
}

std::string format_diagnostic(const Diagnostic& d) {
    static constexpr const char* levels[] = {"error", "warning", "info", "debug"};
    std::string out = "UIKIT level=";
    out += levels[static_cast<int>(d.level) & 3];
    out += " source=";
    out += d.source.empty() ? "-" : d.source;
    out += " line=" + std::to_string(d.line) + " column=" + std::to_string(d.column) + " message=";
    // One line whatever the message holds.
    for (char c : d.message) {
        out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return out;
}

} // namespace uikit
