#include "rom_files.hpp"

#include <xxhash.h>

namespace recomp {

bool check_hash(std::span<const uint8_t> bytes, uint64_t digest) {
    return XXH3_64bits(bytes.data(), bytes.size()) == digest;
}

} // namespace recomp
