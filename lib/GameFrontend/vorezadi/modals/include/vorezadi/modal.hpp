#pragma once

// A dialog in a UI context of its own: a full-screen overlay, a centred framed box with a header bar
// and a body that callers fill, and a strip of button prompts along the bottom of the screen for
// the menu actions the modal answers. The prompts show the bindings of the device in use and are
// rendered again when the device or its profile changes while the modal is open.
//
// Every operation except create_modal needs the modal's context open on the calling thread.

#include "vorezadi/config_header_footer.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/event.hpp"
#include "vorezadi/ui_context.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace vorezadi {

enum class ModalType : uint32_t {};

struct MenuActionCallback {
    std::function<void()> callback;
    std::string label; // empty: the action runs but shows no prompt
};

class Modal;

// Covers everything behind the modal and swallows its pointer events.
class ModalOverlay : public Element {
public:
    ModalOverlay(ResourceId resource_id, Element* parent, Modal* modal);
    void process_event(const Event&) override {}
    std::string_view get_type_name() const override { return "ModalOverlay"; }

private:
    Modal* modal_;
};

// The order in which the footer shows the prompts, whatever the order of registration.
inline constexpr MenuAction menu_action_order[] = {MenuAction::Accept,  MenuAction::Back,     MenuAction::Toggle,
                                                   MenuAction::TabLeft, MenuAction::TabRight, MenuAction::Apply};

class Modal : public Element {
public:
    // A new hidden context holding a new modal; the context owns it.
    static Modal* create_modal(ModalType type);

    Modal(ResourceId resource_id, Document* parent, ContextId context, ModalType type);
    ~Modal() override;

    virtual void open();
    // Hides the context when shown; clears the open flag and runs the on-close callback either way.
    virtual bool close();

    void set_on_close_callback(std::function<void()> callback);
    // std::invalid_argument for an empty callback. Renders the prompts again.
    void set_menu_action_callback(MenuAction action, std::function<void()> callback, std::string label);
    void remove_menu_action_callback(MenuAction action);
    // Rebuilds the footer from the current device's bindings.
    void render_menu_actions();

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Modal"; }

    bool is_open() const { return open_flag; }
    Element* get_footer() const { return footer; }

protected:
    bool open_flag = false;

public:
    Element* frame = nullptr;
    ConfigHeaderFooter* header = nullptr;
    ModalOverlay* overlay = nullptr;
    Element* body = nullptr;

protected:
    Element* footer = nullptr; // created by the first prompt rendering
    ModalType modal_type{};
    std::function<void()> on_close_callback;
    std::unordered_map<MenuAction, MenuActionCallback> menu_action_callbacks;
    int32_t prompt_device = 2;
    int32_t prompt_profile = -1;

public:
    ContextId context;
};

} // namespace vorezadi
