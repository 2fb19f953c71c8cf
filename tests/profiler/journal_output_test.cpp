// The journal's line writers: the record limiter in front of a target that keeps what it is given,
// the event line against a JSON parser that keeps the key order, and the value rule against printf.
#include "journal_output.hpp"
#include "profiler_world.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

namespace journal_output_test {

using RE64::RecordLimitedOutput;

// A target that keeps at most `capacity` bytes and refuses the rest of any write past it.
class Target : public std::streambuf {
public:
    explicit Target(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    std::string bytes;
    int writes = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        writes++;
        const size_t taken = std::min(size_t(n), capacity_ - bytes.size());
        bytes.append(s, taken);
        return std::streamsize(taken);
    }
    int_type overflow(int_type c) override { return xsputn(reinterpret_cast<const char*>(&c), 1) == 1 ? c : traits_type::eof(); }

private:
    size_t capacity_;
};

TEST(JournalOutput, OnlyWholeRecordsWithinTheBudgetReachTheTarget) {
    const std::string line(39, 'x');
    {
        Target target;
        RecordLimitedOutput limiter(&target, 100);
        std::ostream out(&limiter);
        out << line << '\n' << line << '\n';
        EXPECT_TRUE(out.good());
        out << "unfinished";
        out.flush();
        EXPECT_EQ(target.bytes, line + "\n" + line + "\n") << "an unfinished record stays back";
        EXPECT_EQ(target.writes, 2) << "one write per record";
        out << line << '\n'; // 10 + 40 bytes do not fit the 20 left
        EXPECT_FALSE(out.good());
        EXPECT_EQ(target.bytes.size(), 80u);
    }
    {
        Target target;
        RecordLimitedOutput limiter(&target, 1u << 22);
        std::ostream out(&limiter);
        const std::string longest(RecordLimitedOutput::kMaxRecordBytes - 1, 'y');
        out.write(longest.data(), std::streamsize(longest.size()));
        out.put('\n');
        EXPECT_TRUE(out.good());
        out.write(longest.data(), std::streamsize(longest.size()));
        out.write("z\n", 2); // one byte too long
        EXPECT_FALSE(out.good());
        EXPECT_EQ(target.bytes.size(), RecordLimitedOutput::kMaxRecordBytes);
    }
    {
        Target target(50); // the file system refuses past 50 bytes
        RecordLimitedOutput limiter(&target, 4096);
        std::ostream out(&limiter);
        out << line << '\n' << line << '\n';
        EXPECT_FALSE(out.good());
    }
}

TEST(JournalOutput, ValuesAreWrittenAsPrintfsSeventeenDigitGeneralForm) {
    std::vector<double> values = {0.1, 1.0, 1e-310, -0.0, 9007199254740993.0, 123456789.125, -2.5e300,
                                  std::numeric_limits<double>::min(), std::numeric_limits<double>::max()};
    std::mt19937_64 random(7);
    for (int i = 0; i < 1000; i++) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    for (const double value : values) {
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%.17g", value);
        std::string text;
        RE64::ProfilerDetail::appendJournalValue(text, value);
        EXPECT_EQ(text, expected);
    }
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        std::string text;
        RE64::ProfilerDetail::appendJournalValue(text, value);
        EXPECT_EQ(text, "null");
    }
}

TEST(JournalOutput, AnEventLineHasItsKeysInOrderAndItsStringsEscaped) {
    dwg::test::TempFolder folder("profiler-journal-line");
    profiler_test::StartedRecord record(folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}}));
    const uint32_t named = RE64::passiveThreadId(*record);
    std::memcpy(record->threadNames[named - 1], "Main \"one\"", 11);
    record->threadNameSet[named - 1] = 1;

    RE64::Event event = RE64::makeEvent(RE64::PerformanceCategory::Wait, RE64::EventKind::Counter);
    RE64::copyEventName(event, "Tab\there \"q\" \x01 \xC3\xA9");
    event.timestampNs = 5;
    event.durationNs = 6;
    event.threadCpuDurationNs = 7;
    event.correlationId = 8;
    event.argument0 = 9;
    event.argument1 = UINT64_MAX;
    event.producerSequence = 11;
    event.producerThreadId = named;
    event.gpuStartNs = 12;
    event.gpuEndNs = 13;
    event.value = 0.1;
    event.osThreadId = 14;
    event.gpuClock = 1;
    std::ostringstream out;
    RE64::writeJournalEvent(out, *record, event);
    event.producerThreadId = named + 1; // never named
    event.category = 200;
    RE64::writeJournalEvent(out, *record, event);

    std::istringstream lines(out.str());
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.find("\"name\":\"Tab\\there \\\"q\\\" \\u0001 \xC3\xA9\""), 18u) << "right after the record type";
    const nlohmann::ordered_json line = nlohmann::ordered_json::parse(first);
    std::vector<std::string> keys;
    for (const auto& item : line.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"record", "name", "category", "kind", "timestamp_ns", "duration_ns",
                                              "thread_cpu_duration_ns", "correlation_id", "argument0", "argument1",
                                              "producer_sequence", "producer_thread_id", "gpu_start_ns", "gpu_end_ns",
                                              "value", "thread_id", "os_thread_id", "thread_name", "gpu_clock",
                                              "thread_cpu_measured", "thread_scope"}));
    EXPECT_EQ(line["category"], "wait");
    EXPECT_EQ(line["kind"], 2);
    EXPECT_EQ(line["argument1"].get<uint64_t>(), UINT64_MAX);
    EXPECT_EQ(line["thread_id"], line["producer_thread_id"]);
    EXPECT_EQ(line["thread_name"], "Main \"one\"");
    EXPECT_EQ(line["gpu_clock"], true);
    EXPECT_EQ(line["thread_scope"], false);
    EXPECT_NE(first.find("\"value\":0.10000000000000001,"), std::string::npos);
    const nlohmann::json unnamed = nlohmann::json::parse(second);
    EXPECT_EQ(unnamed["thread_name"], "");
    EXPECT_EQ(unnamed["category"], "unknown");
}

} // namespace journal_output_test
