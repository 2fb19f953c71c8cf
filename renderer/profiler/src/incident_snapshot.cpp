#include "incident_snapshot.hpp"

#include "file_output.hpp"
#include "journal_output.hpp"
#include "profiler_state.hpp"
#include "text_output.hpp"

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace RE64 {

namespace {

std::filesystem::path withSuffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path out = path;
    out += suffix;
    return out;
}

// Writes the header, the metadata and the events through the limiter; returns whether every record
// fit and reached the file, and adds the bytes that did to the run's snapshot total.
bool writeSnapshotJournal(ProfilerState& record, ProfilerDetail::FileOutput& file, const std::vector<Event>& events) {
    const uint64_t budget = record.settings.snapshotBytes - record.snapshotBytesWritten.load(std::memory_order_acquire);
    RecordLimitedOutput limited(&file, budget);
    std::ostream out(&limited);
    out << "{\"record\":\"header\",\"schema\":\"re64-performance-journal-v1\"}\n";
    std::map<std::string, std::string> metadata;
    {
        std::lock_guard lock(record.metadataMutex);
        metadata = record.metadata;
    }
    std::string line;
    for (const auto& [key, value] : metadata) {
        line = "{\"record\":\"metadata\",\"key\":\"";
        ProfilerDetail::appendJsonEscape(line, key);
        line += "\",\"value\":\"";
        ProfilerDetail::appendJsonEscape(line, value);
        line += "\"}\n";
        out.write(line.data(), std::streamsize(line.size()));
    }
    for (const Event& event : events) {
        if (!out.good()) {
            break;
        }
        writeJournalEvent(out, record, event);
    }
    out.flush();
    const bool good = out.good();
    record.snapshotBytesWritten.fetch_add(budget - limited.remaining(), std::memory_order_acq_rel);
    return file.close() && good;
}

std::string summaryLine(const ProfilerState& record, uint64_t generation, uint64_t events, uint64_t dropped) {
    std::ostringstream budget; // default notation: six significant digits
    budget.imbue(std::locale::classic());
    budget << record.settings.budgetMs;
    using ProfilerDetail::traceInteger;
    return "{\"schema\":\"z64ezoveriz-snapshot-v1\",\"analysis_scope\":\"ROLLING_EVENT_WINDOW\",\"budget_ms\":" +
           budget.str() + ",\"durability\":{\"journal_healthy\":true,\"journal_events_written\":" +
           traceInteger(events) + ",\"events_dropped\":" + traceInteger(dropped) +
           ",\"events_streamed_only\":0},\"snapshot_generation\":" + traceInteger(generation) + "}\n";
}

} // namespace

std::filesystem::path incidentSnapshotBase(const std::filesystem::path& outputPath, uint64_t generation) {
    std::filesystem::path base = outputPath;
    base += ".snapshot-" + std::to_string(generation) + ".json";
    return base;
}

bool writeIncidentSnapshot(ProfilerState& record, uint64_t generation) {
    if (generation > record.settings.maxIncidents) {
        return false;
    }
    const RecorderStorage::Ring<Event>* ring = record.passiveRing ? record.passiveRing.get() : record.recentRing.get();
    if (ring == nullptr) {
        return false;
    }
    uint64_t busy = 0;
    const std::vector<Event> events = ring->snapshot(busy);
    const std::filesystem::path base = incidentSnapshotBase(record.outputPath, generation);
    const std::filesystem::path journalPath = withSuffix(base, ".journal.jsonl");
    const std::filesystem::path summaryPath = withSuffix(base, ".summary.json");
    std::error_code error;
    // Names already taken (a link too) fail the snapshot; the exclusive creation below holds the
    // same rule against anything placed there in between.
    if (std::filesystem::symlink_status(journalPath, error).type() != std::filesystem::file_type::not_found ||
        std::filesystem::symlink_status(summaryPath, error).type() != std::filesystem::file_type::not_found) {
        return false;
    }
    if (record.snapshotBytesWritten.load(std::memory_order_acquire) >= record.settings.snapshotBytes) {
        return false;
    }
    {
        ProfilerDetail::FileOutput journal(journalPath);
        if (!journal.opened() || !writeSnapshotJournal(record, journal, events)) {
            return false;
        }
    }
    ProfilerDetail::FileOutput summary(summaryPath);
    if (!summary.opened()) {
        return false;
    }
    const std::string line = summaryLine(record, generation, events.size(), ring->lostWrites() + busy);
    std::ostream out(&summary);
    out.write(line.data(), std::streamsize(line.size()));
    out.flush();
    return out.good() && summary.close();
}

} // namespace RE64
