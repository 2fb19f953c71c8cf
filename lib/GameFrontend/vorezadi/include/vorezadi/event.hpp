#pragma once

// The UI's own event value, built from engine events or by the UI itself (Enable, Update).

#include "vorezadi/style_values.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace vorezadi {

// Also the bit number in an element's event mask.
enum class EventType : uint32_t {
    None,
    Click,
    Focus,
    Hover,
    Enable,
    Drag,
    Text,
    Update,
    Navigate,
    MouseButton,
    MenuAction,
};

constexpr uint32_t event_mask(EventType type) { return 1u << static_cast<uint32_t>(type); }

enum class DragPhase : uint32_t { None, Start, Move, End };
enum class MenuAction : uint32_t { None, Accept, Apply, Back, Toggle, TabLeft, TabRight };

struct EventClick {
    float x = 0.0f;
    float y = 0.0f;
};
struct EventFocus {
    bool active = false;
};
struct EventHover {
    bool active = false;
};
struct EventEnable {
    bool active = false;
};
struct EventDrag {
    float x = 0.0f;
    float y = 0.0f;
    DragPhase phase = DragPhase::None;
};
struct EventText {
    std::string text;
};
struct EventNavigate {
    NavDirection direction = NavDirection::Up;
};
struct EventMouseButton {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t button = 0;
    bool pressed = false;
};
struct EventMenuAction {
    MenuAction action = MenuAction::None;
};

struct Event {
    EventType type = EventType::None;
    std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText, EventNavigate,
                 EventMouseButton, EventMenuAction, std::monostate>
        variant = std::monostate{};

    static Event update() { return {EventType::Update, std::monostate{}}; }
};

} // namespace vorezadi
