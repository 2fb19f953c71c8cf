#include "stage_statistics.hpp"

#include "summary_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace RE64 {

namespace {

constexpr size_t kRankedStageLimit = 40;

// The one-element-per-line list: the key and its bracket, each element on its own line, the
// closing bracket.
template <typename Range, typename Write>
void appendLineList(std::string& out, std::string_view key, const Range& elements, size_t limit, Write&& write) {
    ProfilerDetail::openSummaryKey(out, key);
    out += "[\n";
    size_t written = 0;
    for (const auto& element : elements) {
        if (written == limit) {
            break;
        }
        out += written == 0 ? "    " : ",\n    ";
        write(element);
        written++;
    }
    out += "\n  ],\n";
}

} // namespace

void StageStatisticsBuilder::addSpan(const Event& event) {
    const std::string_view name = eventName(event);
    const std::pair<uint8_t, std::string_view> key{event.category, name};
    auto found = stages_.find(key);
    if (found == stages_.end()) {
        Statistics fresh;
        fresh.name = std::string(name);
        fresh.category = event.category;
        found = stages_.emplace(Key{event.category, std::string(name)}, std::move(fresh)).first;
    }
    const double ms = double(event.durationNs) / 1e6;
    found->second.durations.add(ms);
    found->second.totalMs += ms;
}

std::vector<Statistics> StageStatisticsBuilder::ranked() {
    std::vector<std::pair<double, Statistics>> keyed;
    keyed.reserve(stages_.size());
    for (auto& [key, statistics] : stages_) {
        const double p95 = statistics.durations.p95();
        keyed.emplace_back(p95, std::move(statistics));
    }
    stages_.clear();
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Statistics> list;
    list.reserve(keyed.size());
    for (auto& entry : keyed) {
        list.push_back(std::move(entry.second));
    }
    return list;
}

const Statistics* findStatistics(const std::vector<Statistics>& stages, uint8_t category, std::string_view name) {
    for (const Statistics& stage : stages) {
        if (stage.category == category && stage.name == name) {
            return &stage;
        }
    }
    return nullptr;
}

void addCounter(CounterMap& counters, const Event& event) {
    if (!std::isfinite(event.value)) {
        return;
    }
    const std::string_view name = eventName(event);
    auto found = counters.find(name);
    if (found == counters.end()) {
        found = counters.emplace(std::string(name), ProfilerDetail::SampleDistribution{}).first;
    }
    found->second.add(event.value);
}

void appendRankedStages(std::string& out, const std::vector<Statistics>& ranked) {
    appendLineList(out, "ranked_stages", ranked, kRankedStageLimit, [&out](const Statistics& stage) {
        ProfilerDetail::CompactMembers members(out);
        members.text("category", categoryName(stage.category));
        members.text("name", stage.name);
        members.integer("count", stage.durations.size());
        members.number("mean_ms", stage.totalMs / double(stage.durations.size()));
        members.number("p50_ms", stage.durations.percentile(0.5));
        members.number("p95_ms", stage.durations.p95());
        members.number("p99_ms", stage.durations.percentile(0.99));
        members.number("max_ms", stage.durations.maximum());
        members.close();
    });
}

void appendCounters(std::string& out, const CounterMap& counters) {
    appendLineList(out, "counters", counters, std::numeric_limits<size_t>::max(), [&out](const auto& entry) {
        const ProfilerDetail::SampleDistribution& values = entry.second;
        double sum = 0.0;
        for (const double value : values.samples()) {
            sum += value;
        }
        ProfilerDetail::CompactMembers members(out);
        members.text("name", entry.first);
        members.integer("count", values.size());
        // A counter whose every value was refused has no samples: its figures are zero, not NaN.
        members.number("mean", values.empty() ? 0.0 : sum / double(values.size()));
        members.number("min", values.percentile(0.0));
        members.number("p95", values.p95());
        members.number("max", values.maximum());
        members.number("last", values.empty() ? 0.0 : values.samples().back());
        members.close();
    });
}

} // namespace RE64

