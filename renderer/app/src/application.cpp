#include "re64/app/application.hpp"

#include "re64/app/configuration_file.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/common/timer.hpp"

#include <mutex>
#include <stdexcept>
#include <thread>

namespace RE64 {

Application::Application(const Core& core_, const ApplicationConfiguration& appConfig_)
    : Application(core_, appConfig_, makeProductionComponents()) {}

Application::Application(const Core& core_, const ApplicationConfiguration& appConfig_,
                         std::unique_ptr<ApplicationComponents> components_)
    : components(std::move(components_)) {
    if (components == nullptr) {
        throw std::invalid_argument("The renderer application needs a component factory");
    }
    Timer::initialize();
    components->initializeFileDialogs();
    try {
        core = core_;
        appConfig = appConfig_;
        threadsAvailable = threadsAvailableFor(std::thread::hardware_concurrency());
        if (appConfig.detectDataPath) {
            appConfig.appPath = UserPaths::detectDataPath(appConfig.appId);
        }
        userPaths.setupPaths(appConfig.appPath);
        if (!userPaths.isEmpty()) {
            checkDirectoryCreated(userPaths.dataPath);
        }
    } catch (...) {
        // No destructor runs for a constructor that throws, so the library opened above is closed here.
        components->finishFileDialogs();
        throw;
    }
}

Application::~Application() {
    if (!ended) {
        end();
    }
    // The window goes first: it detaches its event filter from this listener.
    appWindow.reset();
    interpreter.reset();
}

bool Application::checkDirectoryCreated(const std::filesystem::path& path) {
    if (std::filesystem::is_directory(std::filesystem::status(path))) {
        return true;
    }
    return std::filesystem::create_directories(path);
}

void Application::requireRunning() const {
    // Everything set-up step 30 needs exists only after a set-up that succeeded and until end.
    if (state == nullptr || sharedQueueResources == nullptr || shaderLibrary == nullptr) {
        throw std::logic_error("The renderer application is not set up");
    }
}

void Application::updateUserConfig(bool discardFramebuffers) {
    requireRunning();
    validateMultisampling(shaderLibrary->usesHDR());
    developerInput = userConfig.developerMode;
    std::lock_guard lock(sharedQueueResources->configurationMutex);
    sharedQueueResources->userConfig = userConfig;
    sharedQueueResources->userConfigChanged = true;
    sharedQueueResources->discardFramebuffers = discardFramebuffers;
    sharedQueueResources->configurationApplied = false;
}

void Application::updateEnhancementConfig() {
    requireRunning();
    std::lock_guard lock(sharedQueueResources->configurationMutex);
    sharedQueueResources->enhancementConfig = enhancementConfig;
}

void Application::updateEmulatorConfig() {
    requireRunning();
    std::lock_guard lock(sharedQueueResources->configurationMutex);
    sharedQueueResources->emulatorConfig = emulatorConfig;
}

void Application::setFullScreen(bool fullScreen) {
    if (appWindow == nullptr) {
        throw std::logic_error("The renderer application has no window before its set-up");
    }
    appWindow->setFullScreen(fullScreen);
}

bool Application::usesWindowMessageFilter() {
    return userConfig.developerMode;
}

ConsoleCaptureSource::Console Application::captureConsole() const {
    Console console;
    console.registers = {core.MI_INTR_REG,     core.DPC_START_REG,   core.DPC_END_REG,
                         core.DPC_CURRENT_REG, core.DPC_STATUS_REG,  core.DPC_CLOCK_REG,
                         core.DPC_BUFBUSY_REG, core.DPC_PIPEBUSY_REG, core.DPC_TMEM_REG};
    console.dmem = core.DMEM;
    console.imem = core.IMEM;
    return console;
}

bool Application::loadConfiguration() {
    return loadConfigurationFile(appConfig.useConfigurationFile, userPaths.dataPath, userConfig);
}

bool Application::saveConfiguration() {
    return saveConfigurationFile(appConfig.useConfigurationFile, userPaths.dataPath, userConfig);
}

} // namespace RE64
