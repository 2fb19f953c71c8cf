#pragma once

// What a label stands for, so that a click or focus on a label can go to its control.

namespace uikit {
class Document;
class Element;
} // namespace uikit

namespace vorezadi {

// For a "label": the element its "for" attribute names (looked up in the label's document; null
// when none has that id or the lookup gives the label itself), or, without "for", the first
// "input", "button", "progress", "textarea", "select" or "progressbar" among its descendants,
// depth first, children in order (null when there is none). Any other element comes back
// unchanged. The document is not used.
uikit::Element* get_target(uikit::Document* document, uikit::Element* element);

} // namespace vorezadi
