#pragma once

// Small pieces the pack writer and the pack preparation share.

#include <cinttypes>
#include <cstdio>
#include <stop_token>
#include <string>

#include "texture_packs/pack_writer.hpp"

namespace dwg::textures {

// Stop tokens are polled at the start of each unit of work, never waited on.
inline void check_stop(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw PreparationCancelled();
    }
}

// A 64-bit hash or digest as 16 lowercase hexadecimal digits.
inline std::string hex16(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

} // namespace dwg::textures
