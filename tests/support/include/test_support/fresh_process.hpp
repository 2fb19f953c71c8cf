#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

// Some behaviour happens once per process (the input layer's defaults freeze at their first lookup;
// a fork copies no thread an earlier test started). A test that needs the untouched process-wide
// state runs its own body again in new processes of its test program, one per phase:
//
//     if (dwg::test::rerun_in_fresh_process()) return;   // one phase
//
//     const std::string phase = dwg::test::fresh_phase();  // several phases sharing a folder
//     if (phase.empty()) { run_fresh_phases({"save", "load"}, folder); return; }
//
// The first process records a failure for every phase process that does not pass.
namespace dwg::test {

// The phase this process runs; empty in the first process.
std::string fresh_phase();
// The folder the first process handed to the phases.
std::filesystem::path fresh_folder();
// Runs the current test once per phase, in order, each in a fresh process.
void run_fresh_phases(std::initializer_list<std::string> phases, const std::filesystem::path& folder = {});
// One phase: true in the first process (the body already ran elsewhere), false in the fresh one.
bool rerun_in_fresh_process();

} // namespace dwg::test
