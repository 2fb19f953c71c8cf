#pragma once

// The UI renderer reports what it was making, followed by the device's reason.

#include "rhi/render_creation.hpp"

#include <utility>

namespace vorezadi::ui_render {

template <typename Make>
auto made_or_thrown(const char* failure, Make make) -> decltype(make()) {
    return rhi::created(failure, std::move(make));
}

} // namespace vorezadi::ui_render
