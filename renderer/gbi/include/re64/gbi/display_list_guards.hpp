#pragma once

// Limits that keep a faulty or hostile display list from hanging the graphics thread or exhausting
// memory: a per-task command budget, charged once per dispatched command, and a bounded stack of
// return addresses for called lists. Both end the walk with std::runtime_error.

#include "re64/gbi/display_list.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace RE64 {

class CommandBudget {
public:
    // Far more commands than any real task runs (a frame has a few hundred thousand at most), few
    // enough that an endless list fails within seconds.
    static constexpr uint64_t MaxCommandsPerTask = uint64_t(1) << 24;

    explicit CommandBudget(uint64_t limit = MaxCommandsPerTask) : limit_(limit) {}

    // A new task starts with the whole budget.
    void startTask() { used_ = 0; }
    // Counts one command; the one past the limit throws "Display-list command budget exceeded".
    void charge() {
        if (used_ >= limit_) {
            exceeded();
        }
        ++used_;
    }
    uint64_t used() const { return used_; }
    uint64_t limit() const { return limit_; }

private:
    [[noreturn]] static void exceeded();

    uint64_t limit_;
    uint64_t used_ = 0;
};

class ReturnStack {
public:
    static constexpr size_t MaxDepth = 256;

    // Throws "Display-list call stack overflow" when MaxDepth addresses are held already.
    void push(DisplayList* returnAddress);
    // The most recent address, or null when the stack is empty.
    DisplayList* pop();
    void clear() { depth_ = 0; }
    size_t depth() const { return depth_; }

private:
    std::array<DisplayList*, MaxDepth> entries_{};
    size_t depth_ = 0;
};

} // namespace RE64
