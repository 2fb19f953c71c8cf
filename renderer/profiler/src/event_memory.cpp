#include "event_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace RE64 {

EventMemory::EventMemory(uint64_t events) {
    if (events == 0 || events > ~uint64_t(0) / sizeof(Event)) {
        return;
    }
    void* mapped = ::mmap(nullptr, events * sizeof(Event), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        events_ = static_cast<Event*>(mapped);
        size_ = events;
    }
}

EventMemory::~EventMemory() {
    if (events_ != nullptr) {
        ::munmap(events_, size_ * sizeof(Event));
    }
}

EventMemory::EventMemory(EventMemory&& other) noexcept
    : events_(std::exchange(other.events_, nullptr)), size_(std::exchange(other.size_, 0)) {}

EventMemory& EventMemory::operator=(EventMemory&& other) noexcept {
    if (this != &other) {
        this->~EventMemory();
        events_ = std::exchange(other.events_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void EventMemory::pretouch() {
    const auto page = uint64_t(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    volatile auto* bytes = reinterpret_cast<volatile unsigned char*>(events_);
    const uint64_t total = size_ * sizeof(Event);
    for (uint64_t offset = 0; offset < total; offset += page) {
        bytes[offset] = bytes[offset];
    }
}

} // namespace RE64
