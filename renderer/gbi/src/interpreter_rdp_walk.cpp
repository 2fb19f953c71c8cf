#include "interpreter_rules.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/hle/rdp.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace RE64 {

namespace {

struct RDPCommand {
    uint32_t words;
    GBIFunction function;
};

// Length and function of the RDP command whose first word is w0: the extended set under the
// prefix, else the RDP's length table and the decoder at the low six bits of the opcode.
RDPCommand rdpCommand(const Interpreter& interpreter, const RDP& rdp, const GBI& decoder, uint32_t w0) {
    DisplayList command;
    command.w0 = w0;
    RDPCommand result;
    if (walk::isExtended(interpreter, command)) {
        result = {GBI_EXTENDED::commandWords(w0 & 0xFFFFFFu), interpreter.extendedFunction};
    } else {
        const uint32_t id = command.opcode() & 0x3Fu;
        result = {rdp.commandWordCounts[id], decoder.map[id]};
    }
    if (result.words == 0 || result.function == nullptr) {
        throw std::runtime_error("Unsupported RDP display-list opcode");
    }
    return result;
}

} // namespace

void Interpreter::processRDPLists(uint32_t dlStartAddress, DisplayList* start, DisplayList* end) {
    const uintptr_t first = walk::hostAddress(start);
    const uintptr_t last = walk::hostAddress(end);
    if (start == nullptr || end == nullptr || last < first || first % 4 != 0 || (last - first) % 8 != 0) {
        throw std::runtime_error("Invalid RDP input extent");
    }
    DisplayListSink& frame = walk::stateOf(*this);

    walk::WalkBracket bracket(frame, dlStartAddress);
    frame.checkRDRAM();

    RDP& rdp = *frame.rdp;
    if (rdp.gbi == nullptr) {
        throw std::runtime_error("RDP task has no command decoder");
    }
    const GBI& decoder = *rdp.gbi;
    const uint8_t* input = reinterpret_cast<const uint8_t*>(start);
    const size_t length = last - first;
    size_t position = 0;

    if (rdp.pendingCommandMissing != 0) {
        // The held packet is taken out before anything can fail: a refused or failing packet is
        // dropped, so the next input starts clean instead of being glued onto it.
        const uint32_t held = rdp.pendingCommandSize;
        const uint32_t missing = rdp.pendingCommandMissing;
        rdp.pendingCommandSize = 0;
        rdp.pendingCommandMissing = 0;
        constexpr uint32_t capacity = RDP::PendingCommandCapacity;
        if (held < 8 || held > capacity || held % 8 != 0 || missing % 8 != 0 || missing > capacity - held) {
            throw std::runtime_error("Invalid pending RDP command extent");
        }
        const uint32_t copied = static_cast<uint32_t>(std::min<size_t>(missing, length));
        std::memcpy(rdp.pendingCommandBytes.data() + held, input, copied);
        if (copied < missing) {
            rdp.pendingCommandSize = held + copied;
            rdp.pendingCommandMissing = missing - copied;
            return;
        }
        DisplayList packet[MaxRDPCommandWords];
        std::memcpy(packet, rdp.pendingCommandBytes.data(), held + copied);
        const RDPCommand command = rdpCommand(*this, rdp, decoder, packet[0].w0);
        if (command.words * sizeof(DisplayList) != held + copied) {
            throw std::runtime_error("Pending RDP packet length disagrees with opcode");
        }
        DisplayList* cursor = packet;
        command.function(&frame, &cursor);
        position = copied;
    }

    while (position < length) {
        const size_t remaining = length - position;
        if (remaining < sizeof(DisplayList)) {
            throw std::runtime_error("Truncated or invalid display-list command extent");
        }
        DisplayList* at = start + position / sizeof(DisplayList);
        const RDPCommand command = rdpCommand(*this, rdp, decoder, at->w0);
        if (command.words > MaxRDPCommandWords) {
            throw std::runtime_error("RDP command exceeds the FIFO packet capacity");
        }
        const size_t bytes = command.words * sizeof(DisplayList);
        if (remaining < bytes) {
            // Cut off: the next input brings the rest.
            std::memcpy(rdp.pendingCommandBytes.data(), input + position, remaining);
            rdp.pendingCommandSize = static_cast<uint32_t>(remaining);
            rdp.pendingCommandMissing = static_cast<uint32_t>(bytes - remaining);
            return;
        }
        // The walk steps by the command's length whatever the function does to its cursor.
        DisplayList* cursor = at;
        command.function(&frame, &cursor);
        position += bytes;
    }
}

} // namespace RE64
