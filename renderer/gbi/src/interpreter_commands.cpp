#include "interpreter_rules.hpp"

#include "re64/gbi/gbi_extended.hpp"

#include <stdexcept>

namespace RE64 {

namespace walk {

namespace {

constexpr uint8_t EndListOpcode = 0xB8;
constexpr uint32_t FullSyncWord = 0xE9000000u;
constexpr uint32_t EndListWord = 0xB8000000u;

// Whether the table ends its lists with the F3D families' end-of-list function at 0xB8.
bool endsListsAtB8(const GBI& table) { return table.map[EndListOpcode] == &GBI_F3D::endDl; }

bool isExactly(const DisplayList& command, uint32_t w0) { return command.w0 == w0 && command.w1 == 0; }

} // namespace

void unsupportedOpcode() { throw std::runtime_error("Unsupported display-list opcode"); }

bool fullSyncClosesTask(const Interpreter& interpreter, const DisplayList* cursor, const DisplayList* rootBegin,
                        const DisplayList* rootEnd) {
    const GBI* table = interpreter.currentGBI;
    const DisplayListSink& sink = stateOf(interpreter);
    if (table == nullptr || table->family != static_cast<uint32_t>(GBIFamily::F3DQRN) ||
        sink.taskCompletionCallback == nullptr) {
        return false;
    }
    if (!endsListsAtB8(*table) || interpreter.extendedOpcode == EndListOpcode ||
        sink.returnAddressStack.depth() != 0) {
        return false;
    }
    const bool inRoot = rootEnd != nullptr && hostAddress(cursor) >= hostAddress(rootBegin) &&
                        hostAddress(cursor) < hostAddress(rootEnd);
    if (!inRoot || !isExactly(*cursor, FullSyncWord)) {
        return false;
    }
    // The task ends with this command, or with nothing but the end of its list behind it.
    const DisplayList* after = cursor + 1;
    if (after == rootEnd) {
        return true;
    }
    return hostAddress(after) + sizeof(DisplayList) <= hostAddress(rootEnd) && isExactly(*after, EndListWord);
}

DisplayListSink& stateOf(const Interpreter& interpreter) {
    if (interpreter.sink == nullptr) {
        throw std::logic_error("The display-list interpreter was used before its setup");
    }
    return *interpreter.sink;
}

} // namespace walk

void Interpreter::setup(DisplayListSink* sink_) { sink = sink_; }

uint32_t Interpreter::commandWords(const DisplayList* command, const GBI* table, bool allowExtended) const {
    if (allowExtended && walk::isExtended(*this, *command)) {
        return GBI_EXTENDED::commandWords(command->w0 & 0xFFFFFFu);
    }
    const GBIFunction function = table != nullptr ? table->map[command->opcode()] : nullptr;
    if (function == nullptr) {
        walk::unsupportedOpcode();
    }
    return walk::tableCommandWords(*command, function);
}

} // namespace RE64