namespace RE64::RecorderStorage {

namespace {

// a + b, or the largest u64 with the flag set when the sum does not fit.
uint64_t saturatingSum(uint64_t a, uint64_t b, bool& overflow) {
    if (b > std::numeric_limits<uint64_t>::max() - a) {
        overflow = true;
        return std::numeric_limits<uint64_t>::max();
    }
    return a + b;
}

AggregateSnapshot snapshotOfShard(const Aggregates::Shard& shard) {
    AggregateSnapshot snapshot;
    snapshot.count = shard.count.load(std::memory_order_relaxed);
    snapshot.total_ns = shard.sum.load(std::memory_order_relaxed);
    snapshot.max_ns = shard.max.load(std::memory_order_relaxed);
    snapshot.min_ns = shard.min.load(std::memory_order_relaxed);
    for (uint32_t bucket = 0; bucket < Aggregates::kBuckets; bucket++) {
        snapshot.histogram[bucket] = shard.histogram[bucket].load(std::memory_order_relaxed);
    }
    return snapshot;
}

} // namespace

void AggregateSnapshot::merge(const AggregateSnapshot& other) {
    count = saturatingSum(count, other.count, arithmetic_overflow);
    total_ns = saturatingSum(total_ns, other.total_ns, arithmetic_overflow);
    for (uint32_t bucket = 0; bucket < Aggregates::kBuckets; bucket++) {
        histogram[bucket] = saturatingSum(histogram[bucket], other.histogram[bucket], arithmetic_overflow);
    }
    min_ns = std::min(min_ns, other.min_ns);
    max_ns = std::max(max_ns, other.max_ns);
    arithmetic_overflow = arithmetic_overflow || other.arithmetic_overflow;
}

AggregateMap mergeAggregates(const Aggregates& table) {
    AggregateMap stages;
    for (uint32_t index = 0; index < Aggregates::kStages; index++) {
        const Aggregates::Entry& entry = table.entry(index);
        if (entry.header.published.load(std::memory_order_acquire) == 0) {
            continue;
        }
        AggregateSnapshot merged;
        for (const Aggregates::Shard& shard : entry.shards) {
            merged.merge(snapshotOfShard(shard));
        }
        if (merged.count == 0) {
            continue;
        }
        const std::string_view name(entry.header.name, strnlen(entry.header.name, Aggregates::kNameBytes));
        stages[{std::string(name), entry.header.category}].merge(merged);
    }
    return stages;
}

void appendWholeSessionScopes(std::string& out, const Aggregates& table) {
    ProfilerDetail::openSummaryKey(out, "whole_session_scopes");
    ProfilerDetail::CompactMembers members(out);
    members.text("basis", "all_enabled_scope_calls_before_filtering_inclusive");
    members.integer("rejected_updates", table.rejectedUpdates());
    members.integer("storage_bytes", sizeof(Aggregates));
    members.integer("shards_per_stage", Aggregates::kShards);
    std::string& stages = members.member("stages");
    stages += '[';
    bool first = true;
    for (const auto& [key, snapshot] : mergeAggregates(table)) {
        if (!first) {
            stages += ',';
        }
        first = false;
        ProfilerDetail::CompactMembers stage(stages);
        stage.text("name", key.first);
        stage.text("category", categoryName(key.second));
        stage.integer("count", snapshot.count);
        stage.integer("total_ns", snapshot.total_ns);
        stage.integer("min_ns", snapshot.min_ns);
        stage.integer("max_ns", snapshot.max_ns);
        stage.flag("arithmetic_overflow", snapshot.arithmetic_overflow);
        std::string& histogram = stage.member("log2_ns_histogram");
        histogram += '[';
        for (uint32_t bucket = 0; bucket < Aggregates::kBuckets; bucket++) {
            if (bucket != 0) {
                histogram += ',';
            }
            ProfilerDetail::appendTraceInteger(histogram, snapshot.histogram[bucket]);
        }
        histogram += ']';
        stage.close();
    }
    stages += ']';
    members.close();
    out += ",\n";
}

} // namespace RE64::RecorderStorage
