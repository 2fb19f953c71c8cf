#include "modernization/slot_metadata.hpp"

namespace dwg::modernization {

std::mutex metadata_mutex;
SaveMetadataState save_metadata; // guarded by metadata_mutex

bool valid_sequence_key(uint64_t key) {
    if (key <= max_identity_key) {
        return true;
    }
    const uint64_t id = key & ~legacy_sequence_key_bit;
    return (key & legacy_sequence_key_bit) != 0 && id >= 1 && id <= 0xFFFF;
}

bool valid_weapon_shortcut(uint8_t entry) { return entry <= 16; }

bool valid_quick_throwable(uint8_t weapon) { return weapon >= 8 && weapon <= 14 && weapon != 13; }

void reset_save_metadata_locked() {
    const uint64_t revision = save_metadata.metadata_revision;
    save_metadata = SaveMetadataState{};
    save_metadata.metadata_revision = revision;
}

} // namespace dwg::modernization
