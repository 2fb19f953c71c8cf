#pragma once

// The node of every UI tree: a style whose properties are applied at once to one engine element.

#include "vorezadi/style.hpp"

#include <string>

namespace vorezadi {

class Element : public Style {
public:
    bool is_element() const override { return true; }
    // The id last given with `set_id` (empty at first); also the engine element's id.
    const std::string& get_id() const { return id; }

protected:
    using Style::Style;

private:
    std::string id;
};

} // namespace vorezadi
