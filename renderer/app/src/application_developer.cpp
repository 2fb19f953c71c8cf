#include "re64/app/application.hpp"

#include <SDL2/SDL.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace RE64 {

namespace {

// Another thread pushing events may flip the same switch at the same time; neither flip is lost.
void flip(std::atomic<bool>& flag) {
    bool value = flag.load();
    while (!flag.compare_exchange_weak(value, !value)) {
    }
}

} // namespace

bool Application::sdlEventFilter(SDL_Event* event) {
    // SDL calls the filter with its own event lock held and cannot be unwound through, so a failure
    // is reported here and the event goes on to the host.
    try {
        return filterDeveloperInput(event);
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "Developer input failed: %s\n", exception.what());
        return false;
    }
}

bool Application::filterDeveloperInput(SDL_Event* event) {
    // Before set-up the components do not exist yet; after end the window no longer calls here.
    if (presentQueue == nullptr || state == nullptr) {
        return false;
    }
    if (developerInput.load() && !components->fileDialogOpen()) {
        std::lock_guard lock(presentQueue->inspectorMutex());
        InspectorComponent* inspector = presentQueue->inspector();
        if (inspector != nullptr && inspector->handleSdlEvent(event)) {
            return true;
        }
    }
    if (event->type != SDL_KEYDOWN) {
        return false;
    }
    // F1 to F4 are consecutive scancodes, in the order of the shortcuts.
    const SDL_Scancode key = event->key.keysym.scancode;
    if (key < SDL_SCANCODE_F1 || key > SDL_SCANCODE_F4) {
        return false;
    }
    processDeveloperShortcut(DeveloperShortcut(key - SDL_SCANCODE_F1));
    return true;
}

void Application::processDeveloperShortcut(DeveloperShortcut shortcut) {
    // The components exist only between a set-up that got this far and end (which detaches the
    // event filter before it destroys them).
    if (presentQueue == nullptr || workloadQueue == nullptr || textureCache == nullptr) {
        return;
    }
    switch (shortcut) {
    case DeveloperShortcut::Inspector: {
        if (!developerInput.load()) {
            std::printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
            std::fflush(stdout);
            return;
        }
        std::lock_guard lock(presentQueue->inspectorMutex());
        if (presentQueue->inspector() != nullptr) {
            presentQueue->setInspector(nullptr);
            return;
        }
        std::unique_ptr<InspectorComponent> opened =
            components->createInspector(device.get(), swapChain.get(), chosenGraphicsAPI, appWindow->sdlWindow);
        if (opened == nullptr) {
            throw std::runtime_error("The component factory made no inspector");
        }
        if (!userPaths.isEmpty()) {
            opened->setIniPath(userPaths.imguiPath);
        }
        presentQueue->setInspector(std::move(opened));
        inspectorOpened = true;
        return;
    }
    case DeveloperShortcut::WorkloadFlag:
        flip(workloadQueue->developerFlag());
        return;
    case DeveloperShortcut::PresentFlag:
        flip(presentQueue->presentFromRAM());
        return;
    case DeveloperShortcut::TextureFlag:
        flip(textureCache->replacementMapEnabled());
        return;
    }
}

} // namespace RE64
