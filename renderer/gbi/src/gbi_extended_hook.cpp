#include "re64/gbi/gbi_extended.hpp"

#include "re64/hle/rsp.hpp"
#include "re64/hle/display_list_sink.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

// The last word the version query may write: the 8 MiB image's final word.
constexpr uint32_t LastVersionWord = 0x7FFFFC;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The opcode byte a registration or scope names; never 0 and never the hook's own opcode, which
// would turn every later hook record into an extended command.
uint8_t prefixArgument(const DisplayList& hook, uint32_t argument, const char* invalidMessage) {
    const uint8_t prefix = static_cast<uint8_t>(argument & 0xFF);
    if (prefix == 0 || prefix == hook.opcode()) {
        fail(invalidMessage);
    }
    return prefix;
}

void writeVersion(DisplayListSink& sink, uint32_t argument) {
    const uint32_t destination = sink.rsp->fromSegmentedMasked(argument);
    if ((destination & 3) != 0 || destination > LastVersionWord) {
        fail("Extended GBI version destination is outside RDRAM");
    }
    sink.checkedRDRAM().writeWord(destination, GBI_EXTENDED::Version);
}

// Resolved before a call pushes anything, so a target outside the image leaves the return stack
// as it was. The walk's step after the command lands on the target.
DisplayList* branchTarget(DisplayListSink& sink, uint32_t argument) {
    return reinterpret_cast<DisplayList*>(sink.fromRDRAM(sink.rsp->fromSegmentedMasked(argument))) - 1;
}

} // namespace

void GBI_EXTENDED::noOpHook(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& hook = **dl;
    if ((hook.w0 & 0xFFFFFF) != HookMagic) {
        return;
    }
    const uint32_t argument = hook.w1 & 0x0FFFFFFF;
    switch (static_cast<HookOperation>(hook.w1 >> 28)) {
    case HookOperation::Version:
        writeVersion(*sink, argument);
        return;
    case HookOperation::Enable:
        if (!sink->enableExtendedGBI(prefixArgument(hook, argument, "Invalid extended GBI opcode registration"))) {
            fail("Rejected nested extended GBI opcode");
        }
        return;
    case HookOperation::Disable:
        if (!sink->disableExtendedGBI()) {
            fail("Unbalanced extended GBI disable");
        }
        return;
    case HookOperation::Call: {
        DisplayList* target = branchTarget(*sink, argument);
        sink->pushReturnAddress(*dl);
        *dl = target;
        return;
    }
    case HookOperation::Branch:
        *dl = branchTarget(*sink, argument);
        return;
    case HookOperation::PushScope:
        if (!sink->pushExtendedGBI(prefixArgument(hook, argument, "Invalid scoped extended GBI opcode"))) {
            fail("Rejected scoped extended GBI opcode");
        }
        return;
    case HookOperation::PopScope:
        if (!sink->popExtendedGBI()) {
            fail("Unbalanced extended GBI pop");
        }
        return;
    }
    fail("Unknown extended GBI hook operation");
}

} // namespace RE64
