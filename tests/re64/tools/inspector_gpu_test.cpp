// The developer overlay in one real renderer application (the production components, validation on)
// on a window of the test's own X server: opened and closed with F1 as a user presses it, drawn over
// the presented picture, fed the window's events (none while a file dialog is open), and freed while
// the present thread keeps drawing.
#include "application_fixture.hpp"
#include "headless_components.hpp"

#include "re64/tools/camera_controller.hpp"
#include "re64/tools/debugger_inspector.hpp"
#include "re64/gbi/display_list.hpp"
#include "gizmo/gizmo.hpp"
#include "re64/frame/draw_call_key.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/app/inspector.hpp"
#include "re64/tools/preset_library_inspector.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/portal_bus.hpp"
#include "test_support/private_display.hpp"
#include "test_support/run_program.hpp"
#include "test_support/vulkan_validation.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines names the other headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Success
#undef None

// The text of the overlay's frames, kept while `captureFrameText` is on: the log opened by a hook
// after each new frame is read out when the first window that is not a child ends (the library ends
// the log there). The program is linked with the library's window end wrapped (see CMakeLists.txt).
namespace {
bool captureFrameText = false;
std::string capturedFrameText;
} // namespace

extern "C" {
void __real__ZN5ImGui3EndEv();
void __wrap__ZN5ImGui3EndEv() {
    if (captureFrameText && GImGui->LogEnabled) {
        capturedFrameText += GImGui->LogBuffer.c_str();
    }
    __real__ZN5ImGui3EndEv();
}
}

