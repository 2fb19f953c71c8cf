#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace dazaredovir {

// A multi-producer, multi-consumer FIFO with blocking and timed takes. A ring buffer that only
// grows, so pushing allocates nothing once the queue has held its largest backlog.
template <typename T>
class BlockingQueue {
public:
    explicit BlockingQueue(size_t initial_capacity) { ring_.resize(initial_capacity == 0 ? 1 : initial_capacity); }

    // False when the ring could not grow (allocation failure); the item is not queued.
    bool push(T item) {
        {
            std::lock_guard lock(mutex_);
            if (count_ == ring_.size() && !grow()) {
                return false;
            }
            ring_[(head_ + count_) % ring_.size()] = std::move(item);
            ++count_;
        }
        ready_.notify_one();
        return true;
    }

    bool try_pop(T& out) {
        std::lock_guard lock(mutex_);
        return take(out);
    }

    // Waits without limit for an item.
    void pop(T& out) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return count_ != 0; });
        take(out);
    }

    // Waits up to `timeout` for an item; a zero timeout tries once.
    template <typename Rep, typename Period>
    bool pop_for(T& out, std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return count_ != 0; })) {
            return false;
        }
        return take(out);
    }

    size_t size() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    bool take(T& out) {
        if (count_ == 0) {
            return false;
        }
        out = std::move(ring_[head_]);
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return true;
    }

    bool grow() {
        try {
            std::vector<T> bigger(ring_.size() * 2);
            for (size_t i = 0; i < count_; ++i) {
                bigger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
            }
            ring_ = std::move(bigger);
            head_ = 0;
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_; // signalled on every push
    std::vector<T> ring_;           // guarded by mutex_
    size_t head_ = 0;               // guarded by mutex_
    size_t count_ = 0;              // guarded by mutex_
};

} // namespace dazaredovir
