#include "re64/common/command_warning.hpp"

#include <cstdarg>
#include <cstdio>

namespace RE64 {

CommandWarning CommandWarning::format(const char* fmt, ...) {
    CommandWarning warning;
    va_list args;
    va_start(args, fmt);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length > 0) {
        // The string's own terminator slot takes the formatter's trailing NUL.
        warning.message.resize(static_cast<size_t>(length));
        std::vsnprintf(warning.message.data(), static_cast<size_t>(length) + 1, fmt, args);
    }
    va_end(args);
    return warning;
}

} // namespace RE64
