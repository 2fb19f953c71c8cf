#pragma once

// The borrowed fine-aim pass over the test game's fine-aim handler, run inside the shared cartridge
// run's child after the game has run: a whole player-control frame on this thread (the begin hook,
// the test game's joypad read with its routing text, the pass with the handler's forwarder, the
// state-zero skip, the commit and the end), with the camera ownership answered by the test game's
// selector.

#include <string>

namespace cart_test::fine_aim {

// In the child: "fine_aim.<row>.<what> <value>" for each row of fine_aim_handler.h: the velocity the
// handler left (float bits), what it saw, the state byte after the pass and after the end, the
// skip's answer, whether the caller's registers and stack word came back unchanged, and the two
// lent player bytes after the end.
void print_frames();

// In the test: the velocity and what the handler saw as its qemu-mips reference has them, the rest
// as the control rules say.
void expect_frames(const std::string& child_out);

} // namespace cart_test::fine_aim
