#pragma once

namespace dwg::app {

// Adapts the input layer's generic actions to this game: names and help texts for the bindings
// page, the default controller and keyboard bindings of new profiles and of a reset, and the
// modifier action disabled (it is only ever held). Runs once during start-up, before any profile
// is built or loaded: the input layer refuses a default changed after one was used, and that
// refusal (like an invalid chord) propagates and ends start-up.
void configure_controls();

} // namespace dwg::app
