#pragma once

// What the two display-list walks share: the rules that recognise command functions by identity,
// the test for an extended command, and the bracket that every walk opens and closes.

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/common/runtime_health.hpp"

#include <cstdint>

namespace RE64::walk {

// A command is extended exactly when a prefix is registered and the opcode is that prefix.
inline bool isExtended(const Interpreter& interpreter, const DisplayList& command) {
    return interpreter.extendedOpcode != 0 && command.opcode() == interpreter.extendedOpcode;
}

// Records spanned by a command whose table function is `function`. Functions that consume further
// records are recognised here by identity; every other function takes its own record.
uint32_t tableCommandWords(const DisplayList& command, GBIFunction function);

// Whether the command at the cursor is the task's closing full sync, at which the frame state runs
// the task's completion itself: the exact full-sync command of the game's microcode, in the root
// [rootBegin, rootEnd) and outside any called list, followed by the root's end or an exact
// end-of-list, while the task has a completion callback.
bool closesTask(const Interpreter& interpreter, GBIFunction function, const DisplayList* cursor,
                const DisplayList* rootBegin, const DisplayList* rootEnd);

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
