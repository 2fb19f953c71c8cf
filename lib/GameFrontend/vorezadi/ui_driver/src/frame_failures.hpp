#pragma once

// The UI frame's pieces run guarded: a failure is reported and the frame goes on.

#include <exception>
#include <string_view>

namespace vorezadi::detail {

// Prints "DWG_UI_FRAME step=<step> error=\"<message>\"" on stderr the first time this step fails
// with this message. Present thread.
void report_frame_failure(std::string_view step, std::exception_ptr failure);

// Runs `piece`; false, after reporting its failure, when it throws.
template <typename Piece>
bool run_guarded(std::string_view step, Piece&& piece) {
    try {
        piece();
        return true;
    } catch (...) {
        report_frame_failure(step, std::current_exception());
        return false;
    }
}

} // namespace vorezadi::detail
