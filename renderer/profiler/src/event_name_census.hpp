#pragma once

// How many retained events carry each name: taken in the summary's pass, it tells a reader which
// producers spoke at all and answers the summary's questions about families of names.

#include "event.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace RE64 {

class EventNameCensus {
public:
    // The names point into the events, which outlive the census.
    void observe(const Event& event);
    // After the pass: the names in byte-wise ascending order.
    void finish();

    // Some retained name is at least as long as `prefix` and begins with it. After finish.
    bool matchesPrefix(std::string_view prefix) const;
    const std::vector<std::pair<std::string_view, uint64_t>>& counts() const { return sorted_; }

private:
    std::unordered_map<std::string_view, uint64_t> counting_;
    std::vector<std::pair<std::string_view, uint64_t>> sorted_;
};

} // namespace RE64
