#include "interpreter_rules.hpp"

namespace RE64 {

void Interpreter::loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool resetFromTask) {
    DisplayListSink& frame = walk::stateOf(*this);
    if (!resetFromTask) {
        // The pending draw call belongs to the microcode that is being replaced.
        frame.flush();
    }
    textAddress &= 0xFFFFF8u;
    dataAddress &= 0xFFFFF8u;
    if (textAddress != uCodeTextAddress || dataAddress != uCodeDataAddress) {
        // A lookup that throws leaves no table in use and no pair cached: the table is gone, so the
        // pair it belonged to must be looked up again too.
        currentGBI = nullptr;
        uCodeTextAddress = 0xFFFFFFFFu;
        uCodeDataAddress = 0xFFFFFFFFu;
        currentGBI = gbiManager.getGBIForUCode(frame.checkedRDRAM(), textAddress, dataAddress);
        // Only an identified pair is kept: bytes that were not (yet) a known microcode, a task sent
        // before its microcode was copied in or a damaged copy, are looked at again by the next task,
        // so that a repaired microcode is not refused for good.
        if (currentGBI != nullptr) {
            frame.rsp->setGBI(currentGBI);
            uCodeTextAddress = textAddress;
            uCodeDataAddress = dataAddress;
        }
    }
    if (currentGBI != nullptr) {
        const GBIResetFunction hook = resetFromTask ? currentGBI->resetHook : currentGBI->loadHook;
        if (hook != nullptr) {
            hook(&frame);
        }
    }
}

} // namespace RE64
