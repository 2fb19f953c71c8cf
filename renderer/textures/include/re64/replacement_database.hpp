#pragma once

// A texture pack's database ("re64.json"): its entries, one per replaced texture, and its settings.

#include "re64/replacement_resolved_path.hpp"

#include <cstdint>
#include <string>

namespace RE64 {

// One database entry.
struct ReplacementTexture {
    struct Hashes {
        std::string re64; // the TMEM hash as 16 hexadecimal digits; empty: no entry
        std::string rice;
    };

    std::string path; // image inside the pack, without its extension
    Hashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    bool preserveOriginalAlpha = false;
    uint32_t horizontalCellWidth = 0; // one cell of a sheet of equal cells, in source texels; 0: none
};

// The loaded database of one pack. Reading, entries and resolution come with the pack files.
class ReplacementDatabase {};

} // namespace RE64
