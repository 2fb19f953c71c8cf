#pragma once

// Reading the health reporter's lines back in tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace re64_test {

using HealthFields = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> splitLines(const std::string& text);
// The key=value pairs after "RE64_HEALTH", in order.
HealthFields parseHealthLine(const std::string& line);
std::string field(const HealthFields& fields, const std::string& key);
// The keys of a report line in the order the reporter must print them.
std::vector<std::string> reportKeys();
// Sum of every stage's n over the report lines of `text`.
uint64_t sumOfSamples(const std::string& text);

} // namespace re64_test
