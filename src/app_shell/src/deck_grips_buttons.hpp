#pragma once

// Between the reader and the snapshot callback's own state.
namespace dwg::deck_grips {

// The callback's last button mask back to none, for a fresh start.
void forget_previous_buttons();

} // namespace dwg::deck_grips
