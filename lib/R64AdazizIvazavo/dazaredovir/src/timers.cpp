#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <variant>

#include "blocking_queue.hpp"
#include "clock_internal.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"
#include "recomp/game_status.hpp"
#include "timer_internal.hpp"

namespace dazaredovir {

namespace state {

struct TimerPause::Impl {
    std::mutex mutex;
    std::condition_variable changed; // signalled on every flag change below
    // Guarded by mutex.
    bool paused = false;            // the timer thread has reached the checkpoint
    bool release_requested = false;
    bool released = false;          // the timer thread has left the checkpoint
    bool commit_requested = false;
    std::exception_ptr error;
    TimerState captured;
    std::optional<TimerState> prepared;
    std::vector<uint32_t> prepared_timers; // in the order of the saved image
};

} // namespace state

namespace {

using state::TimerPause;
using state::TimerState;

struct AddTimerAction {
    uint32_t timer;
};
struct RemoveTimerAction {
    uint32_t timer;
};
struct ShutdownTimerAction {};
struct PauseTimerAction {
    std::shared_ptr<TimerPause::Impl> pause;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction, ShutdownTimerAction, PauseTimerAction>;

struct TimerContext {
    std::thread thread; // started by init_timers, joined by join_timer_thread (one host thread)
    BlockingQueue<TimerAction> actions{192};
};
TimerContext timer_context;

std::mutex timer_checkpoint_submission;
bool timer_checkpoint_open = false; // guarded by timer_checkpoint_submission
std::atomic<bool> timer_checkpoint_in_use{false};
// Set by the test hook; taken by the next pause request under timer_checkpoint_submission.
std::atomic<bool> shutdown_ahead_of_next_pause{false};

constexpr uint64_t image_base = 0x80000000u;
constexpr uint64_t image_end = 0x80800000u;
// The largest signed 64-bit value divided by 1000: a microsecond conversion cannot overflow.
constexpr uint64_t max_saved_ticks = 9223372036854775ull;

// The timer fields of a guest record. The game arms timers on guest threads while the timer thread
// reads and re-arms them, so the runtime touches these fields only atomically.
struct TimerFields {
    uint64_t interval;
    uint64_t deadline;
    uint32_t mq;
    uint32_t msg;
};

OSTimer* timer_record(uint8_t* rdram, uint32_t timer) {
    return reinterpret_cast<OSTimer*>(guest_ptr(rdram, timer));
}

template <typename T>
T load(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <typename T>
void store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

TimerFields read_timer(uint8_t* rdram, uint32_t timer) {
    OSTimer* record = timer_record(rdram, timer);
    return {load(record->interval), load(record->deadline), load(record->mq), load(record->msg)};
}

void queue_action(TimerAction action) {
    if (!timer_context.actions.push(std::move(action))) {
        throw std::bad_alloc();
    }
}

// The armed timers, ordered by deadline then address. The key is a copy of the deadline taken when
// the timer was added, so a record the game re-arms while it is queued cannot corrupt the order;
// an address is held at most once (the latest arming wins).
class ActiveSet {
public:
    struct Timer {
        uint64_t deadline;
        uint32_t address;
        uint64_t interval;
        uint32_t mq;
        uint32_t msg;
    };

    bool empty() const { return timers_.empty(); }
    void clear() { timers_.clear(); }

    void add(uint8_t* rdram, uint32_t address) {
        TimerFields fields = read_timer(rdram, address);
        insert({fields.deadline, address, fields.interval, fields.mq, fields.msg});
    }

    void insert(const Timer& timer) {
        remove(timer.address);
        timers_.emplace(Key{timer.deadline, timer.address}, timer);
    }

    void remove(uint32_t address) {
        auto found = std::find_if(timers_.begin(), timers_.end(),
                                  [address](const auto& entry) { return entry.first.second == address; });
        if (found != timers_.end()) {
            timers_.erase(found);
        }
    }

    Timer take_first() {
        Timer first = timers_.begin()->second;
        timers_.erase(timers_.begin());
        return first;
    }

    std::vector<uint32_t> addresses() const {
        std::vector<uint32_t> list;
        for (const auto& entry : timers_) {
            list.push_back(entry.first.second);
        }
        return list;
    }

private:
    using Key = std::pair<uint64_t, uint32_t>;
    std::map<Key, Timer> timers_;
};

class TimerThread {
public:
    explicit TimerThread(uint8_t* rdram) : rdram_(rdram) {}

    void run() {
        set_native_thread_name("Timer Thread");
        set_native_thread_priority(ThreadPriority::VeryHigh);
        while (!step()) {
        }
        finish();
    }

private:
    // One pass of the loop; true when the thread is to end.
    bool step() {
        TimerAction action;
        while (timer_context.actions.try_pop(action)) {
            if (apply(action)) {
                return true;
            }
        }
        if (recomp::exited.load()) {
            return true;
        }
        while (active_.empty()) {
            timer_context.actions.pop(action);
            if (apply(action)) {
                return true;
            }
        }
        if (recomp::exited.load()) {
            return true;
        }

        ActiveSet::Timer timer = active_.take_first();
        // A deadline already passed fires at once, however long ago it was: converting it to a host
        // time point first would wrap when it lies before the program started.
        bool passed = static_cast<int64_t>(timer.deadline - time_now()) <= 0;
        auto wait = passed ? std::chrono::nanoseconds(-1) : ticks_to_timepoint(timer.deadline) - GuestClock::now();
        if (wait >= std::chrono::nanoseconds::zero()) {
            // Long waits are taken in slices so a far deadline cannot overflow the clock arithmetic.
            auto slice = std::min<std::chrono::nanoseconds>(wait, std::chrono::hours(1));
            bool arrived = slice < std::chrono::microseconds(1)
                               ? timer_context.actions.try_pop(action)
                               : timer_context.actions.pop_for(
                                     action, std::chrono::duration_cast<std::chrono::microseconds>(slice));
            if (arrived) {
                active_.insert(timer);
                return apply(action);
            }
            if (slice < wait) {
                active_.insert(timer);
                return false;
            }
        }

        if (recomp::exited.load()) {
            return false; // the next pass ends the loop
        }
        enqueue_external_message(timer.mq, timer.msg, false, true);
        if (timer.interval != 0) {
            // A periodic timer counts its next deadline from the moment it fired.
            timer.deadline = time_now() + timer.interval;
            store(timer_record(rdram_, timer.address)->deadline, timer.deadline);
            active_.insert(timer);
        }
        return false;
    }

    // True when the action asks the thread to end.
    bool apply(TimerAction& action) {
        if (auto* add = std::get_if<AddTimerAction>(&action)) {
            active_.add(rdram_, add->timer);
        } else if (auto* remove = std::get_if<RemoveTimerAction>(&action)) {
            active_.remove(remove->timer);
        } else if (std::holds_alternative<ShutdownTimerAction>(action)) {
            return true;
        } else {
            return checkpoint(*std::get<PauseTimerAction>(action).pause);
        }
        return false;
    }

    bool checkpoint(TimerPause::Impl& pause) {
        std::unique_lock lock(pause.mutex);
        bool shutdown = false;
        TimerAction action;
        while (timer_context.actions.try_pop(action)) {
            if (auto* add = std::get_if<AddTimerAction>(&action)) {
                active_.add(rdram_, add->timer);
            } else if (auto* remove = std::get_if<RemoveTimerAction>(&action)) {
                active_.remove(remove->timer);
            } else if (std::holds_alternative<ShutdownTimerAction>(action)) {
                shutdown = true;
            } else {
                auto nested = std::make_exception_ptr(std::logic_error("Nested timer checkpoint"));
                pause.error = nested;
                answer(*std::get<PauseTimerAction>(action).pause, nested); // its waiter must not hang
                break;
            }
        }
        if (!pause.error) {
            uint64_t guest_ticks = time_now();
            pause.captured = {guest_ticks, guest_ticks - detail::ostime_offset.load(), active_.addresses()};
        }
        pause.paused = true;
        pause.changed.notify_all();

        while (!pause.release_requested && !recomp::exited.load()) {
            pause.changed.wait_for(lock, std::chrono::milliseconds(10));
        }

        if (!pause.error) {
            const TimerState* clocks = &pause.captured;
            if (pause.commit_requested && pause.prepared) {
                // Guest memory already holds the saved image, so the live records give the order.
                active_.clear();
                for (uint32_t timer : pause.prepared_timers) {
                    active_.add(rdram_, timer);
                }
                clocks = &*pause.prepared;
            }
            // The guest clock resumes where the state says: it does not advance during a pause.
            detail::ostime_offset.store(clocks->guest_ticks - clocks->os_time);
            detail::guest_tick_offset.store(clocks->guest_ticks - raw_time_now());
        }
        pause.released = true;
        pause.changed.notify_all();
        return shutdown;
    }

    static void answer(TimerPause::Impl& pause, std::exception_ptr error) {
        std::lock_guard lock(pause.mutex);
        pause.error = error;
        pause.paused = true;
        pause.released = true;
        pause.changed.notify_all();
    }

    void finish() {
        std::lock_guard lock(timer_checkpoint_submission);
        timer_checkpoint_open = false;
        TimerAction action;
        while (timer_context.actions.try_pop(action)) {
            if (auto* pause = std::get_if<PauseTimerAction>(&action)) {
                answer(*pause->pause, std::make_exception_ptr(thread_terminated{}));
            }
        }
        active_.clear();
    }

    uint8_t* rdram_;
    ActiveSet active_; // private to the timer thread
};

} // namespace

void detail::queue_shutdown_ahead_of_next_timer_pause() {
    shutdown_ahead_of_next_pause.store(true);
}

void init_timers(uint8_t* rdram) {
    std::lock_guard lock(timer_checkpoint_submission);
    if (timer_context.thread.joinable()) {
        throw std::logic_error("The timer thread is already running");
    }
    timer_context.thread = std::thread([rdram] { TimerThread(rdram).run(); });
    timer_checkpoint_open = true;
}

void join_timer_thread() {
    if (!timer_context.thread.joinable()) {
        return;
    }
    queue_action(ShutdownTimerAction{});
    timer_context.thread.join();
    // The thread may have ended on the exit flag before it saw the shutdown request.
    TimerAction stale;
    while (timer_context.actions.try_pop(stale)) {
    }
}

namespace state {

TimerPause::TimerPause() : impl_(std::make_shared<Impl>()) {
    {
        std::lock_guard lock(timer_checkpoint_submission);
        if (!timer_checkpoint_open || recomp::exited.load()) {
            throw std::logic_error("Timer owner is not running");
        }
        if (timer_checkpoint_in_use.exchange(true)) {
            throw std::logic_error("Nested timer checkpoint");
        }
        if (shutdown_ahead_of_next_pause.exchange(false) && !timer_context.actions.push(ShutdownTimerAction{})) {
            timer_checkpoint_in_use.store(false);
            throw std::bad_alloc();
        }
        if (!timer_context.actions.push(PauseTimerAction{impl_})) {
            timer_checkpoint_in_use.store(false);
            throw std::bad_alloc();
        }
    }
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [this] { return impl_->paused; });
    if (impl_->error) {
        impl_->release_requested = true;
        impl_->changed.notify_all();
        impl_->changed.wait(lock, [this] { return impl_->released; });
        timer_checkpoint_in_use.store(false);
        std::rethrow_exception(impl_->error);
    }
}

TimerPause::~TimerPause() {
    std::unique_lock lock(impl_->mutex);
    impl_->release_requested = true;
    impl_->changed.notify_all();
    impl_->changed.wait(lock, [this] { return impl_->released; });
    timer_checkpoint_in_use.store(false);
}

const TimerState& TimerPause::captured() const {
    return impl_->captured;
}

void TimerPause::prepare(const TimerState& state, std::span<const uint8_t> image) {
    if (image.size() != image_end - image_base || state.timers.size() > 262144) {
        throw std::runtime_error("Invalid save-state timer extent");
    }
    std::set<std::pair<uint64_t, uint32_t>> ordered; // by the saved deadline, then address
    for (uint32_t timer : state.timers) {
        uint64_t address = timer;
        if (address < image_base || address % 8 != 0 || address + sizeof(OSTimer) > image_end) {
            throw std::runtime_error("Invalid save-state timer address");
        }
        OSTimer record;
        std::memcpy(&record, image.data() + (address - image_base), sizeof(record));
        uint64_t distance = record.deadline >= state.guest_ticks ? record.deadline - state.guest_ticks
                                                                 : state.guest_ticks - record.deadline;
        if (record.mq < image_base || uint64_t{record.mq} + sizeof(OSMesgQueue) > image_end ||
            record.interval > max_saved_ticks || distance > max_saved_ticks) {
            throw std::runtime_error("Invalid save-state timer message or deadline");
        }
        if (!ordered.emplace(record.deadline, timer).second) {
            throw std::runtime_error("Duplicate save-state timer");
        }
    }
    std::vector<uint32_t> timers;
    for (const auto& entry : ordered) {
        timers.push_back(entry.second);
    }
    std::lock_guard lock(impl_->mutex);
    impl_->prepared = state;
    impl_->prepared_timers = std::move(timers);
}

void TimerPause::commit() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->prepared) {
        std::terminate(); // a program error: nothing was prepared
    }
    impl_->commit_requested = true;
}

} // namespace state

} // namespace dazaredovir

using namespace dazaredovir;

extern "C" int32_t osSetTimer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq,
                              uint32_t msg) {
    OSTimer* record = timer_record(rdram, timer);
    store(record->interval, interval);
    store(record->deadline, time_now() + (countdown != 0 ? countdown : interval));
    store(record->mq, mq);
    store(record->msg, msg);
    queue_action(AddTimerAction{timer});
    return 0;
}

extern "C" int32_t osStopTimer(uint8_t*, uint32_t timer) {
    queue_action(RemoveTimerAction{timer});
    return 0;
}
