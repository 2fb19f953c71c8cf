#include "local_aot/headless_services.hpp"

#include <cstdio>

namespace dwg::local_aot {

void HeadlessServices::queue_ui_action(std::function<void()> action) { action(); }

void HeadlessServices::open_info_prompt(const std::string& header, const std::string& body, const std::string&,
                                        std::function<void()>, ButtonStyle) {
    open_notification(header, body);
}

void HeadlessServices::open_notification(const std::string& header, const std::string& body) {
    shown_ = ++generation_;
    std::fprintf(stderr, "%s: %s\n", header.c_str(), body.c_str());
    std::fflush(stderr);
}

uint64_t HeadlessServices::get_prompt_generation() { return shown_; }

// Progress texts change many times a second; without a window nobody reads them.
void HeadlessServices::update_prompt_text(const std::string&, uint64_t) {}

void HeadlessServices::close_prompt(uint64_t generation) {
    if (generation == 0 || generation == shown_) shown_ = 0;
}

std::stop_token HeadlessServices::shutdown_token() { return stop_.get_token(); }

} // namespace dwg::local_aot
