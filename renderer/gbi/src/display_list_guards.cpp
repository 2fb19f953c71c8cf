#include "re64/gbi/display_list_guards.hpp"

#include <stdexcept>

namespace RE64 {

void CommandBudget::exceeded() { throw std::runtime_error("Display-list command budget exceeded"); }

void ReturnStack::push(DisplayList* returnAddress) {
    if (depth_ >= MaxDepth) {
        throw std::runtime_error("Display-list call stack overflow");
    }
    entries_[depth_++] = returnAddress;
}

DisplayList* ReturnStack::pop() {
    if (depth_ == 0) {
        return nullptr;
    }
    return entries_[--depth_];
}

} // namespace RE64
