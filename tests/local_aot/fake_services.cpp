#include "fake_services.hpp"

namespace dwg::local_aot::test {

void FakeServices::queue_ui_action(std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(action));
    }
    if (on_queued_) {
        on_queued_();
    }
}

void FakeServices::open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                                    std::function<void()> on_press, ButtonStyle style) {
    std::lock_guard lock(mutex_);
    shown_ = Prompt{++next_generation_, header, body, button, style, std::move(on_press)};
    events_.push_back("open " + std::to_string(next_generation_) + " " + header);
}

void FakeServices::open_notification(const std::string& header, const std::string& body) {
    std::lock_guard lock(mutex_);
    shown_ = Prompt{++next_generation_, header, body, "", ButtonStyle::Secondary, {}};
    events_.push_back("notify " + std::to_string(next_generation_) + " " + header);
}

uint64_t FakeServices::get_prompt_generation() {
    std::lock_guard lock(mutex_);
    return shown_ ? shown_->generation : 0;
}

void FakeServices::update_prompt_text(const std::string& body, uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (shown_ && shown_->generation == generation) {
        shown_->body = body;
        events_.push_back("update " + std::to_string(generation));
    } else {
        events_.push_back("stale update " + std::to_string(generation));
    }
}

void FakeServices::close_prompt(uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (shown_ && (generation == 0 || generation == shown_->generation)) {
        events_.push_back("close " + std::to_string(shown_->generation));
        shown_.reset();
    } else {
        events_.push_back("stale close " + std::to_string(generation));
    }
}

size_t FakeServices::drain() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return ran;
            }
            action = std::move(queue_.front());
            queue_.pop_front();
        }
        action();
        ++ran;
    }
}

bool FakeServices::press_button() {
    std::function<void()> on_press;
    {
        std::lock_guard lock(mutex_);
        if (!shown_ || shown_->button.empty()) {
            return false;
        }
        on_press = std::move(shown_->on_press);
        events_.push_back("press " + std::to_string(shown_->generation));
        shown_.reset();
    }
    on_press();
    return true;
}

std::optional<FakeServices::Prompt> FakeServices::shown() {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<std::string> FakeServices::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

size_t FakeServices::queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace dwg::local_aot::test
