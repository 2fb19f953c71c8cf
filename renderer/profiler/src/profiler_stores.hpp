#pragma once

// The event stores of a record, sized by its mode and settings at start-up.

namespace RE64 {

struct ProfilerState;

// Sizes and allocates the stores the record's mode needs, and records the detailed mode's storage
// metadata. False when the memory cannot be had (nothing is thrown).
bool prepareStores(ProfilerState& record);

} // namespace RE64
