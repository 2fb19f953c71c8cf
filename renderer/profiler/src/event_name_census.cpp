#include "event_name_census.hpp"

#include <algorithm>

namespace RE64 {

void EventNameCensus::observe(const Event& event) { counting_[eventName(event)]++; }

void EventNameCensus::finish() {
    sorted_.assign(counting_.begin(), counting_.end());
    // string_view compares as memcmp does: byte-wise, unsigned.
    std::sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    counting_.clear();
}

bool EventNameCensus::matchesPrefix(std::string_view prefix) const {
    // The names that begin with the prefix sort at or right after it.
    const auto first = std::lower_bound(sorted_.begin(), sorted_.end(), prefix,
                                        [](const auto& entry, std::string_view key) { return entry.first < key; });
    return first != sorted_.end() && first->first.starts_with(prefix);
}

} // namespace RE64
