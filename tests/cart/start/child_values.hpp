#pragma once

// Results a child process prints as "key value" lines, one a line, and the parent reads back.

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace cart_test {

// "key value" with the value in lower-case hex.
inline void print(const std::string& key, uint64_t value) {
    std::printf("%s %llx\n", key.c_str(), static_cast<unsigned long long>(value));
}

// The "key value" lines of a child's output; a later line wins.
inline std::map<std::string, std::string> values_of(const std::string& out) {
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
}

} // namespace cart_test
