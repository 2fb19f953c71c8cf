#pragma once

// The journal's line writers: a stream buffer that lets only whole lines through and stops at a byte
// budget, and the one-line form of an event that the journal and the incident snapshots write.

#include "event.hpp"

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

namespace RE64 {

struct ProfilerState;

// Passes whole records (each ended by a line break, at most kMaxRecordBytes long, the break
// included) to `target`, each with one write, while they fit the budget; a record that does not fit
// is kept back and fails the writing stream, so the target always ends with a whole record. An
// unfinished record never reaches the target, not even on sync.
class RecordLimitedOutput : public std::streambuf {
public:
    static constexpr uint64_t kMaxRecordBytes = 1'048'576;

    RecordLimitedOutput(std::streambuf* target, uint64_t budget);

    // Bytes the target may still receive.
    uint64_t remaining() const { return remaining_; }

protected:
    int sync() override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int_type overflow(int_type c) override;

private:
    // Passes the finished record on; false when the target took less than all of it.
    bool passRecord();

    std::streambuf* target_; // not owned
    uint64_t remaining_;     // bytes the target may still receive
    std::string record_;     // the current, unfinished record
};

namespace ProfilerDetail {

// `value` as printf's "%.17g" writes it in the C locale (1.0 as 1, no trailing zeros), or null when
// it is not finite.
void appendJournalValue(std::string& out, double value);

} // namespace ProfilerDetail

// Writes one journal event line, built in a buffer of the calling thread, with a single write.
std::ostream& writeJournalEvent(std::ostream& out, const ProfilerState& record, const Event& event);

} // namespace RE64