namespace {

using RE64::Application;

constexpr uint32_t PictureAddress = 0x100000;
constexpr int Width = 320;
constexpr int Height = 240;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

class InspectorOverlay : public testing::Test {
protected:
    // One X server, window and application for the whole program: set-up compiles the renderer's
    // pipelines on the software driver, which is most of the program's time.
    static void SetUpTestSuite() {
        display = new dwg::test::PrivateDisplay();
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("overlay", 0, 0, Width, Height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        temp = new dwg::test::TempFolder("re64-overlay");
        // The application's own file dialogs, answered by a stand-in portal on a bus of the test's own.
        portal = new dwg::test::PortalBus();
        setenv("DBUS_SESSION_BUS_ADDRESS", portal->address().c_str(), 1);
        console = new re64_test::ConsoleImage();
        // A 320 x 240 16-bit picture in RDRAM, shown by the VI.
        console->vi = {2, PictureAddress + Width * 2, uint32_t(Width), 0, 0, 0, 0, 0, 0, (108u << 16) | 748u,
                       (37u << 16) | 511u, 0, 0x200, 0x400};
        RE64::ApplicationConfiguration configuration = re64_test::quietConfiguration();
        configuration.appPath = temp->path() / "re64";
        app = new Application(console->core(window), configuration,
                              re64_test::makeWindowComponents(nullptr));
        app->userConfig.developerMode = true;
        ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
        app->updateScreen(); // installs the developer event filter
    }
    static void TearDownTestSuite() {
        if (app != nullptr) {
            app->end();
        }
        delete app;
        delete console;
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        delete portal;
        delete temp;
        delete display;
    }

    // Each case opens the overlay itself onto the layout a first opening has: one left open, or a
    // layout saved by an earlier case of the process, would move or fold its windows.
    void SetUp() override {
        ASSERT_NE(app, nullptr);
        if (overlayOpen()) {
            ASSERT_TRUE(pressUntil("F1", [] { return !overlayOpen(); }));
        }
        std::filesystem::remove(temp->path() / "re64" / "re64-imgui.ini");
    }

    static RE64::Inspector* overlay() {
        return dynamic_cast<RE64::Inspector*>(app->presentQueue->inspector());
    }
    static bool overlayOpen() {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        return app->presentQueue->inspector() != nullptr;
    }

    // One overlay frame, built as the state editor builds its own.
    static void buildFrame(const std::function<void()>& body) {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        RE64::Inspector* open = overlay();
        ASSERT_NE(open, nullptr);
        open->newFrame();
        body();
        open->endFrame();
    }

    // A new picture for the VI to show (one pixel changes), so the frame state publishes a present.
    static void present(bool waitUntilShown = true) {
        static uint8_t flip = 0;
        console->rdram[PictureAddress + (Width * Height - 1) * 2 + 1] = ++flip & 1;
        app->updateScreen();
        if (waitUntilShown) {
            app->presentQueue->waitForIdle();
        }
    }

    // A real key press through the X server; events are pumped until `done` holds.
    static bool pressUntil(const char* key, const std::function<bool()>& done) {
        return sendKeyUntil("key", key, done);
    }

    // xdotool's `action` ("key", "keydown" or "keyup") for `key` on the window, then events are
    // pumped until `done` holds.
    static bool sendKeyUntil(const char* action, const char* key, const std::function<bool()>& done) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info)) {
            return false;
        }
        const std::string xid = std::to_string(info.info.x11.window);
        auto sent = dwg::test::run_program({"xdotool", "windowfocus", "--sync", xid, action, key});
        if (!sent.exited || sent.status != 0) {
            ADD_FAILURE() << sent.err;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            SDL_Event event;
            SDL_WaitEventTimeout(&event, 10);
        }
        return done();
    }

    // xdotool's mouse `action` on the window, then events are pumped until `done` holds.
    static bool mouseUntil(std::vector<std::string> action, const std::function<bool()>& done) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info)) {
            return false;
        }
        std::vector<std::string> command{"xdotool", "windowfocus", "--sync", std::to_string(info.info.x11.window)};
        if (action.front() == "mousemove") {
            action.insert(action.begin() + 1, {"--window", std::to_string(info.info.x11.window)});
        }
        command.insert(command.end(), action.begin(), action.end());
        auto sent = dwg::test::run_program(command);
        if (!sent.exited || sent.status != 0) {
            ADD_FAILURE() << sent.err;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            SDL_Event event;
            SDL_WaitEventTimeout(&event, 10);
        }
        return done();
    }
    // Where the overlay's platform backend reads the mouse: SDL's global position, which SDL updates
    // only as it handles the server's events, less the window's position.
    static bool mouseAt(int x, int y) {
        int atX = 0;
        int atY = 0;
        int windowX = 0;
        int windowY = 0;
        SDL_GetGlobalMouseState(&atX, &atY);
        SDL_GetWindowPosition(window, &windowX, &windowY);
        return atX - windowX == x && atY - windowY == y;
    }

    // The window's pixel as the X server holds it.
    static Rgb pixel(int x, int y) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info)) {
            ADD_FAILURE() << SDL_GetError();
            return {};
        }
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            ADD_FAILURE() << "XGetImage failed";
            return {};
        }
        const unsigned long value = XGetPixel(image, 0, 0);
        const auto channel = [value](unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift;
            }
            return uint8_t((value >> shift) & mask);
        };
        const Rgb rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
        XDestroyImage(image);
        return rgb;
    }

    static void testWindow() {
        ImGui::SetNextWindowPos(ImVec2(40, 40), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(120, 80), ImGuiCond_Always);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(255, 0, 255, 255));
        ImGui::Begin("Test window");
        ImGui::End();
        ImGui::PopStyleColor();
    }

    static inline dwg::test::PrivateDisplay* display = nullptr;
    static inline SDL_Window* window = nullptr;
    static inline dwg::test::TempFolder* temp = nullptr;
    static inline re64_test::ConsoleImage* console = nullptr;
    static inline Application* app = nullptr;
    static inline dwg::test::PortalBus* portal = nullptr;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SDL_Event eventOfType(uint32_t type) {
    SDL_Event event{};
    event.type = type;
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event.key.keysym.scancode = SDL_SCANCODE_A;
        event.key.keysym.sym = SDLK_a;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.button.button = SDL_BUTTON_LEFT;
        break;
    case SDL_MOUSEWHEEL:
        event.wheel.y = 1;
        break;
    case SDL_TEXTINPUT:
        event.text.text[0] = 'a';
        break;
    case SDL_WINDOWEVENT:
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    default:
        break;
    }
    return event;
}

