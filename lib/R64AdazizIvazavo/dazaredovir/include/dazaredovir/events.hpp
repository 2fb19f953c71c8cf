#pragma once

namespace dazaredovir {

// Posts the SI event: a reliable external message to the queue and message the game registered
// for it. Defined by the event layer; the controller calls post their completions through it.
void send_si_message();

} // namespace dazaredovir
