#pragma once

// One replacement the upload thread attaches to a slot when it publishes a batch.

#include "re64/textures/replacement_resolved_path.hpp"
#include "re64/passes/texture.hpp"

#include <cstdint>
#include <string>

namespace RE64 {

struct ReplacementMapAddition {
    uint64_t hash = 0;            // key of the slot
    Texture* replacement = nullptr; // owned by the replacement map (or its low-mip tables)
    ReplacementShift shift = ReplacementShift::None;
    bool referenced = false;
    bool preserveOriginalAlpha = false;
    uint32_t horizontalCellWidth = 0;
    uint32_t directoryIndex = 0; // the pack and image, named when the replacement is refused
    std::string relativePath;
};

} // namespace RE64
