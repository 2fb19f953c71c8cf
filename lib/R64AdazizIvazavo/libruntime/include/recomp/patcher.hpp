#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace recomp::patcher {

enum class PatchResult : int {
    success = 0,
    invalid_patch = 1,
    wrong_source = 2, // the patch was made for a source of another size
};

// Applies a BPS patch to a ROM image. Only a success replaces `output`; the CRCs are not compared.
PatchResult patch_rom(std::span<const uint8_t> rom, std::span<const uint8_t> patch, std::vector<uint8_t>& output);

} // namespace recomp::patcher
