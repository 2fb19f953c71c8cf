#pragma once

// The display-list walker's state: the microcode manager that identifies each task's microcode, the
// command table in use and the extended command prefix. The walk itself builds on these.

#include "re64/gbi_manager.hpp"

#include <cstdint>

namespace RE64 {

class Interpreter {
public:
    explicit Interpreter(GBIDatabase& database = productionGBIDatabase(), const GBISetups& setups = productionGBISetups())
        : gbiManager(database, setups), extendedFunction(gbiManager.getExtendedFunction()) {}

    GBIManager gbiManager;
    GBIFunction extendedFunction;
    // The table in use (null when none) and the microcode text and data addresses it came from.
    GBI* currentGBI = nullptr;
    uint32_t uCodeTextAddress = 0xFFFFFFFF;
    uint32_t uCodeDataAddress = 0xFFFFFFFF;
    // Changed only by the frame state's extended-command operations; 0 = no extended commands.
    uint8_t extendedOpcode = 0;
    uint32_t extendedDepth = 0;
    bool extendedEnabled = false;
};

} // namespace RE64
