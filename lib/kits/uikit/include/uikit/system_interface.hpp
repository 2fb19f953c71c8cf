#pragma once

// What the engine needs from the system around it: a log for every diagnostic, a clock, the mouse
// cursor and the clipboard. Set on the engine before it is initialised; the default writes
// diagnostics to standard error and keeps the clipboard in memory.

#include "uikit/types.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace uikit {

class SystemInterface {
public:
    SystemInterface();
    virtual ~SystemInterface() = default;

    // Seconds since the interface was made; never goes back.
    virtual double elapsed_time();
    // Every diagnostic of the engine passes here. The default prints one line on standard error:
    // "UIKIT level=<level> source=<source> line=<l> column=<c> message=<text>".
    virtual void log(const Diagnostic& diagnostic);
    // The cursor shown over the hovered element, by its style name ("" for the default one).
    virtual void set_mouse_cursor(std::string_view name);
    virtual void set_clipboard_text(std::string_view text);
    virtual std::string clipboard_text();

private:
    std::chrono::steady_clock::time_point start_;
    std::string clipboard_;
};

// The one-line text form of a diagnostic, as the default log prints it.
std::string format_diagnostic(const Diagnostic& diagnostic);

} // namespace uikit