TEST(InspectorOverlayResults, AFailingBackendCallIsPrintedAndWorkGoesOn) {
    testing::internal::CaptureStderr();
    RE64::Inspector::checkVulkanResult(VK_SUCCESS);
    RE64::Inspector::checkVulkanResult(VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ImGui Vulkan Backend failed with error code 0xFFFFFFFC.\n");
}

TEST_F(InspectorOverlay, OpensWithF1DrawsOverThePictureTakesWhatItWantsAndFreesSafely) {
    const std::filesystem::path layout = temp->path() / "re64" / "re64-imgui.ini";
    {
        SCOPED_TRACE("F1 opens the overlay, the next closes it, the third brings the moved window back");
        ASSERT_TRUE(pressUntil("F1", overlayOpen));
        EXPECT_TRUE(app->inspectorOpened.load());
        buildFrame([] {
            ImGui::SetNextWindowPos(ImVec2(200, 150), ImGuiCond_Always);
            ImGui::Begin("Layout window");
            ImGui::End();
        });
        present();
        ASSERT_TRUE(pressUntil("F1", [] { return !overlayOpen(); }));
        const std::string saved = readFile(layout);
        EXPECT_NE(saved.find("[Window][Layout window]\nPos=200,150\n"), std::string::npos) << saved;

        ASSERT_TRUE(pressUntil("F1", overlayOpen));
        ImVec2 restored;
        buildFrame([&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
            ImGui::Begin("Layout window");
            restored = ImGui::GetWindowPos();
            ImGui::End();
        });
        EXPECT_EQ(restored.x, 200.0f);
        EXPECT_EQ(restored.y, 150.0f);
    }
    {
        SCOPED_TRACE("the overlay's window lies over the presented picture");
        const Rgb magenta{255, 0, 255};
        bool shown = false;
        for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
            buildFrame(testWindow);
            present();
            shown = pixel(100, 90) == magenta;
        }
        EXPECT_TRUE(shown) << pixel(100, 90);
        EXPECT_NE(pixel(250, 200), magenta) << "only the window's own pixels change";
    }
    {
        SCOPED_TRACE("keys only while it wants the keyboard, mouse events only while it wants the mouse");
        const uint32_t types[] = {SDL_KEYDOWN,      SDL_KEYUP,      SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
                                  SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_TEXTINPUT,   SDL_WINDOWEVENT};
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        RE64::Inspector* open = overlay();
        ASSERT_NE(open, nullptr);
        ImGuiIO& io = ImGui::GetIO();
        for (const auto& [keyboard, mouse] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
            for (uint32_t type : types) {
                SCOPED_TRACE(testing::Message() << "event 0x" << std::hex << type << " keyboard " << keyboard
                                                << " mouse " << mouse);
                io.WantCaptureKeyboard = keyboard;
                io.WantCaptureMouse = mouse;
                SDL_Event event = eventOfType(type);
                const bool isKey = type == SDL_KEYDOWN || type == SDL_KEYUP;
                const bool isMouse = type >= SDL_MOUSEMOTION && type <= SDL_MOUSEWHEEL;
                EXPECT_EQ(open->handleSdlEvent(&event), isKey ? keyboard : isMouse && mouse);
            }
        }
        io.WantCaptureKeyboard = true; // as while a text field has the focus
    }
    {
        SCOPED_TRACE("the game gets a key the overlay wants only while a file dialog is open");
        SDL_Event key = eventOfType(SDL_KEYDOWN);
        EXPECT_EQ(SDL_PushEvent(&key), 0) << "the overlay took it";
        // A tool's dialog on the graphics thread, held open by the portal until released.
        portal->set_answer(R"({"response": 0, "uris": ["file:///packs/held"], "hold": true})");
        std::filesystem::path chosen;
        std::thread graphics([&] { chosen = RE64::FileDialog::getDirectoryPath(); });
        dwg::test::wait_until([] { return RE64::FileDialog::isOpen.load(); }, "the dialog to be open");
        EXPECT_EQ(SDL_PushEvent(&key), 1) << "nothing was fed to the overlay";
        portal->release_held_answer();
        graphics.join();
        EXPECT_EQ(chosen, "/packs/held");
        EXPECT_EQ(SDL_PushEvent(&key), 0) << "the overlay takes it again";
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    {
        SCOPED_TRACE("closed while its drawing may still be on the GPU, ten times over");
        app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
        ASSERT_FALSE(overlayOpen());
        for (int round = 0; round < 10; ++round) {
            app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
            buildFrame(testWindow);
            present(false);
            app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
            present(false);
        }
        app->presentQueue->waitForIdle();
        EXPECT_FALSE(overlayOpen());
    }
}

TEST_F(InspectorOverlay, F4PausesTheDebuggerWhileTheOverlayIsOpenAndSwitchesReplacementsOtherwise) {
    if (overlayOpen()) {
        app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    }
    ASSERT_FALSE(overlayOpen());
    RE64::State* state = app->state->state();
    ASSERT_NE(state, nullptr);
    std::atomic<bool>& replacements = app->textureCache->replacementMapEnabled();
    const bool before = replacements.load();
    ASSERT_TRUE(pressUntil("F4", [&] { return replacements.load() != before; }))
        << "without an overlay F4 switches texture replacements";

    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    ASSERT_TRUE(overlayOpen());
    const auto keyDown = [] {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        return ImGui::GetIO().KeysDown[SDL_SCANCODE_F4];
    };
    // Held down across one overlay frame, as a person's press lasts longer than a frame.
    ASSERT_TRUE(sendKeyUntil("keydown", "F4", keyDown));
    RE64::Workload workload;
    RE64::DrawCallKey key;
    bool createRequested = false;
    buildFrame([&] {
        ImGui::Begin("Debugger");
        state->debuggerInspector.inspect(nullptr, RE64::VI{}, workload, state->framebufferManager, nullptr, key,
                                         createRequested, window);
        ImGui::End();
    });
    ASSERT_TRUE(sendKeyUntil("keyup", "F4", [&] { return !keyDown(); }));
    EXPECT_TRUE(state->debuggerInspector.paused);
    EXPECT_EQ(replacements.load(), !before) << "the overlay kept F4 from the application's shortcuts";

    state->debuggerInspector.paused = false;
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    EXPECT_FALSE(overlayOpen());
}

// The state editor as the running program reaches it: with developer mode on, F1 opens the overlay
// and the next full sync (a raw RDP list of one full sync) builds the "Game editor" window, which the
// present thread draws over the picture; its Render tab shows what the device reports.
TEST_F(InspectorOverlay, AFullSyncBuildsTheGameEditorOverThePicture) {
    if (!overlayOpen()) {
        ASSERT_TRUE(pressUntil("F1", overlayOpen));
    }
    const Rgb magenta{255, 0, 255};
    ImGuiID hookId = 0;
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        ImGuiStyle& style = ImGui::GetStyle();
        for (ImGuiCol title : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed}) {
            style.Colors[title] = ImVec4(1.0f, 0.0f, 1.0f, 1.0f);
        }
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_NewFramePost;
        hook.Callback = [](ImGuiContext*, ImGuiContextHook*) {
            if (captureFrameText) {
                ImGui::LogToBuffer(0);
            }
        };
        hookId = ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
    }
    RE64::DisplayList fullSync;
    fullSync.w0 = 0x29000000u;
    const auto sync = [&] {
        app->processDisplayLists(console->rdram.data(), 0, sizeof(fullSync), false, &fullSync, 0, 0, 0, 0, 0, 0, 0, 0,
                                 true);
    };
    sync();

    ImVec2 titlePoint;
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        ImGuiWindow* editor = ImGui::FindWindowByName("Game editor");
        ASSERT_NE(editor, nullptr) << "the full sync built the window";
        titlePoint = ImVec2(editor->Pos.x + 2.0f, editor->Pos.y + editor->TitleBarHeight() - 3.0f);
        ImGuiTabBar* tabs = GImGui->TabBars.GetByKey(editor->GetID("##tabs"));
        ASSERT_NE(tabs, nullptr);
        for (const ImGuiTabItem& tab : tabs->Tabs) {
            if (std::string(tabs->GetTabName(&tab)) == "Render") {
                tabs->NextSelectedTabId = tab.ID;
            }
        }
        ASSERT_NE(tabs->NextSelectedTabId, 0u) << "a Render tab";
    }
    ASSERT_LT(titlePoint.x, float(Width));
    ASSERT_LT(titlePoint.y, float(Height));
    bool shown = false;
    for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
        capturedFrameText.clear();
        captureFrameText = true;
        sync();
        captureFrameText = false;
        present();
        shown = pixel(int(titlePoint.x), int(titlePoint.y)) == magenta;
    }
    EXPECT_TRUE(shown) << pixel(int(titlePoint.x), int(titlePoint.y));

    const rhi::RenderDeviceDescription& description = app->device->getDescription();
    const rhi::RenderDeviceCapabilities& capabilities = app->device->getCapabilities();
    char vendor[32];
    std::snprintf(vendor, sizeof(vendor), "Vendor ID: 0x%08x", unsigned(description.vendor));
    EXPECT_NE(capturedFrameText.find("Graphics API: Vulkan"), std::string::npos) << capturedFrameText;
    EXPECT_NE(capturedFrameText.find(vendor), std::string::npos) << capturedFrameText;
    EXPECT_NE(capturedFrameText.find("Sample Locations: " + std::to_string(int(capabilities.sampleLocations))),
              std::string::npos);
    EXPECT_NE(capturedFrameText.find("Average Renderer (GPU): "), std::string::npos);
    // The frame-time graph and its legend, drawn by the present thread with the rest.
    EXPECT_NE(capturedFrameText.find("Frametimes"), std::string::npos);
    EXPECT_NE(capturedFrameText.find("Update Screen (VI Changed)"), std::string::npos);

    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        ImGui::RemoveContextHook(ImGui::GetCurrentContext(), hookId);
    }
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    EXPECT_FALSE(overlayOpen());
}

