#pragma once

// The modern input routing over the test game's joypad read, run inside the shared cartridge run's
// child after the game has run: the read's routine called through its forwarder on this thread, with
// the player-control transaction opened the way the player-control hook opens it and the camera
// ownership answered by the test game's selector.

#include <string>

namespace cart_test::modern_input {

// In the child: "joypad.<case>.pressed <hex>" and "joypad.<case>.held <hex>" for a Jump sample
// read with the scheme on inside a transaction, outside one, and with the scheme off; and
// "joypad.import 1" when the import table resolves the routing hook to this build's.
void print_routes();

// In the test: the virtual Jump inside the transaction, plain A otherwise.
void expect_routes(const std::string& child_out);

} // namespace cart_test::modern_input
