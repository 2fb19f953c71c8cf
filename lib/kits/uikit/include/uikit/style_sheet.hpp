#pragma once

// Style sheets: rules of selectors and declarations read from CSS text, and the containers that
// documents hold. Selectors: universal, type, class, id, attribute (presence, `=`), descendant and
// child combinators, the state classes :hover :active :focus :checked :disabled, and :not() of a
// compound. A selector with a pseudo-element (`*:before`) is dropped quietly. Faults (unknown
// property, bad value or selector, unbalanced braces, !important, @-rules) drop the piece they are
// in with a diagnostic naming the source and line; the rest applies.

#include "uikit/property.hpp"
#include "uikit/property_registry.hpp"
#include "uikit/types.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uikit {

class Element;

// The dynamic states selectors can ask about.
enum class PseudoClass : uint8_t { hover = 1, active = 2, focus = 4, checked = 8, disabled = 16 };

struct CompoundSelector {
    std::string tag; // empty: any
    std::string id;
    std::vector<std::string> classes;
    struct AttributeTest {
        std::string name;
        bool has_value = false;
        std::string value;
    };
    std::vector<AttributeTest> attributes;
    uint8_t pseudo_classes = 0;              // all must be set
    std::vector<CompoundSelector> negations; // :not(), each must fail
};

struct ComplexSelector {
    enum class Combinator : uint8_t { descendant, child };
    // Rightmost first: parts[0] is the subject; combinators[i] joins parts[i] to parts[i + 1].
    std::vector<CompoundSelector> parts;
    std::vector<Combinator> combinators;
    uint32_t specificity = 0; // ids << 16 | classes, attributes and states << 8 | types
};

struct StyleRule {
    std::vector<ComplexSelector> selectors;
    std::vector<std::pair<PropertyId, Property>> declarations;
    std::string source;
    int line = 0;
};

struct StyleSheet {
    std::string source;
    std::vector<StyleRule> rules;
};

// The sheets a document styles itself with, in order; later sheets come later in the cascade.
class StyleSheetContainer {
public:
    std::vector<std::shared_ptr<const StyleSheet>> sheets;

    std::size_t rule_count() const;
    // Adds the other container's sheets after this one's.
    void merge(const StyleSheetContainer& other);
    // A new container: this one's sheets, then the other's.
    std::shared_ptr<StyleSheetContainer> combine(const StyleSheetContainer& other) const;
};

// Reads a sheet; `report` hears every diagnostic.
StyleSheet parse_style_sheet(std::string_view text, std::string source, const PropertyRegistry& registry,
                             std::vector<Diagnostic>& diagnostics, int first_line = 1);

// One selector (a comma-separated list is not one); false for anything the engine does not read
// or a pseudo-element, with `dropped_quietly` set for the latter.
bool parse_selector(std::string_view text, ComplexSelector& out, bool& dropped_quietly);

// Whether the element matches, given a way to read its dynamic states.
bool selector_matches(const ComplexSelector& selector, const Element& element);

} // namespace uikit
