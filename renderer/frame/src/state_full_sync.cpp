#include "re64/state.hpp"

namespace RE64 {

void State::fullSync() { ++fullSyncCount; }

} // namespace RE64
