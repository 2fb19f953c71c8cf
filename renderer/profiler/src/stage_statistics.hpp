#pragma once

// The summary's raw statistics: per-stage durations of the retained spans (ranked by p95), per-counter
// values, and the recorder's whole-run table of every enabled scope call merged per stage.

#include "aggregates.hpp"
#include "event.hpp"
#include "sample_distribution.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RE64 {

struct Statistics {
    std::string name;
    uint8_t category = 0;
    ProfilerDetail::SampleDistribution durations; // ms, in retained order
    double totalMs = 0.0;
};

// Gathers one Statistics per (category, name) of the duration spans, then ranks them.
class StageStatisticsBuilder {
public:
    // A retained duration event with a non-zero duration.
    void addSpan(const Event& event);
    // The entries in key order (category, then name byte-wise), sorted by p95 largest first; equal
    // p95s keep no defined order.
    std::vector<Statistics> ranked();

private:
    using Key = std::pair<uint8_t, std::string>;
    struct KeyOrder {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return a.first != b.first ? a.first < b.first : std::string_view(a.second) < std::string_view(b.second);
        }
    };
    std::map<Key, Statistics, KeyOrder> stages_;
};

// The first entry of the list with this category and exactly this name; null when absent.
const Statistics* findStatistics(const std::vector<Statistics>& stages, uint8_t category, std::string_view name);

// Counter values by name (byte-wise ascending), in retained order.
using CounterMap = std::map<std::string, ProfilerDetail::SampleDistribution, std::less<>>;
void addCounter(CounterMap& counters, const Event& event);

// The "ranked_stages" lines (the first 40 of the ranked list) and the "counters" lines.
void appendRankedStages(std::string& out, const std::vector<Statistics>& ranked);
void appendCounters(std::string& out, const CounterMap& counters);

} // namespace RE64

namespace RE64::RecorderStorage {

// One slot's shards merged, or several slots of one stage. Sums saturate at the largest u64 and set
// the overflow flag.
struct AggregateSnapshot {
    uint64_t count = 0;
    uint64_t total_ns = 0;
    uint64_t max_ns = 0;
    uint64_t min_ns = ~uint64_t(0);
    std::array<uint64_t, Aggregates::kBuckets> histogram{};
    bool arithmetic_overflow = false;

    void merge(const AggregateSnapshot& other);
};

// Keyed by name (byte-wise), then category.
using AggregateMap = std::map<std::pair<std::string, uint8_t>, AggregateSnapshot>;

// The published slots with a non-zero count, merged per (name, category). Read after every producer
// has stopped, so without locks.
AggregateMap mergeAggregates(const Aggregates& table);

// The "whole_session_scopes" line.
void appendWholeSessionScopes(std::string& out, const Aggregates& table);

} // namespace RE64::RecorderStorage
