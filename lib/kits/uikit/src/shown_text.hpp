#pragma once

// The text a text input shows, as generated (non-DOM) text children of the input: pieces of at most
// 128 characters, so that an edit reshapes and redraws only the piece it falls in.

#include "uikit/element.hpp"
#include "uikit/text.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace uikit {

class Engine;

namespace detail {

class ShownText {
public:
    explicit ShownText(Element& input) : input_(input) {}

    // Makes the pieces show `text`, replacing only those the change touches; the caret part (when
    // there is one) stays after them.
    void update(const std::string& text, Engine& engine, ElementHandle& caret);
    // The pen at a byte offset of the shown text, from its start; the whole width past the end.
    float x_of(std::size_t offset);
    // The boundary of the shown text nearest to `x` pixels from its start.
    std::size_t offset_at(float x);

private:
    std::vector<TextElement*> pieces() const;
    template <typename Visit>
    void each_shaped_piece(Visit&& visit);
    float prefix_width(const TextElement& piece, const ShapedText& shaped, std::size_t length);

    Element& input_;
    std::vector<ElementHandle> pieces_; // in order
};

} // namespace detail
} // namespace uikit
