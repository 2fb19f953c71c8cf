#include "vorezadi/frame_requests.hpp"

#include <atomic>

namespace vorezadi {

namespace {

// Set at start: the first frame shows the UI.
std::atomic<bool> frame_request{true};
thread_local int frame_depth = 0;

} // namespace

void request_frame() { frame_request.store(true, std::memory_order_release); }

bool frame_requested() { return frame_request.load(std::memory_order_acquire); }

void take_frame_request() { frame_request.store(false, std::memory_order_release); }

FrameScope::FrameScope() { ++frame_depth; }

FrameScope::~FrameScope() { --frame_depth; }

bool inside_frame() { return frame_depth > 0; }

} // namespace vorezadi
