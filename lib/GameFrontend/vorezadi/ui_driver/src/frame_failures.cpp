#include "frame_failures.hpp"

#include <cstdio>
#include <set>
#include <string>

namespace vorezadi::detail {

namespace {

// A failure that repeats every frame is reported once; the set is bounded, so failures with
// ever-changing messages stop being reported instead of growing it without end.
constexpr size_t max_reported_failures = 256;
std::set<std::string> reported_failures; // present thread only

std::string message_of(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

} // namespace

void report_frame_failure(std::string_view step, std::exception_ptr failure) {
    const std::string message = message_of(failure);
    if (reported_failures.size() >= max_reported_failures) {
        return;
    }
    if (!reported_failures.insert(std::string(step) + '\n' + message).second) {
        return;
    }
    std::fprintf(stderr, "DWG_UI_FRAME step=%.*s error=\"%s\"\n", static_cast<int>(step.size()), step.data(),
                 message.c_str());
    std::fflush(stderr);
}

} // namespace vorezadi::detail
