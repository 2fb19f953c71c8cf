#pragma once

// An interpreter wired to a fresh frame state over the shared guest image, walking a command table of
// recording functions: each call is logged with its cursor and what the walk looked like from inside
// (timer running, health scope open, frame log length).

#include "rdp_fixture.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace re64_test {

// Opcodes of the recording table.
enum TestOp : uint8_t {
    OpZero = 0x00,     // records
    OpRecord = 0x01,   // records
    OpEnd = 0x02,      // records and ends the list (null cursor)
    OpJump = 0x03,     // records and jumps to the RDRAM address in w1
    OpTwoWords = 0x04, // records and consumes the record after it
    OpFail = 0x05,     // records and throws "recorded function failed"
    OpStay = 0x06,     // records and jumps to itself
    OpWander = 0x07,   // records and moves the cursor below the image
};
// The extended prefix the tests register, and the extended sub-opcodes of three and two records.
constexpr uint8_t Prefix = 0xEF;
constexpr uint32_t ExtendedThree = 2;
constexpr uint32_t ExtendedTwo = 3;

struct Call {
    char kind;                      // 'T' table function, 'X' extended, 'R' RDP decoder, 'H' task hook, 'L' load hook
    RE64::State* state;
    RE64::DisplayList* cursor;      // as received
    std::vector<RE64::DisplayList> records; // the command's records as the function saw them
    bool timerRunning;
    uint32_t healthActive;
    int flushesBefore;              // draw calls closed when the function ran
    bool rdramChecked;              // the walk had checked RDRAM when the function ran
};

std::vector<Call>& calls();
// The kinds of the calls so far, in order.
std::string callKinds();

// Every recording function, by opcode, for a microcode table and (at the low six bits) the decoder.
void fillRecordingTable(RE64::GBI& table);
// The extended set's recorders at ExtendedThree and ExtendedTwo.
void installExtendedRecorders();
// The recorded task and load hooks.
RE64::GBIResetFunction taskHook();
RE64::GBIResetFunction loadHook();

inline RE64::DisplayList command(uint32_t w0, uint32_t w1 = 0) {
    RE64::DisplayList c;
    c.w0 = w0;
    c.w1 = w1;
    return c;
}
inline uint32_t op(uint8_t opcode, uint32_t low = 0) { return uint32_t(opcode) << 24 | (low & 0xFFFFFFu); }

// Writes records into the guest image at an RDRAM address.
void plant(uint32_t address, const std::vector<RE64::DisplayList>& records);
RE64::DisplayList* at(uint32_t address);

// The health reporter runs for the fixture's lifetime, printing into a scratch file.
class HealthOn {
public:
    HealthOn();
    ~HealthOn();
    static uint64_t samples();
    static uint32_t active();

private:
    FILE* sink_;
};

class InterpreterTest : public RDPTest {
protected:
    InterpreterTest();
    ~InterpreterTest() override;

    // Walks a host-memory root; the task address is fixed.
    void walkRoot(std::vector<RE64::DisplayList>& root);

    HealthOn health;
    RE64::GBIDatabase database;
    RE64::GBISetups setups;
    RE64::Interpreter interpreter{database, setups};
    RE64::GBI table;
    RE64::GBI decoder;
};

// The timer is stopped, the health scope is closed and the closing-full-sync mark is down.
void expectWalkClosed(const RE64::State& state);

} // namespace re64_test
