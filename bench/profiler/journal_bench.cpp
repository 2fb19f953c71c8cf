// The journal's serialisation and writing on one core: 200,000 events through writeJournalEvent and
// the record limiter into a file, next to one fwrite per line of the same bytes into another file.
// Lines per second, the median of five runs each.

#include "bench_record.hpp"
#include "bench_support/median.hpp"
#include "file_output.hpp"
#include "journal_output.hpp"

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

int main() {
    constexpr size_t kEvents = 200'000;
    dwg::test::TempFolder folder("bench-journal");
    const auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "detailed"}});
    std::vector<RE64::Event> events(kEvents);
    for (size_t i = 0; i < kEvents; i++) {
        RE64::Event& event = events[i];
        event = RE64::makeEvent(RE64::PerformanceCategory::Cpu, RE64::EventKind::Duration);
        RE64::copyEventName(event, i % 3 == 0 ? "Render.Frame" : "Host.Context.Upload");
        event.timestampNs = 1'000'000'000 + i * 1000;
        event.durationNs = 250 + i % 977;
        event.producerSequence = i + 1;
        event.producerThreadId = 1 + uint32_t(i % 4);
        event.value = double(i) / 7.0;
    }
    // The same lines, made once, for the reference.
    std::vector<std::string> lines;
    lines.reserve(kEvents);
    for (const RE64::Event& event : events) {
        std::ostringstream line;
        RE64::writeJournalEvent(line, *record, event);
        lines.push_back(line.str());
    }
    int run = 0;
    const auto nextPath = [&] { return folder.path() / ("journal" + std::to_string(++run) + ".jsonl"); };
    const double journal = dwg::bench::median_ms(5, [&] {
        RE64::ProfilerDetail::FileOutput file(nextPath());
        RE64::RecordLimitedOutput limited(&file, ~uint64_t(0) >> 1);
        std::ostream out(&limited);
        for (const RE64::Event& event : events) {
            RE64::writeJournalEvent(out, *record, event);
        }
        out.flush();
        return file.close();
    }) / 1000;
    const double plain = dwg::bench::median_ms(5, [&] {
        std::FILE* file = std::fopen(nextPath().c_str(), "wbx");
        for (const std::string& line : lines) {
            std::fwrite(line.data(), 1, line.size(), file);
        }
        return std::fclose(file) == 0;
    }) / 1000;
    std::printf("journal lines (serialise + limiter + file)  %10.0f lines/s  %.3f s\n", kEvents / journal, journal);
    std::printf("fwrite per line of the same bytes           %10.0f lines/s  %.3f s\n", kEvents / plain, plain);
    std::printf("ratio journal / fwrite                      %10.3f\n", journal / plain);
    return 0;
}
