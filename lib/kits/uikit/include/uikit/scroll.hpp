#pragma once

// Overflow and scrolling. An element whose overflow is not visible clips its descendants to its
// padding box (for painting and hit testing); with auto or scroll it is a scroll container with
// generated non-DOM children `scrollbarvertical` / `scrollbarhorizontal`, each holding
// `slidertrack`, `sliderbar`, `sliderarrowdec` and `sliderarrowinc`, styled by the document's
// sheet. A bar's width (vertical) or height (horizontal) comes from the sheet and is taken from
// the client area; auto shows a bar only when the content overflows, scroll always.
//
// Scroll offsets stay between 0 and the extent less the client size, also after the content or
// the size changes. Changing an offset moves every queried position below the container at once,
// without a layout.

#include "uikit/element.hpp"
#include "uikit/layout.hpp"

namespace uikit {

// overflow hidden, auto or scroll on either axis; a text input always clips its text.
bool clips_content(const Element& element);
bool is_scroll_container(const Element& element);

float scroll_left(const Element& element);
float scroll_top(const Element& element);
// The scrollable extent: the padding box or the content with the end padding, whichever is larger.
float scroll_width(const Element& element);
float scroll_height(const Element& element);
// Clamped to the range; an instant change also stops a smooth scroll of the element.
void set_scroll_left(Element& element, float left);
void set_scroll_top(Element& element, float top);

// The region that clips the element: the intersection of the client areas of its clipping
// ancestors, in context pixels, up to an open select list (which lies above its ancestors' clips).
// False when nothing clips it.
bool clip_region(const Element& element, Rectangle& region);

enum class ScrollBehaviour : uint8_t { instant, smooth };
// Scrolls every ancestor that clips so that the element's border box comes into view with the
// nearest alignment on both axes. Smooth scrolls ease out over 200 ms of the system interface's
// clock, advanced by each context update; a new request retargets from the current position and an
// instant one cancels. An element that is not laid out changes nothing.
void scroll_into_view(Element& element, ScrollBehaviour behaviour = ScrollBehaviour::instant);

// Moves the smooth scrolls of the document's scroll containers to `now` (seconds of the system
// interface's clock); the context's update calls this.
void advance_smooth_scrolls(Element& root, double now);

inline constexpr double smooth_scroll_seconds = 0.2;

} // namespace uikit
