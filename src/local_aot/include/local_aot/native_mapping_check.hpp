#pragma once

// The native mapping self-check behind the program's "--verify-native-mappings <rom>" and
// "--verify-rejected-mapping <rom>" switches: the game module is prepared as a game start would
// prepare it, then, without starting the game, a recompiled game routine is run against prepared
// guest memory along its failure path, and every function of every code section is found by its
// guest address at two load addresses, before and after a save-state style capture and commit.
// With `reject_missing_callback`, the native function of the routine's failure callback is taken
// away first: the call through its address must end the process (status 134), never jump elsewhere.
//
// Runs on the main thread instead of the normal start-up, after configure_preparation. Returns 0;
// every failed step throws std::runtime_error with its message.
int dwg_check_native_mappings(bool reject_missing_callback, const char* rom_path);
