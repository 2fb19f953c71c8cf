#pragma once

// Paths that end the program print one line on stderr and exit with status 1. These run the path in
// a child process and compare exactly: status 1, nothing on stdout, the one line on stderr.

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace hook_harness {

testing::AssertionResult exits_with_line(const std::function<void()>& body, const std::string& line);

// The path returned normally (or threw into the child's runner), printing nothing on stderr.
testing::AssertionResult returns_quietly(const std::function<void()>& body);

} // namespace hook_harness
