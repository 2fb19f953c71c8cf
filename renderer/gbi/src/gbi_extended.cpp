#include "re64/gbi_extended.hpp"

#include <stdexcept>

namespace RE64 {

std::array<GBIFunction, GBI_EXTENDED::CommandCount> GBI_EXTENDED::Map{};
uint8_t GBI_EXTENDED::MapInitialized = 0;

namespace {

GBIFunction checkedCommand(uint32_t subOpcode) {
    if (GBI_EXTENDED::MapInitialized != 1 || subOpcode >= GBI_EXTENDED::CommandCount ||
        GBI_EXTENDED::Map[subOpcode] == nullptr) {
        throw std::runtime_error("Unsupported extended display-list opcode");
    }
    return GBI_EXTENDED::Map[subOpcode];
}

} // namespace

void GBI_EXTENDED::initialize() {
    Map[0] = &noOp;
    Map[1] = &print;
    MapInitialized = 1;
}

void GBI_EXTENDED::extendedOp(State* state, DisplayList** dl) {
    checkedCommand((*dl)->w0 & 0xFFFFFFu)(state, dl);
}

uint32_t GBI_EXTENDED::commandWords(uint32_t subOpcode) {
    checkedCommand(subOpcode);
    switch (subOpcode) {
    case 2:
    case 8:
        return 3;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 12:
    case 19:
    case 20:
    case 48:
    case 49:
        return 2;
    default:
        return 1;
    }
}

void GBI_EXTENDED::noOpHook(State*, DisplayList**) {}

void GBI_EXTENDED::noOp(State*, DisplayList**) {}

void GBI_EXTENDED::print(State*, DisplayList**) {}

} // namespace RE64
