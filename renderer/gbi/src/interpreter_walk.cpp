#include "interpreter_rules.hpp"

#include "re64/gbi/gbi_extended.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

namespace {

[[noreturn]] void badExtent() { throw std::runtime_error("Truncated or invalid display-list command extent"); }

// Where the commands of one walk may lie: the root the task handed over, and the RDRAM window.
struct Extents {
    uintptr_t rootBegin;
    uintptr_t rootEnd; // rootBegin when there is no root
    uintptr_t windowBegin;
    uintptr_t windowEnd;

    // Bytes from the command at `at` to the end of the region it lies in.
    uint64_t room(uintptr_t at) const {
        if (at % 4 != 0) {
            badExtent();
        }
        if (at >= rootBegin && at < rootEnd) {
            return rootEnd - at;
        }
        if (at < windowBegin || at > windowEnd) {
            badExtent();
        }
        return windowEnd - at;
    }
};

Extents extentsOf(const DisplayListSink& sink, const DisplayList* start, const DisplayList* end) {
    Extents extents;
    extents.rootBegin = walk::hostAddress(start);
    extents.rootEnd = end != nullptr ? walk::hostAddress(end) : extents.rootBegin;
    // Never past the bytes actually mapped, even when fewer than the window are.
    const uint64_t window = sink.rdram != nullptr ? std::min<uint64_t>(sink.rdramSize, Interpreter::RDRAMWindow) : 0;
    extents.windowBegin = walk::hostAddress(sink.rdram);
    extents.windowEnd = extents.windowBegin + window;
    return extents;
}

// Runs the commands from start until end or a null cursor.
void walkCommands(Interpreter& interpreter, DisplayListSink& frame, const Extents& extents, DisplayList* start,
                  DisplayList* end) {
    DisplayList* cursor = start;
    while (cursor != end) {
        frame.taskFinal = false;
        const uint64_t room = extents.room(walk::hostAddress(cursor));
        if (room < sizeof(DisplayList)) {
            badExtent();
        }
        // A handler may have switched microcode: the table is read afresh for every command.
        const bool extended = walk::isExtended(interpreter, *cursor);
        const GBIFunction function = extended ? interpreter.extendedFunction : walk::tableFunction(interpreter, *cursor);
        const uint32_t words = extended ? GBI_EXTENDED::commandWords(cursor->w0 & 0xFFFFFFu)
                                        : walk::tableCommandWords(*cursor, function);
        if (words == 0 || room / sizeof(DisplayList) < words) {
            badExtent();
        }
        if (function == nullptr) {
            throw std::runtime_error("Unsupported graphics display-list opcode");
        }
        interpreter.commandBudget.charge();
        frame.taskFinal = !extended && walk::closesTask(interpreter, function, cursor, start, end);
        function(&frame, &cursor);
        if (cursor == nullptr) {
            break;
        }
        ++cursor;
    }
}

} // namespace

void Interpreter::processDisplayLists(uint32_t dlStartAddress, DisplayList* start, DisplayList* end) {
    DisplayListSink& frame = walk::stateOf(*this);
    if (currentGBI == nullptr) {
        throw std::runtime_error("Display-list task has no supported graphics microcode");
    }
    if (start == nullptr || (end != nullptr && walk::hostAddress(end) < walk::hostAddress(start))) {
        throw std::runtime_error("Invalid graphics task root extent");
    }

    walk::WalkBracket bracket(frame, dlStartAddress);
    commandBudget.startTask();
    frame.checkRDRAM();

    const Extents extents = extentsOf(frame, start, end);
    try {
        walkCommands(*this, frame, extents, start, end);
    } catch (...) {
        // The list is not resumed after a refusal: return addresses into it must not outlive the
        // walk, or the next task's end of list would return into this one.
        frame.returnAddressStack.clear();
        throw;
    }
}

} // namespace RE64
