#include "re64/state/state.hpp"

#include "re64/hle/interpreter.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

// The prefix may be claimed when none is active, or kept when it is the active one.
bool claimPrefix(Interpreter& interpreter, uint8_t opcode) {
    if (opcode == 0) {
        return false;
    }
    if (interpreter.extendedOpcode == 0) {
        return true;
    }
    return interpreter.extendedOpcode == opcode;
}

} // namespace

Interpreter& State::requireInterpreter() const {
    if (external.interpreter == nullptr) {
        throw std::logic_error("The frame state has no interpreter");
    }
    return *external.interpreter;
}

bool State::enableExtendedGBI(uint8_t opcode) {
    Interpreter& interpreter = requireInterpreter();
    if (!claimPrefix(interpreter, opcode)) {
        return false;
    }
    interpreter.extendedOpcode = opcode;
    interpreter.extendedEnabled = true;
    return true;
}

bool State::disableExtendedGBI() {
    Interpreter& interpreter = requireInterpreter();
    if (!interpreter.extendedEnabled) {
        return false;
    }
    interpreter.extendedEnabled = false;
    if (interpreter.extendedDepth == 0) {
        interpreter.extendedOpcode = 0;
    }
    return true;
}

bool State::pushExtendedGBI(uint8_t opcode) {
    Interpreter& interpreter = requireInterpreter();
    if (interpreter.extendedDepth == UINT32_MAX || !claimPrefix(interpreter, opcode)) {
        return false;
    }
    interpreter.extendedOpcode = opcode;
    ++interpreter.extendedDepth;
    return true;
}

bool State::popExtendedGBI() {
    Interpreter& interpreter = requireInterpreter();
    if (interpreter.extendedDepth == 0) {
        return false;
    }
    --interpreter.extendedDepth;
    if (interpreter.extendedDepth == 0 && !interpreter.extendedEnabled) {
        interpreter.extendedOpcode = 0;
    }
    return true;
}

void State::resetExtendedGBI() {
    Interpreter& interpreter = requireInterpreter();
    interpreter.extendedOpcode = 0;
    interpreter.extendedDepth = 0;
    interpreter.extendedEnabled = false;
}

void State::setRefreshRate(uint16_t rate) { extendedRefreshRate = rate; }

void State::setRenderToRAM(uint8_t mode) { renderToRAM = mode; }

void State::setDitherNoiseStrength(float strength) { ditherNoiseStrength = strength; }

void State::setExtendedRDRAM(bool enabled) { extendedRDRAM = enabled; }

void State::setTexcoordWrapPoint(int16_t s, int16_t t) {
    texcoordWrapPoint = {float(s) * 0.25f, float(t) * 0.25f};
}

void State::clearExtended() {
    extendedRefreshRate = NoRefreshRate;
    renderToRAM = RenderToRAMFromConfiguration;
    vertexTestZActive = false;
    ditherNoiseStrength = 1.0f;
    extendedRDRAM = false;
    texcoordWrapPoint = {DefaultTexcoordWrapPoint, DefaultTexcoordWrapPoint};
    rsp->clearExtended();
    rdp->clearExtended();
}

} // namespace RE64
