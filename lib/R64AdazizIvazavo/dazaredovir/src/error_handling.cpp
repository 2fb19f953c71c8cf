#include "dazaredovir/error_handling.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace dazaredovir::error_handling {

namespace {
std::mutex callbacks_mutex; // guards installed
callbacks_t installed{};
} // namespace

void set_callbacks(const callbacks_t& callbacks) {
    std::lock_guard lock(callbacks_mutex);
    installed = callbacks;
}

void message_box(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    callbacks_t callbacks;
    {
        std::lock_guard lock(callbacks_mutex);
        callbacks = installed;
    }
    if (callbacks.message_box != nullptr) {
        callbacks.message_box(text);
    }
}

void quick_exit(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    std::fflush(stderr);
    std::quick_exit(status);
}

} // namespace dazaredovir::error_handling
