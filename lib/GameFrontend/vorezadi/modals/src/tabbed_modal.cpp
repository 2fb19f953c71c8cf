#include "vorezadi/tabbed_modal.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/document.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <stdexcept>

namespace vorezadi {

TabbedModal* TabbedModal::create_modal(ModalType type) {
    const ContextId context = create_context();
    context.open();
    Document* root = context.get_root_element();
    const ResourceId id = context.create_resource_impl(true);
    auto* modal =
        static_cast<TabbedModal*>(context.add_resource_impl(id, std::make_unique<TabbedModal>(id, root, context, type)));
    context.close();
    return modal;
}

TabbedModal::TabbedModal(ResourceId resource_id, Document* parent, ContextId context_id, ModalType type)
    : Modal(resource_id, parent, context_id, type) {
    set_menu_action_callback(
        MenuAction::Back,
        [this] {
            if (tab_set != nullptr) {
                tab_set->focus_on_active_tab();
            }
        },
        "Back");
    set_menu_action_callback(MenuAction::TabLeft, [this] { navigate_tab_direction(-1); }, "Previous Tab");
    set_menu_action_callback(MenuAction::TabRight, [this] { navigate_tab_direction(1); }, "Next Tab");
}

void TabbedModal::add_tab(const std::string& name, const std::string& id,
                          std::function<void(ContextId, Element*)> create, std::function<bool(TabCloseContext)> can_close,
                          std::function<void(TabCloseContext)> on_close) {
    TabContext tab;
    tab.name = name;
    tab.id = id;
    tab.create = std::move(create);
    tab.can_close = std::move(can_close);
    tab.on_close = std::move(on_close);
    add_tab(std::move(tab));
}

void TabbedModal::add_tab(TabContext&& tab) {
    if (!tab.create) {
        throw std::invalid_argument("a tab needs a function that builds its content");
    }
    tabs.push_back(std::move(tab));
    initialize_tab(tabs.back());
}

void TabbedModal::initialize_tab(TabContext& tab) {
    if (tab_set == nullptr) {
        header->set_padding_left(0, Unit::Dp);
        tab_set = create_element<TabSet>(header->left);
        tab_set->set_change_tab_callback([this](int index) { on_tab_change(index); });
    }
    tab_set->add_tab(tab.name);
}

int TabbedModal::find_tab(const std::string& id) const {
    for (size_t i = 0; i < tabs.size(); i++) {
        if (tabs[i].id == id) {
            return int(i);
        }
    }
    return -1;
}

void TabbedModal::set_selected_tab(int index) {
    if (tab_set != nullptr) {
        tab_set->set_active_tab(index, true);
    }
}

void TabbedModal::set_selected_tab(const std::string& id) {
    const int index = find_tab(id);
    if (index >= 0) {
        set_selected_tab(index);
    }
}

void TabbedModal::set_tab_visible(const std::string& id, bool visible) {
    const int index = find_tab(id);
    if (index >= 0 && tab_set != nullptr) {
        tab_set->set_tab_visible(index, visible);
    }
}

void TabbedModal::navigate_tab_direction(int direction) {
    if (tabs.empty() || tab_set == nullptr) {
        return;
    }
    const int next = tab_set->get_next_tab_in_direction(tab_set->get_active_tab(), direction);
    tab_set->set_active_tab(next, true);
    if (current_tab == next) {
        tab_set->focus_on_active_tab();
    }
}

void TabbedModal::on_tab_change(int new_index) {
    const bool valid = current_tab >= 0 && current_tab < int(tabs.size());
    if (valid) {
        // Copies: a tab's function may add tabs.
        const auto can_close = tabs[current_tab].can_close;
        if (can_close && !can_close(TabCloseContext{0})) {
            tab_set->set_active_tab(current_tab, false);
            return;
        }
        const auto on_close = tabs[current_tab].on_close;
        if (on_close) {
            on_close(TabCloseContext{0});
        }
    }
    current_tab = new_index;
}

void TabbedModal::open() {
    Modal::open();
    if (tab_set != nullptr) {
        tab_set->focus_on_active_tab();
        on_tab_change(tab_set->get_active_tab());
    }
}

bool TabbedModal::close() {
    if (current_tab >= 0 && current_tab < int(tabs.size())) {
        const auto can_close = tabs[current_tab].can_close;
        if (can_close && !can_close(TabCloseContext{1})) {
            return false;
        }
        const auto on_close = tabs[current_tab].on_close;
        if (on_close) {
            on_close(TabCloseContext{1});
        }
    }
    return Modal::close();
}

void TabbedModal::process_event(const Event& event) {
    if (event.type == EventType::Update && rendered_tab != current_tab) {
        body->clear_children();
        if (current_tab >= 0 && current_tab < int(tabs.size())) {
            const auto create = tabs[current_tab].create;
            create(context, body);
        }
        rendered_tab = current_tab;
    }
    Modal::process_event(event);
}

} // namespace vorezadi
