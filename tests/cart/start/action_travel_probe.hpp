#pragma once

// The travel heading hook over the test game's action routine, run inside the shared cartridge
// run's child after the game has run: for each row of action_travel.h the player's travel and state
// are set on this thread and the routine runs through its forwarder, with the hook's text at its
// composition routine's entry.

#include <string>

namespace cart_test::action_travel {

// In the child: "action.<row>.<what> <value>": the world velocity the routine composed ("x", "z",
// float bits) and whether the travel is still there afterwards ("kept").
void print_moves();

// In the test: the world velocity as its qemu-mips reference composes it with the heading the
// travel rules give, and the travel kept during an action and cleared outside one.
void expect_moves(const std::string& child_out);

} // namespace cart_test::action_travel
