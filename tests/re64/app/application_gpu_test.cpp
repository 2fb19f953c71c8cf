#include "application_fixture.hpp"

#include "re64/frame/shared_queue_resources.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/vulkan_validation.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

// The renderer application on the machine's software rasteriser under a virtual X server, with the
// validation layer reporting into the running test: the renderer's own components, but for the
// texture cache and the inspector (recording doubles) and the present queue (the present ring with a
// test consumer).
namespace {

using namespace re64_test;
using RE64::Application;
using RE64::UserConfiguration;

class ApplicationLavapipe : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override { installLoggingHooks(log); }
    void TearDown() override { removeHooks(); }

    // The renderer's own components on the real interface where they exist.
    std::unique_ptr<RecordingComponents> components() {
        auto made = std::make_unique<RecordingComponents>(log, [this](SDL_Window* window) {
            return rhi::CreateVulkanInterface(window, &messenger);
        });
        made->rendererComponents = true;
        return made;
    }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    VkDebugUtilsMessengerCreateInfoEXT messenger = dwg::test::validation_messenger_info();
    ConsoleImage console;
};

// Without the validation layer's lines and the render side's own diagnostics (its queue order at
// set-up, its idle clock's counters at the end).
std::vector<std::string> withoutValidationLines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(text)) {
        if (line.rfind("Vulkan validation: ", 0) != 0 && line.rfind("RE64_INTERPOLATION ", 0) != 0 &&
            line.rfind("DWG_IDLE_CLOCK ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST_F(ApplicationLavapipe, SetUpOnTheGraphicsThreadAdoptingTheHostsWindow) {
    // The host's main thread makes the window; the graphics thread makes and runs the renderer.
    SDL_Window* window = SDL_CreateWindow("host", 100, 80, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    dwg::test::TempFolder temp("re64-app-gpu");
    RE64::ApplicationConfiguration configuration = quietConfiguration();
    configuration.appPath = temp.path() / "re64";

    Application::SetupResult result = Application::SetupResult::RendererInitFailure;
    rhi::RenderDeviceDescription description;
    bool sampleLocations = true;
    UserConfiguration::Antialiasing chosen = UserConfiguration::Antialiasing::MSAA4X;
    size_t linesAfterUpdate = 0;
    UserConfiguration::Antialiasing afterUpdate = UserConfiguration::Antialiasing::MSAA4X;
    size_t linesBeforeUpdate = 0;
    std::unique_ptr<Application> app;
    Captured captured = captureOutput([&] {
        std::thread graphics([&] {
            app = std::make_unique<Application>(console.core(window), configuration, components());
            app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
            result = app->setup(0);
            if (result != Application::SetupResult::Success) {
                return;
            }
            description = app->device->getDescription();
            sampleLocations = app->device->getCapabilities().sampleLocations;
            chosen = app->userConfig.antialiasing;
            // The host asks for 4x again: without sample locations the change stops once validated.
            app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
            linesBeforeUpdate = log->size();
            app->updateMultisampling();
            linesAfterUpdate = log->size();
            afterUpdate = app->userConfig.antialiasing;
            app->end();
            app.reset();
        });
        graphics.join();
    });
    SDL_DestroyWindow(window);
    ASSERT_EQ(result, Application::SetupResult::Success) << captured.err;

    char vendor[32];
    char driver[32];
    std::snprintf(vendor, sizeof(vendor), "Device Vendor: 0x%X", description.vendor);
    std::snprintf(driver, sizeof(driver), "Driver Version: 0x%" PRIx64, description.driverVersion);
    EXPECT_EQ(splitLines(captured.out), (std::vector<std::string>{"Device Name: " + description.name, vendor, driver}));

    char graphicsLine[256];
    std::snprintf(graphicsLine, sizeof(graphicsLine), "RE64_GRAPHICS backend=Vulkan device=\"%s\" driver=0x%" PRIX64,
                  description.name.c_str(), description.driverVersion);
    const std::vector<std::string> errors = withoutValidationLines(captured.err);
    ASSERT_FALSE(sampleLocations) << "the software rasteriser was expected to lack sample locations";
    EXPECT_EQ(errors, (std::vector<std::string>{graphicsLine,
                                                "Requested 4x MSAA is unavailable for the active attachments; using 1x.",
                                                "Requested 4x MSAA is unavailable for the active attachments; using 1x."}))
        << captured.err;
    EXPECT_EQ(chosen, UserConfiguration::Antialiasing::None);
    EXPECT_EQ(afterUpdate, UserConfiguration::Antialiasing::None);
    EXPECT_EQ(linesAfterUpdate, linesBeforeUpdate);

    // The driver's pipeline cache went to the data folder when the device was destroyed.
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "re64" / "vulkan_pipeline_cache_v1.bin"));
    const std::vector<std::string> lines = log->lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "hook.init"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "hook.deinit"), 1);
    EXPECT_EQ(lines.back(), "fileDialogs.finish");
}

// A process whose driver list names no driver gets no interface.
TEST(ApplicationWithoutDriver, NoInterfaceReturnsThree) {
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
        unsetenv("VK_DRIVER_FILES");
        unsetenv("VK_INSTANCE_LAYERS");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto log = std::make_shared<CallLog>();
        ConsoleImage console;
        Application app(console.core(nullptr), quietConfiguration(),
                        std::make_unique<RecordingComponents>(log, [](SDL_Window* window) {
                            return rhi::CreateVulkanInterface(window);
                        }));
        const Application::SetupResult result = app.setup(0);
        std::fflush(stderr);
        std::printf("result=%d", int(result));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "result=3");
    const std::vector<std::string> errors = splitLines(child.err);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Unable to initialize graphics API.") << child.err;
}

} // namespace
