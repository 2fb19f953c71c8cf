#pragma once

// A strip of tabs: one active at a time, shown by its underline; hidden tabs are skipped when
// stepping. Used by the tabbed modal and on its own.

#include "vorezadi/element.hpp"
#include "vorezadi/label.hpp"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vorezadi {

class Tab : public Element {
public:
    Tab(ResourceId resource_id, Element* parent, int index, std::string_view label,
        std::function<void(int)> click_callback);
    void set_visible(bool visible);
    void set_selected(bool selected);
    bool is_visible() const { return visible; }
    bool is_selected() const { return selected; }
    Element* get_indicator() const { return indicator; }
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Tab"; }

private:
    Style hover_style{no_resource};
    Style checked_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    int tab_index;
    bool selected = false;
    std::function<void(int)> click_callback;
    Label* label = nullptr;
    Element* indicator = nullptr;
    bool visible = true;
};

class TabSet : public Element {
public:
    TabSet(ResourceId resource_id, Element* parent);
    int add_tab(std::string_view label);
    // Ignores an index at or past the end and the active one; a negative index deselects all.
    void set_active_tab(int index, bool notify);
    // The first visible tab from `index` in `direction`, wrapping; -1 when none is visible.
    int get_next_tab_in_direction(int index, int direction) const;
    void set_tab_visible(int index, bool visible);
    void focus_on_active_tab();
    void set_change_tab_callback(std::function<void(int)> callback);
    int get_active_tab() const { return active_tab; }
    const std::vector<Tab*>& get_tabs() const { return tabs; }
    std::string_view get_type_name() const override { return "TabSet"; }

private:
    std::vector<Tab*> tabs; // owned by the context
    std::function<void(int)> change_callback;
    int active_tab = -1;
};

} // namespace vorezadi
