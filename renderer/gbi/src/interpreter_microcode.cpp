#include "interpreter_rules.hpp"

namespace RE64 {

void Interpreter::loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool resetFromTask) {
    State& frame = walk::stateOf(*this);
    if (!resetFromTask) {
        // The pending draw call belongs to the microcode that is being replaced.
        frame.flush();
    }
    textAddress &= 0xFFFFF8u;
    dataAddress &= 0xFFFFF8u;
    if (textAddress != uCodeTextAddress || dataAddress != uCodeDataAddress) {
        // A lookup that throws leaves no table of another microcode in use, and the pair uncached.
        currentGBI = nullptr;
        currentGBI = gbiManager.getGBIForUCode(frame.checkedRDRAM(), textAddress, dataAddress);
        if (currentGBI != nullptr) {
            frame.rsp->setGBI(currentGBI);
        }
        // Cached even when unidentified: hashing the same unknown microcode at every task gains nothing.
        uCodeTextAddress = textAddress;
        uCodeDataAddress = dataAddress;
    }
    if (currentGBI != nullptr) {
        const GBIResetFunction hook = resetFromTask ? currentGBI->resetHook : currentGBI->loadHook;
        if (hook != nullptr) {
            hook(&frame);
        }
    }
}

} // namespace RE64
