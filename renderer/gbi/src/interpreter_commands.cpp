#include "interpreter_rules.hpp"

#include "re64/gbi_extended.hpp"

#include <stdexcept>

namespace RE64 {

namespace walk {

uint32_t tableCommandWords(const DisplayList&, GBIFunction) { return 1; }

bool closesTask(const Interpreter&, GBIFunction, const DisplayList*) { return false; }

State& stateOf(const Interpreter& interpreter) {
    if (interpreter.state == nullptr) {
        throw std::logic_error("The display-list interpreter was used before its setup");
    }
    return *interpreter.state;
}

} // namespace walk

void Interpreter::setup(State* state_) { state = state_; }

uint32_t Interpreter::commandWords(const DisplayList* command, const GBI* table, bool allowExtended) const {
    if (allowExtended && walk::isExtended(*this, *command)) {
        return GBI_EXTENDED::commandWords(command->w0 & 0xFFFFFFu);
    }
    const GBIFunction function = table != nullptr ? table->map[command->opcode()] : nullptr;
    if (function == nullptr) {
        throw std::runtime_error("Unsupported display-list opcode");
    }
    return walk::tableCommandWords(*command, function);
}

} // namespace RE64
