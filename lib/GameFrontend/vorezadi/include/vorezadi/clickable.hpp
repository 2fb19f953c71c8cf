#pragma once

// A plain element that turns pointer input into callbacks: clicks, left-button presses and, when
// draggable, the engine's drag events (the engine decides when motion becomes a drag).

#include "vorezadi/callback_list.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/event.hpp"

#include <functional>
#include <string_view>

namespace vorezadi {

class Clickable : public Element {
public:
    Clickable(ResourceId resource_id, Element* parent, bool draggable);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Clickable"; }
    // A part of a larger control (the slider's bar and circle) is no stop of its own: enabling it
    // again gives back its cursor and leaves its focus as it was made.
    void set_tab_stop_when_enabled(bool stop) { tab_stop_when_enabled = stop; }

    // Each refuses an empty function with std::invalid_argument.
    void add_clicked_callback(std::function<void(float, float)> callback);
    void add_pressed_callback(std::function<void(float, float)> callback);
    void add_dragged_callback(std::function<void(float, float, DragPhase)> callback);

private:
    bool tab_stop_when_enabled = true;
    CallbackList<float, float> clicked_callbacks;
    CallbackList<float, float> pressed_callbacks;
    CallbackList<float, float, DragPhase> dragged_callbacks;
};

} // namespace vorezadi
