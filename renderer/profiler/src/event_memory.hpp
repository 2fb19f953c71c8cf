#pragma once

// Large event arrays mapped straight from the system: zero-filled, committed page by page as they
// are first written, and reported as missing (never thrown) when the system refuses them, so that
// start-up can turn a refusal into its failure line.

#include "event.hpp"

#include <cstdint>

namespace RE64 {

class EventMemory {
public:
    EventMemory() = default;
    explicit EventMemory(uint64_t events);
    ~EventMemory();
    EventMemory(EventMemory&& other) noexcept;
    EventMemory& operator=(EventMemory&& other) noexcept;
    EventMemory(const EventMemory&) = delete;
    EventMemory& operator=(const EventMemory&) = delete;

    bool allocated() const { return events_ != nullptr; }
    uint64_t size() const { return size_; }
    Event* data() const { return events_; }
    Event& operator[](uint64_t index) const { return events_[index]; }

    // Reads and writes back one byte of every page, so that first use on the recording path does not
    // fault.
    void pretouch();

private:
    Event* events_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace RE64
