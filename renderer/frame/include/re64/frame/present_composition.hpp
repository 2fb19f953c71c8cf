#pragma once

// What the present thread hands each present it shows to: the composition of its output frame or
// frames and their way through the swap chain. The present queue owns the loop around it (taking
// presents, resizing, skipping, releasing slots); the composition owns what is drawn and presented.

namespace RE64 {

class PresentQueue;
struct Present;

class PresentComposition {
public:
    virtual ~PresentComposition() = default;
    // Runs on the present thread with the queue's presentMutex held. Composes and presents `present`
    // and publishes its id (PresentQueue::notifyPresentId) once its first output was handed to the
    // swap chain; clears `swapChainValid` when the swap chain answered out of date, so that the
    // next present resizes it first.
    virtual void threadPresent(PresentQueue& queue, const Present& present, bool& swapChainValid) = 0;
};

} // namespace RE64
