#pragma once

namespace dazaredovir {

// Requests the end of the program: audio reported stopped, the exit flag set, the host shutdown
// token stopped, then the game status moved to Quitting with every waiter woken. Callable from any
// thread, any number of times.
void quit();

} // namespace dazaredovir
