#pragma once

// The change callbacks of the form widgets: run in the order added, the list only grows.

#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vorezadi {

template <class... Args>
class CallbackList {
public:
    // std::invalid_argument naming the widget for an empty function: it could never be called.
    void add(std::function<void(Args...)> callback, std::string_view owner) {
        if (!callback) {
            throw std::invalid_argument(std::string(owner) + ": a change callback must be callable");
        }
        callbacks.push_back(std::move(callback));
    }
    // Runs a copy of the list, so a callback may add callbacks or destroy the widget.
    template <class... Passed>
    void run(Passed&&... args) const {
        const std::list<std::function<void(Args...)>> running = callbacks;
        for (const std::function<void(Args...)>& callback : running) {
            callback(args...);
        }
    }

private:
    std::list<std::function<void(Args...)>> callbacks;
};

} // namespace vorezadi
