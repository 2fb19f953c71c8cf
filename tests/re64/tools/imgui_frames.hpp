#pragma once

// Headless Dear ImGui frames for the developer tools' tests: a context of its own with no backend,
// every frame's rendered text captured through the library's text log, and a recorder of the
// rectangle of every labelled item so a test can hover and click it by its label.

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace re64_test {

class ImGuiFrames {
public:
    // A labelled item of the last frame: its full label ("##" parts included), id, rectangle and the
    // window it is in.
    struct Item {
        std::string label;
        ImGuiID id = 0;
        ImRect rect;
        ImGuiWindow* window = nullptr;
    };

    explicit ImGuiFrames(ImVec2 displaySize = ImVec2(1280, 4000));
    ~ImGuiFrames();
    ImGuiFrames(const ImGuiFrames&) = delete;
    ImGuiFrames& operator=(const ImGuiFrames&) = delete;

    // One frame: `body` runs inside a window that covers the display. Returns the frame's text, one
    // line per row of items (items on one row joined by a space).
    std::string frame(const std::function<void()>& body);

    // The n-th item of the last frame with this label; fails the test and returns an empty item
    // when there is none.
    Item item(const std::string& label, size_t occurrence = 0) const;
    bool has(const std::string& label, size_t occurrence = 0) const;
    // Whether the tree node or collapsing header is open in its window's storage.
    bool isOpen(const std::string& label, size_t occurrence = 0) const;

    // Puts the mouse over the item for the next frame.
    void hover(const Item& item);
    // The n-th item with this label clicked: a frame that settles any scroll asked for, one with the
    // mouse over the item, then a press and a release over it.
    void click(const std::string& label, const std::function<void()>& body, size_t occurrence = 0);
    // Two frames with the mouse held at `position` (its press reaches the item under it), then one
    // frame released.
    void pressAt(ImVec2 position, const std::function<void()>& body);
    // One frame with the key (a native key index) held down; it counts as pressed in that frame.
    std::string frameWithKey(int key, const std::function<void()>& body);

    const std::vector<Item>& items() const { return lastItems; }

private:
    ImGuiContext* context = nullptr;
    std::vector<Item> lastItems;
};

} // namespace re64_test
