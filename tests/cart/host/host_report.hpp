#pragma once

#include <string>

namespace cart_test {

// The result table of the game's computational functions built for the host, in the reference
// programs' format ("<label>=<8 hex digits>\n" per line).
std::string host_compute_table();

} // namespace cart_test
