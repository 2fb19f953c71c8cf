#pragma once

// A modal whose header carries a strip of tabs and whose body shows the selected tab's content,
// built on the UI frame after the tab is entered and destroyed when it is left. A tab can refuse to
// be left or closed.

#include "vorezadi/modal.hpp"
#include "vorezadi/tab_set.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorezadi {

struct TabCloseContext {
    int32_t value = 0; // 0: another tab is selected (or the dialog opened again); 1: the dialog closes
};

class TabContext {
public:
    virtual ~TabContext() = default;
    std::string name;
    std::string id;
    std::function<void(ContextId, Element*)> create;
    std::function<bool(TabCloseContext)> can_close; // optional
    std::function<void(TabCloseContext)> on_close;  // optional
};

class TabbedModal : public Modal {
public:
    static TabbedModal* create_modal(ModalType type);

    TabbedModal(ResourceId resource_id, Document* parent, ContextId context, ModalType type);

    // std::invalid_argument for a tab without a create function.
    void add_tab(const std::string& name, const std::string& id, std::function<void(ContextId, Element*)> create,
                 std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close);
    void add_tab(TabContext&& tab);
    void set_selected_tab(int index);
    void set_selected_tab(const std::string& id);
    void set_tab_visible(const std::string& id, bool visible);
    void navigate_tab_direction(int direction);
    void on_tab_change(int new_index);

    void open() override;
    bool close() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "TabbedModal"; }

    TabSet* get_tab_set() const { return tab_set; }
    int get_current_tab() const { return current_tab; }

private:
    void initialize_tab(TabContext& tab);
    int find_tab(const std::string& id) const;

    std::vector<TabContext> tabs;
    TabSet* tab_set = nullptr;
    int32_t rendered_tab = -1;
    int32_t current_tab = -1;
};

} // namespace vorezadi
