#pragma once

// The texts start-up writes: the observation policy recorded in the metadata, the start-up file, and
// the enabled line.

#include <cstdint>
#include <string>

namespace RE64 {

struct ProfilerState;

// One line of JSON: what the run observes and how it filters, as the settings decided, with the
// initial geometry group window.
std::string observationPolicy(const ProfilerState& record, uint64_t geometryGroupWindow);

// {"schema":...,"metadata":{...}} with every metadata entry in key order, and a newline. Takes the
// metadata mutex.
std::string startupFileText(ProfilerState& record);

// "RE64_PROFILE enabled=1 mode=..." with its newline.
std::string enabledLine(const ProfilerState& record);

} // namespace RE64
