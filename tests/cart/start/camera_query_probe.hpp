#pragma once

// The camera ownership query over the test game's camera selector, run inside the shared cartridge
// run's child after the game has run, with the selector the module's registration handed over.

#include <string>

namespace cart_test::camera_query {

// In the child: for every row of the selector's table, "camera.<row>" with the query's answer (0, 1
// or "error" when it refused), "camera.<row>.unchanged 1" when the game's 8 MiB came back byte for
// byte, and the selector called directly outside a query: "camera.<row>.direct <v0>" and
// "camera.<row>.handover <hand-overs it counted>".
void print_answers();

// In the test: checks those lines against the selector's qemu reference table (camera.table).
void expect_answers(const std::string& child_out);

} // namespace cart_test::camera_query
