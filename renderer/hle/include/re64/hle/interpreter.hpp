#pragma once

// The display-list walker: the microcode manager that identifies each task's microcode, the command
// table in use, the extended command prefix, and the two walks over a task's commands (microcode
// lists and raw RDP lists). Used on the graphics thread only.
//
// Every refusal is a std::runtime_error with a fixed text; it ends the walk at once, after the
// display-list timer is stopped and the health scope closed, and leaves the frame state as far as
// the commands before it changed it.

#include "re64/gbi/display_list_guards.hpp"
#include "re64/gbi/gbi_manager.hpp"

#include <cstdint>

namespace RE64 {

class DisplayListSink;

class Interpreter {
public:
    // Guest memory is walked inside this window from the frame state's RDRAM base.
    static constexpr uint64_t RDRAMWindow = 0x800000;
    // One RDP command spans at most this many 8-byte units.
    static constexpr uint32_t MaxRDPCommandWords = 32;

    // The database must keep its invariants (GBIDatabase::check); a broken one is refused here.
    explicit Interpreter(GBIDatabase& database = productionGBIDatabase(), const GBISetups& setups = productionGBISetups())
        : gbiManager(checkedDatabase(database), setups), extendedFunction(gbiManager.getExtendedFunction()) {}
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void setup(DisplayListSink* sink);

    // Selects the command table of the microcode whose text and data segments start at these RDRAM
    // addresses (masked to 24 bits and 8-byte alignment). A pair is looked up only when it differs
    // from the last one, found or not. A load from inside a list (resetFromTask false) flushes the
    // pending draw first; then the table's task or load reset hook runs.
    void loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool resetFromTask);
    // How many 8-byte records the command spans; throws "Unsupported display-list opcode" when the
    // table has no function for it.
    uint32_t commandWords(const DisplayList* command, const GBI* table, bool allowExtended) const;
    // Walks a microcode list from start. With end set, [start, end) is the root that the task handed
    // over; commands outside it (reached by branches, or all of them when end is null) must lie in
    // the RDRAM window. The list ends at end or when a command function sets the cursor to null.
    void processDisplayLists(uint32_t dlStartAddress, DisplayList* start, DisplayList* end);
    // Walks raw RDP commands in [start, end). A command cut off at the end is held by the RDP and
    // completed by the next input.
    void processRDPLists(uint32_t dlStartAddress, DisplayList* start, DisplayList* end);

    DisplayListSink* sink = nullptr;
    GBIManager gbiManager;
    GBIFunction extendedFunction;
    // The table in use (null when none) and the microcode text and data addresses it came from;
    // all-ones matches no masked address, so the first task always identifies its microcode.
    GBI* currentGBI = nullptr;
    uint32_t uCodeTextAddress = 0xFFFFFFFF;
    uint32_t uCodeDataAddress = 0xFFFFFFFF;
    // Changed only by the frame state's extended-command operations; 0 = no extended commands.
    uint8_t extendedOpcode = 0;
    uint32_t extendedDepth = 0;
    bool extendedEnabled = false;
    // Charged once per command the microcode walk dispatches; refilled at every walk.
    CommandBudget commandBudget;

private:
    static GBIDatabase& checkedDatabase(GBIDatabase& database) {
        database.check();
        return database;
    }
};

} // namespace RE64
