#pragma once

namespace vorezadi::detail {

// Forgets the size the last frame used, so the next frame sets the engine context's dimensions: the
// next UI state starts from the window's size, not from the swap chain's.
void forget_frame_size();

} // namespace vorezadi::detail