// The free camera as the running program flies it: real mouse and key events through the overlay's
// event filter, read by the state editor at each full sync. The overlay's windows are moved off the
// picture first, so the drag is not theirs.
TEST_F(InspectorOverlay, AMiddleDragOffTheOverlayFliesTheFreeCamera) {
    if (!overlayOpen()) {
        ASSERT_TRUE(pressUntil("F1", overlayOpen));
    }
    RE64::DisplayList fullSync;
    fullSync.w0 = 0x29000000u;
    const auto sync = [&] {
        app->processDisplayLists(console->rdram.data(), 0, sizeof(fullSync), false, &fullSync, 0, 0, 0, 0, 0, 0, 0, 0,
                                 true);
    };
    sync();
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        for (ImGuiWindow* open : GImGui->Windows) {
            ImGui::SetWindowPos(open, ImVec2(float(Width) * 4.0f, 0.0f), ImGuiCond_Always);
        }
    }
    RE64::State* state = app->state->state();
    RE64::DebuggerCamera& camera = state->debuggerInspector.camera;
    camera.enabled = true;
    camera.viewMatrix = RE64::float4x4::identity();
    camera.invViewMatrix = RE64::float4x4::identity();
    camera.nearPlane = 1.0f;
    camera.farPlane = 101.0f;
    // Whatever fails below, the next test finds the camera off and the button and key up.
    struct Release {
        RE64::DebuggerCamera& camera;
        ~Release() {
            camera.enabled = false;
            dwg::test::run_program({"xdotool", "keyup", "Control_L", "mouseup", "2"});
        }
    } release{camera};
    const auto middleHeld = [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0; };

    const auto localAt = [](int x, int y) {
        return [x, y] {
            int atX = 0;
            int atY = 0;
            SDL_GetMouseState(&atX, &atY);
            return atX == x && atY == y;
        };
    };
    // The backend reads SDL's global mouse position, which on this server follows the button
    // events, and motion only while no frame holds the mouse captured: each drag starts from a
    // frame after the button came up, and the button goes down before the motion.
    ASSERT_TRUE(mouseUntil({"mousemove", "100", "100"}, localAt(100, 100)));
    ASSERT_TRUE(mouseUntil({"click", "2"}, [&] { return !middleHeld() && mouseAt(100, 100); }));
    const RE64::CameraController::Point before = state->cameraController.prevCursorPos;
    sync();
    EXPECT_EQ(state->cameraController.prevCursorPos.x, 100);
    EXPECT_EQ(state->cameraController.prevCursorPos.y, 100);
    // The click reached the frame as a press: a drag from where the last call left the mouse.
    EXPECT_NEAR(camera.viewMatrix[3].x, float(100 - before.x) / Width * 20.0f, 1e-4f);
    EXPECT_NEAR(camera.viewMatrix[3].y, -float(100 - before.y) / Height * 20.0f, 1e-4f);
    camera.viewMatrix = RE64::float4x4::identity();
    camera.invViewMatrix = RE64::float4x4::identity();
    ASSERT_TRUE(mouseUntil({"mousedown", "2"}, middleHeld));
    ASSERT_TRUE(mouseUntil({"mousemove", "132", "124"}, localAt(132, 124)));
    sync();
    EXPECT_EQ(state->cameraController.prevCursorPos.x, 132);
    // A tenth of the window across and down at speed 20: the scene moves 2 right and 2 up.
    EXPECT_NEAR(camera.viewMatrix[3].x, 2.0f, 1e-4f);
    EXPECT_NEAR(camera.viewMatrix[3].y, -2.0f, 1e-4f);
    EXPECT_NEAR(camera.viewMatrix[3].z, 0.0f, 1e-4f);

    ASSERT_TRUE(mouseUntil({"mouseup", "2"}, [&] { return !middleHeld() && mouseAt(132, 124); }));
    sync();
    const auto ctrlHeld = [] { return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_LCTRL] != 0; };
    ASSERT_TRUE(sendKeyUntil("keydown", "Control_L", ctrlHeld));
    ASSERT_TRUE(mouseUntil({"mousedown", "2"}, middleHeld));
    ASSERT_TRUE(mouseUntil({"mousemove", "164", "148"}, localAt(164, 148)));
    sync();
    EXPECT_NEAR(camera.viewMatrix[3].x, 2.0f, 1e-4f);
    EXPECT_NEAR(camera.viewMatrix[3].y, -2.0f, 1e-4f);
    EXPECT_NEAR(camera.viewMatrix[3].z, 4.0f, 1e-4f) << "forward by the tenth across plus the tenth down";
    EXPECT_TRUE(sendKeyUntil("keyup", "Control_L", [&] { return !ctrlHeld(); }));
    EXPECT_TRUE(mouseUntil({"mouseup", "2"}, [&] { return !middleHeld(); }));
}

