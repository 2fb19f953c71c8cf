#include <mutex>
#include <vector>

#include "dazaredovir/events.hpp"
#include "dazaredovir/message_queues.hpp"

namespace dazaredovir {

namespace {

struct DisplaylistEvent {
    uint32_t queue;
    uint32_t message;
    uint32_t display_list;
    uint32_t event; // 0 submitted, 1 parsed, 2 completed
};

std::mutex extension_mutex;
std::vector<DisplaylistEvent> extension_state; // guarded by extension_mutex

void dispatch_displaylist_events(uint32_t display_list, uint32_t event) {
    std::lock_guard lock(extension_mutex);
    std::erase_if(extension_state, [&](const DisplaylistEvent& record) {
        if (record.display_list != display_list || record.event != event) {
            return false;
        }
        enqueue_external_message(record.queue, record.message, false, true);
        return true;
    });
}

} // namespace

namespace extensions {

void on_displaylist_submitted(uint32_t display_list) {
    dispatch_displaylist_events(display_list, 0);
}

void on_displaylist_parsed(uint32_t display_list) {
    dispatch_displaylist_events(display_list, 1);
}

void on_displaylist_completed(uint32_t display_list) {
    dispatch_displaylist_events(display_list, 2);
}

} // namespace extensions

} // namespace dazaredovir

extern "C" void osExQueueDisplaylistEvent(uint32_t mq, uint32_t msg, uint32_t display_list, uint32_t event) {
    std::lock_guard lock(dazaredovir::extension_mutex);
    dazaredovir::extension_state.push_back({mq, msg, display_list, event});
}
