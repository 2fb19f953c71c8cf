#pragma once

// The corpses kept by persistent_corpses, as two bit tables over the first 8 MiB of guest memory:
// one bit per 4-aligned address, so any object address is tested in constant time without
// allocation. `completed` marks a corpse whose death rewards are paid and which was retained; it
// outlives a state restore. `retired` marks one detached from its squad in this run and is rebuilt
// after a restore. Game thread only (a capture reads `completed` while the game's threads are
// parked).

#include <cstdint>
#include <span>

namespace dwg::modernization {

inline constexpr uint32_t corpse_table_words = 65536; // 8 MiB / 4 bytes / 32 bits

bool corpse_completed(uint32_t object);
bool corpse_retired(uint32_t object);

// Both tables, as the retirement leaves them and as the game frees an object.
void mark_corpse_retained(uint32_t object);
void forget_corpse(uint32_t object);

// The completed table word by word, for the modernization sidecar; restoring it clears every
// retired bit, so each restored corpse is retired again the first time the game updates it.
std::span<const uint32_t, corpse_table_words> completed_corpse_words();
void restore_completed_corpses(std::span<const uint32_t, corpse_table_words> words);
void clear_corpse_tables();

} // namespace dwg::modernization
