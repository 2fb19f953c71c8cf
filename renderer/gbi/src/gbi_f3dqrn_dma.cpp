// F3DQRN's DMA'd display list: a counted block of RDP commands that the list points to, run with a
// cursor of its own so that no command inside can move the outer list.

#include "re64/gbi/gbi_f3dqrn.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/gbi/gbi_rdp.hpp"
#include "re64/hle/interpreter.hpp"

#include <stdexcept>

namespace RE64 {

using f3d::rspOf;

namespace {

uintptr_t hostAddress(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Runs the command at `record`, n records of the block at most, and returns how many it consumed.
uint32_t runBlockCommand(DisplayListSink* sink, Interpreter& interpreter, DisplayList* record, uint32_t left) {
    const GBI* table = interpreter.currentGBI;
    const uint32_t words = interpreter.commandWords(record, table, false);
    if (words == 0 || hostAddress(record) % 4 != 0 || words > left) {
        throw std::runtime_error("Truncated or invalid display-list command extent");
    }
    DisplayList* cursor = record;
    if (const GBIFunction function = table->map[record->opcode()]) {
        function(sink, &cursor);
    }
    if (cursor == nullptr) {
        throw std::runtime_error("F3DQRN RDP DMA command produced a null cursor");
    }
    const uintptr_t from = hostAddress(record);
    const uintptr_t to = hostAddress(cursor);
    if (to < from || (to - from) % sizeof(DisplayList) != 0) {
        throw std::runtime_error("F3DQRN RDP DMA command advanced to an invalid cursor");
    }
    const uint64_t consumed = (to - from) / sizeof(DisplayList) + 1;
    if (consumed > left) {
        throw std::runtime_error("F3DQRN RDP DMA command exceeds its counted payload");
    }
    return uint32_t(consumed);
}

} // namespace

void GBI_F3DQRN::dmaDisplayList(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    const uint32_t count = c.p0(16, 8);
    const uint32_t address = rspOf(sink).fromSegmentedMasked(c.w1);
    const uint64_t bytes = uint64_t(count) * sizeof(DisplayList);
    if (count == 0 || address % 4 != 0 || uint64_t(address) + bytes > RDRAMLimit) {
        throw std::runtime_error("F3DQRN display-list DMA is outside RDRAM");
    }
    DisplayList* block = reinterpret_cast<DisplayList*>(sink->checkedRDRAM().checked(address, bytes));
    Interpreter& interpreter = f3d::interpreterOf(sink);
    uint32_t i = 0;
    while (i < count) {
        DisplayList* record = block + i;
        // Only RDP commands run; the microcode's own words in the block are data to it.
        if (record->opcode() < GBI_RDP::MicrocodeBase) {
            ++i;
            continue;
        }
        i += runBlockCommand(sink, interpreter, record, count - i);
    }
}

} // namespace RE64