// The lights editor as the running program reaches it: with the free camera on and a light selected
// in the "Preset libraries" window's Lights tab, a full sync in developer mode gives the gizmo kit
// the camera's view and the overlay draws the light's gizmo over the picture.
TEST_F(InspectorOverlay, AFullSyncDrawsTheSelectedLightsGizmoOverThePicture) {
    if (!overlayOpen()) {
        ASSERT_TRUE(pressUntil("F1", overlayOpen));
    }
    RE64::DisplayList fullSync;
    fullSync.w0 = 0x29000000u;
    const auto sync = [&] {
        app->processDisplayLists(console->rdram.data(), 0, sizeof(fullSync), false, &fullSync, 0, 0, 0, 0, 0, 0, 0, 0,
                                 true);
    };
    // The first frame of a reopened overlay turns the free camera off; the windows exist after it.
    sync();
    RE64::State* state = app->state->state();
    ASSERT_NE(state, nullptr);
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        RE64::DebuggerCamera& camera = state->debuggerInspector.camera;
        camera.enabled = true;
        camera.viewMatrix = RE64::float4x4::identity();
        const float nearPlane = 1.0f, farPlane = 1000.0f, f = 1.0f / std::tan(0.5f);
        RE64::float4x4 projection;
        projection[0].x = f * float(Height) / float(Width);
        projection[1].y = f;
        projection[2].z = -(farPlane + nearPlane) / (farPlane - nearPlane);
        projection[2].w = -1.0f;
        projection[3].z = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
        camera.projMatrix = projection;
        // Straight ahead, with no radii to draw around it.
        RE64::PresetLights::Light light = RE64::newPresetLight(RE64::float3(0.0f, 0.0f, -100.0f));
        light.description.attenuationRadius = 0.0f;
        light.description.pointRadius = 0.0f;
        light.description.shadowOffset = 0.0f;
        state->lightsPresets.presetMap["Lamps"].lights["lamp"] = light;
        state->lightsPresetsInspector.selectedPresetName = "Lamps";
        state->lightsPresetsInspector.selectedLightName = "lamp";

        // The windows go to the bottom edge, clear of the middle of the picture.
        ImGuiWindow* libraries = ImGui::FindWindowByName("Preset libraries");
        ASSERT_NE(libraries, nullptr);
        ASSERT_NE(ImGui::FindWindowByName("Game editor"), nullptr);
        ImGui::SetWindowCollapsed("Game editor", true);
        for (const char* name : {"Game editor", "Preset libraries", "Draw call library"}) {
            ImGui::SetWindowPos(name, ImVec2(0.0f, float(Height) - 24.0f));
        }
        ImGuiTabBar* tabs = GImGui->TabBars.GetByKey(libraries->GetID("##presetLibraries"));
        ASSERT_NE(tabs, nullptr);
        for (const ImGuiTabItem& tab : tabs->Tabs) {
            if (std::string(tabs->GetTabName(&tab)) == "Lights") {
                tabs->NextSelectedTabId = tab.ID;
            }
        }
        ASSERT_NE(tabs->NextSelectedTabId, 0u) << "a Lights tab";
    }

    // Halfway along the gizmo's x axis, red (or lit while the pointer rests on it).
    const auto onAxis = [](const Rgb& c) {
        const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
        return (near(c.r, 255) && near(c.g, 51) && near(c.b, 51)) || (near(c.r, 255) && near(c.g, 217) && near(c.b, 25));
    };
    bool shown = false;
    Rgb seen{};
    int x = 0, y = 0;
    for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
        sync();
        present();
        {
            std::lock_guard lock(app->presentQueue->inspectorMutex());
            const gizmo::Context& gizmos = gizmo::currentContext();
            ASSERT_TRUE(gizmos.frameData().viewValid) << "the free camera's view";
            const gizmo::Vec3 at{0.0f, 0.0f, -100.0f};
            const gizmo::Vec3 halfway{gizmos.pixelsToWorldSize(at, 32.0f), 0.0f, -100.0f};
            gizmo::Vec2 point;
            float depth = 0.0f;
            ASSERT_TRUE(gizmo::projectToViewport(gizmos.frameData(), halfway, point, depth));
            x = int(point.x);
            y = int(point.y);
            EXPECT_FALSE(gizmos.drawLists().empty());
        }
        ASSERT_TRUE(x > 0 && x < Width && y > 0 && y < Height) << x << "," << y;
        seen = pixel(x, y);
        shown = onAxis(seen);
    }
    EXPECT_TRUE(shown) << seen << " at " << x << "," << y;

    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        state->debuggerInspector.camera.enabled = false;
        state->lightsPresets.presetMap.clear();
    }
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    EXPECT_FALSE(overlayOpen());
}

} // namespace
