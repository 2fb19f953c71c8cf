#pragma once

// What the two display-list walks share: the rules that recognise command functions by identity,
// the test for an extended command, and the bracket that every walk opens and closes.

#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/gbi/gbi_s2dex.hpp"
#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/common/runtime_health.hpp"

#include <cstdint>

namespace RE64::walk {

// A command is extended exactly when a prefix is registered and the opcode is that prefix.
inline bool isExtended(const Interpreter& interpreter, const DisplayList& command) {
    return interpreter.extendedOpcode != 0 && command.opcode() == interpreter.extendedOpcode;
}

// The current table's function for a command that is not extended; throws "Unsupported
// display-list opcode" when there is no table or it has no function for the opcode.
[[noreturn]] void unsupportedOpcode();
inline GBIFunction tableFunction(const Interpreter& interpreter, const DisplayList& command) {
    const GBI* table = interpreter.currentGBI;
    const GBIFunction function = table != nullptr ? table->map[command.opcode()] : nullptr;
    if (function == nullptr) {
        unsupportedOpcode();
    }
    return function;
}

// Records spanned by a command whose table function is `function`. Functions that consume further
// records are recognised here by identity; every other function takes its own record. Inline: the
// walk asks for every command.
inline uint32_t tableCommandWords(const DisplayList& command, GBIFunction function) {
    if (function == &GBI_RDP::texrect || function == &GBI_RDP::texrectFlip) {
        return 3;
    }
    if (function == &GBI_F3D::moveMem && command.p0(16, 8) == GBI_F3D::ForceMatrixIndex) {
        return GBI_F3D::ForceMatrixRecords;
    }
    // The sprite microcodes' half word may start a texture rectangle; it looks at the next record.
    if (function == &GBI_S2DEX::rdpHalf0 || function == &GBI_S2DEX2::rdpHalf0) {
        return GBI_S2DEX::RdpHalf0Records;
    }
    return 1;
}

// The part of closesTask past the function's identity, which only the full sync gets to.
bool fullSyncClosesTask(const Interpreter& interpreter, const DisplayList* cursor, const DisplayList* rootBegin,
                        const DisplayList* rootEnd);

// Whether the command at the cursor is the task's closing full sync, at which the frame state runs
// the task's completion itself: the exact full-sync command of the game's microcode, in the root
// [rootBegin, rootEnd) and outside any called list, followed by the root's end or an exact
// end-of-list, while the task has a completion callback.
inline bool closesTask(const Interpreter& interpreter, GBIFunction function, const DisplayList* cursor,
                       const DisplayList* rootBegin, const DisplayList* rootEnd) {
    return function == &GBI_RDP::fullSync && fullSyncClosesTask(interpreter, cursor, rootBegin, rootEnd);
}

// The host address of a pointer, for bounds arithmetic across unrelated objects.
inline uintptr_t hostAddress(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// The frame state of a set-up interpreter (std::logic_error before setup).
DisplayListSink& stateOf(const Interpreter& interpreter);

// Open for one walk: counts the list, records its address and times it; on every exit, normal or
// thrown, clears the closing-full-sync mark, stops the timer and closes the health scope.
class WalkBracket {
public:
    WalkBracket(DisplayListSink& sink, uint32_t dlStartAddress) : sink_(sink), health_(HealthStage::DisplayList) {
        sink.beginWalk(dlStartAddress);
    }
    ~WalkBracket() {
        sink_.endWalk();
        health_.end();
    }
    WalkBracket(const WalkBracket&) = delete;
    WalkBracket& operator=(const WalkBracket&) = delete;

private:
    DisplayListSink& sink_;
    HealthScope health_;
};

} // namespace RE64::walk
