#include "imgui_frames.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

// The library's widgets find an item's id from its label, then add the item with its rectangle.
// The test program is linked with both calls wrapped (see this folder's CMakeLists.txt), which is
// how the recorder learns every labelled item's rectangle without a hook in the library.
// The end of a window that is not a child (a popup's too) ends the library's log and empties it;
// the two calls that end one are wrapped as well, so the frame's text goes on across them.
extern "C" {
bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBB,
                                              ImGuiItemFlags extraFlags);
ImGuiID __real__ZN11ImGuiWindow5GetIDEPKcS1_(ImGuiWindow* window, const char* begin, const char* end);
void __real__ZN5ImGui3EndEv();
void __real__ZN5ImGui8EndPopupEv();
}

namespace {

struct Recorder {
    bool active = false;
    std::map<ImGuiID, std::string> labels; // of this frame's ids
    std::vector<re64_test::ImGuiFrames::Item> items;
};

Recorder recorder;

// Runs the library's end of a window and, when that ended the frame's log, opens the log again
// with the text so far; the next text starts a line of its own.
void keepFrameLog(void (*end)()) {
    if (!recorder.active || !GImGui->LogEnabled) {
        end();
        return;
    }
    const std::string kept = GImGui->LogBuffer.c_str();
    end();
    if (!GImGui->LogEnabled) {
        ImGui::LogToBuffer(0);
        GImGui->LogBuffer.append(kept.c_str());
        GImGui->LogLinePosY = kept.empty() ? FLT_MAX : -FLT_MAX;
    }
}

} // namespace

extern "C" {

void __wrap__ZN5ImGui3EndEv() { keepFrameLog(&__real__ZN5ImGui3EndEv); }

void __wrap__ZN5ImGui8EndPopupEv() { keepFrameLog(&__real__ZN5ImGui8EndPopupEv); }

bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBB,
                                              ImGuiItemFlags extraFlags) {
    if (recorder.active && id != 0) {
        const auto label = recorder.labels.find(id);
        if (label != recorder.labels.end()) {
            recorder.items.push_back({label->second, id, navBB != nullptr ? *navBB : bb, GImGui->CurrentWindow});
        }
    }
    return __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(bb, id, navBB, extraFlags);
}

ImGuiID __wrap__ZN11ImGuiWindow5GetIDEPKcS1_(ImGuiWindow* window, const char* begin, const char* end) {
    const ImGuiID id = __real__ZN11ImGuiWindow5GetIDEPKcS1_(window, begin, end);
    if (recorder.active) {
        recorder.labels[id] = end != nullptr ? std::string(begin, end) : std::string(begin);
    }
    return id;
}

} // extern "C"

namespace re64_test {

ImGuiFrames::ImGuiFrames(ImVec2 displaySize) {
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = displaySize;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

ImGuiFrames::~ImGuiFrames() { ImGui::DestroyContext(context); }

std::string ImGuiFrames::frame(const std::function<void()>& body) {
    ImGui::SetCurrentContext(context);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::Begin("Tools test", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
    // Depth 0: logging opens no tree node by itself.
    ImGui::LogToBuffer(0);
    recorder = Recorder{};
    recorder.active = true;
    body();
    recorder.active = false;
    std::string text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    GImGui->LogBuffer.clear();
    ImGui::End();
    ImGui::Render();
    lastItems = std::move(recorder.items);
    return text;
}

ImGuiFrames::Item ImGuiFrames::item(const std::string& label, size_t occurrence) const {
    for (const Item& candidate : lastItems) {
        if (candidate.label == label && occurrence-- == 0) {
            return candidate;
        }
    }
    ADD_FAILURE() << "no item \"" << label << "\" in the last frame";
    return {};
}

bool ImGuiFrames::has(const std::string& label, size_t occurrence) const {
    for (const Item& candidate : lastItems) {
        if (candidate.label == label && occurrence-- == 0) {
            return true;
        }
    }
    return false;
}

bool ImGuiFrames::isOpen(const std::string& label, size_t occurrence) const {
    const Item found = item(label, occurrence);
    return found.window != nullptr && found.window->StateStorage.GetInt(found.id, 0) != 0;
}

void ImGuiFrames::hover(const Item& item) {
    ImGui::SetCurrentContext(context);
    ImGui::GetIO().MousePos = item.rect.GetCenter();
}

void ImGuiFrames::click(const std::string& label, const std::function<void()>& body, size_t occurrence) {
    frame(body);
    hover(item(label, occurrence));
    frame(body);
    pressAt(item(label, occurrence).rect.GetCenter(), body);
}

void ImGuiFrames::pressAt(ImVec2 position, const std::function<void()>& body) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = position;
    io.MouseDown[0] = true;
    frame(body);
    frame(body);
    io.MouseDown[0] = false;
    frame(body);
}

std::string ImGuiFrames::frameWithKey(int key, const std::function<void()>& body) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    std::string text = frame(body);
    io.KeysDown[key] = false;
    return text;
}

} // namespace re64_test
