#pragma once

#include <functional>

// The diagnostic environment variables that let automated runs drive the application: scripted
// save-state actions and a rendezvous probe at fixed VI numbers, scripted input, a settings tab to
// open, visual-enhancement toggles, VI-rate reports and a bounded run. The start-up sequence reads
// them in two steps, on the main thread before the console OS layer runs, into the shell state
// (shell_state.hpp). An unset variable is off. A bad value ends the reading with a
// std::invalid_argument naming the variable (the three save-state VI numbers let the number
// conversion's own "stoull" exception through); the values read before it stay, none after it is
// read. No value names a file or a command: each is a number, the input script's text or one of a
// fixed list of tab ids.
namespace dwg::app::diagnostics {

// Where values come from: the variable's value, or null when it is not set.
using Lookup = std::function<const char*(const char* name)>;
// The process environment.
const char* process_environment(const char* name);

// DWG_STATE_SAVE_VI, DWG_STATE_RESTORE_VI, then DWG_STATE_RENDEZVOUS_VI, each 1..1000000; the
// rendezvous probe excludes the other two.
void read_state_options(const Lookup& lookup = process_environment);

// Whether the rendezvous probe was asked for (the start-up then installs the probe instead of the
// real save states).
bool state_probe_requested();

// DWG_INPUT_SCRIPT, DWG_DIAGNOSTIC_CONFIG_TAB, DWG_DIAGNOSTIC_VISUAL_TOGGLE,
// RE64_PROFILE_INTERVAL (a bad value is ignored), DWG_EXIT_AFTER_VI, then
// DWG_GRACEFUL_QUIT_AFTER_VI (excluded by DWG_EXIT_AFTER_VI).
void read_remaining_options(const Lookup& lookup = process_environment);

// DWG_VALIDATE_ROM_ONLY, which the start-up reads only after a command-line ROM was stored: true
// for exactly "1", any other value is ignored. Nothing is stored.
bool validate_rom_only(const Lookup& lookup = process_environment);

// Every diagnostic value back to off; for a fresh reading.
void reset();

} // namespace dwg::app::diagnostics
