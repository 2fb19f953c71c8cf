#pragma once

namespace dazaredovir::error_handling {

struct callbacks_t {
    // A blocking dialog showing the text; may be null.
    void (*message_box)(const char* text);
};

void set_callbacks(const callbacks_t& callbacks);
// Prints the text to stderr, then shows it through the message_box slot when one is set.
void message_box(const char* text);
// Prints where and why the process ends, then ends it without running static destructors.
[[noreturn]] void quick_exit(const char* file, int line, const char* function, int status = 1);

} // namespace dazaredovir::error_handling

