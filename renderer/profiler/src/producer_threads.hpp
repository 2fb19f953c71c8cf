#pragma once

// Which records are alive, for the threads' caches: a thread that ends releases its producer slot
// only while the record that owns the slot still exists (tests build and drop records of their own;
// the program's record lives until the process ends).

#include <cstdint>

namespace RE64 {

void registerLiveRecord(uint64_t serial);
void unregisterLiveRecord(uint64_t serial);

} // namespace RE64
