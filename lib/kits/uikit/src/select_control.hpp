#pragma once

// The state of one select, kept in its control slot. It listens on the select for clicks and
// keys, and while open on its document (capturing) for clicks elsewhere.

#include "uikit/element.hpp"
#include "uikit/factory.hpp"

#include <string>
#include <vector>

namespace uikit::detail {

// Keeps the engine's list of open select lists, which hit testing puts above their documents.
void note_open_list(Element& list, bool open);

class SelectState final : public ElementAspect, public EventListener {
public:
    explicit SelectState(Element& select);
    ~SelectState() override;

    void ProcessEvent(Event& event) override;
    void OnDetach(Element* element) override;
    // Makes the generated value, arrow and list; done once the state sits in its slot, since the
    // new children are reported as tree changes.
    void build();

    // Moves the select's option children into the list, then refreshes the choice.
    void adopt_options();
    // The shown text and "value" follow the chosen option (the first when none is chosen).
    void refresh();
    // "value" was set from outside: the option with that value is chosen; an unknown value is
    // put back.
    void value_set_from_code();
    // True once after a value set from code changed the choice.
    bool take_pending_change();
    bool is_open() const { return open_; }
    void set_open(bool open);
    Element* chosen() const { return chosen_.get(); }
    Element* list() const { return box_.get(); }

private:
    std::vector<Element*> options() const;
    void choose(Element& option);
    void write_value(const std::string& value);
    void listen_on_document(bool on);

    Element& select_;
    ElementHandle value_;
    ElementHandle value_text_;
    ElementHandle box_;
    ElementHandle chosen_;
    // Not a handle: a document being destroyed reads null through handles before it has let go of
    // its listeners (its children, this select among them, go first). Cleared when it lets go.
    Element* listened_document_ = nullptr;
    bool open_ = false;
    bool adopting_ = false;
    bool writing_ = false;
    bool change_pending_ = false;
    std::string known_value_; // the value as last chosen
};

} // namespace uikit::detail
