// The contract suite's recording driver: a recording interface whose one device reports what the
// software rasteriser lacks as missing too, so the same refusals are reached on both drivers.
#include "contract/contract_driver.hpp"

#include "recording/recording_command_list.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_swap_chain.hpp"

#include <sstream>
#include <variant>

namespace rhi_test {

namespace {

using namespace rhi;

std::string barrierEvent(const RecordedBarriers& barriers) {
    RenderBarrierStages previous = RenderBarrierStage::NONE;
    std::ostringstream textures;
    for (const RecordedBufferBarrier& buffer : barriers.bufferBarriers) {
        previous |= buffer.previousStages;
    }
    for (size_t i = 0; i < barriers.textureBarriers.size(); i++) {
        const RecordedTextureBarrier& texture = barriers.textureBarriers[i];
        previous |= texture.previousStages;
        textures << (i > 0 ? "," : "") << uint32_t(texture.previousLayout) << ">" << uint32_t(texture.layout);
    }
    std::ostringstream event;
    event << "barrier next=" << barriers.stages << " previous=" << previous
          << " buffers=" << barriers.bufferBarriers.size() << " textures=" << textures.str();
    return event.str();
}

std::string copyTextureEvent(const RecordedCopyTextureRegion& copy) {
    const bool dstTexture = copy.dstLocation.type == RenderTextureCopyType::SUBRESOURCE;
    const bool srcTexture = copy.srcLocation.type == RenderTextureCopyType::SUBRESOURCE;
    if (dstTexture && srcTexture) {
        return "copy image";
    }
    return dstTexture ? "copy buffer to image" : "copy image to buffer";
}

// The driver-neutral event of one entry; empty for entries that are not events.
std::string eventOf(const RecordedCommand& command) {
    if (const auto* barriers = std::get_if<RecordedBarriers>(&command)) {
        return barrierEvent(*barriers);
    }
    if (const auto* copy = std::get_if<RecordedCopyTextureRegion>(&command)) {
        return copyTextureEvent(*copy);
    }
    const std::string name = recordedCommandName(command);
    if (name == "RenderPassBegin") {
        return "pass begin";
    }
    if (name == "RenderPassEnd") {
        return "pass end";
    }
    if (name == "ClearColor" || name == "ClearDepthStencil") {
        return "clear";
    }
    if (name == "DrawInstanced") {
        return "draw";
    }
    if (name == "DrawIndexedInstanced") {
        return "draw indexed";
    }
    if (name == "Dispatch") {
        return "dispatch";
    }
    if (name == "ResetQueryPool") {
        return "reset queries";
    }
    if (name == "CopyBuffer" || name == "CopyBufferRegion") {
        return "copy buffer";
    }
    if (name == "CopyTexture") {
        return "copy image";
    }
    if (name == "ResolveTexture" || name == "ResolveTextureRegion") {
        return "resolve";
    }
    return "";
}

RecordingInterfaceReport contractReport() {
    RecordingInterfaceReport report;
    RecordingDeviceReport& device = report.devices.front();
    device.description.name = "Recording contract device";
    device.description.type = RenderDeviceType::CPU;
    device.window.width = 160;
    device.window.height = 120;
    return report;
}

class RecordingContractDriver : public ContractDriver {
public:
    RecordingContractDriver() : renderInterface(contractReport()), ownedDevice(renderInterface.createDevice("")) {
        recordingDevice = renderInterface.lastDevice();
    }

    ContractDriverKind kind() const override { return ContractDriverKind::Recording; }

    RenderDevice& device() override { return *ownedDevice; }

    ContractGuard failCreation(ContractCreation what) override {
        const RecordingObjectKind kind = kindOf(what);
        recordingDevice->failCreation(kind, recordingDevice->creationCount(kind) + 1);
        return nullptr;
    }

    ContractGuard refuseSubmission() override {
        recordingDevice->refuseSubmissions(1);
        return nullptr;
    }

    ContractGuard watchCommands() override { return nullptr; }

    std::vector<std::string> commandEvents(const RenderCommandList& list) override {
        std::vector<std::string> events;
        for (const RecordedCommand& command : static_cast<const RecordingCommandList&>(list).commands) {
            std::string event = eventOf(command);
            if (!event.empty()) {
                events.push_back(std::move(event));
            }
        }
        return events;
    }

    SDL_Window* window() override { return nullptr; }

    void setWindowSize(uint32_t width, uint32_t height) override { recordingDevice->setWindowSize(width, height); }

    void surfaceImageCounts(RenderSwapChain&, uint32_t& minimum, uint32_t& maximum) override {
        minimum = recordingDevice->report.window.minImageCount;
        maximum = recordingDevice->report.window.maxImageCount;
    }

private:
    static RecordingObjectKind kindOf(ContractCreation what) {
        switch (what) {
        case ContractCreation::Fence:
            return RecordingObjectKind::CommandFence;
        case ContractCreation::Semaphore:
            return RecordingObjectKind::CommandSemaphore;
        case ContractCreation::Sampler:
            return RecordingObjectKind::Sampler;
        case ContractCreation::QueryPool:
            return RecordingObjectKind::QueryPool;
        }
        return RecordingObjectKind::Count;
    }

    RecordingInterface renderInterface;
    std::unique_ptr<RenderDevice> ownedDevice;
    RecordingDevice* recordingDevice = nullptr;
};

} // namespace

std::unique_ptr<ContractDriver> createContractDriver() {
    return std::make_unique<RecordingContractDriver>();
}

} // namespace rhi_test
