#pragma once

// What capture and restore reach besides the State: the services its External block names and the
// console's registers and RSP memories through the application's console capture source. Gathered and
// checked once, before anything is read or built, so that commit meets no missing object.

#include "re64/frame/state_io.hpp"
#include "re64/frame/state_io_records.hpp"

#include <array>
#include <cstdint>

namespace RE64 {

class FramebufferManager;
class Interpreter;
class PresentQueue;
struct RDP;
class RenderTargetManager;
class WorkloadQueue;
struct SharedQueueResources;
struct State;

struct CaptureServices {
    Interpreter* interpreter = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedQueueResources* shared = nullptr;
    RenderTargetManager* enhancedTargets = nullptr;
    FramebufferManager* enhancedFramebuffers = nullptr;
    std::array<uint32_t*, static_cast<size_t>(StateIO::CoreRegister::Count)> registers{};
    uint8_t* dmem = nullptr;
    uint8_t* imem = nullptr;
};

// Throws "Renderer state capture needs a set-up renderer" when any service, GPU object of the State
// or core pointer is missing.
CaptureServices requireCaptureServices(State& state);

// The live values of the core section, from their owners.
StateIO::CoreRecord snapshotCore(State& state, const CaptureServices& services);
// The RDP's saved fields; the flags word is unpacked.
void snapshotRDP(const RDP& rdp, StateIO::RDPRecord& record);
// The record's fields into an RDP; bits 27..31 of the flags word keep the RDP's own.
void installRDP(const StateIO::RDPRecord& record, RDP& rdp);

} // namespace RE64
