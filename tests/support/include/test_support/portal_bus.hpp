#pragma once

#include <filesystem>
#include <memory>
#include <string>

// A session bus of the test's own (a private dbus-daemon) on which a stand-in desktop portal file
// chooser (portal_standin.py) answers OpenFile and SaveFile, started by the bus when a client first
// asks for the portal. The stand-in writes each request it gets and answers from a file the test writes:
//   {"response": 0, "uris": ["file:///..."]}   a choice, sent at once
//   {"response": 1}                            a cancel
//   {"response": 1, "hold": true}              sent only once release_held_answer is called
// Nothing here sets the process's DBUS_SESSION_BUS_ADDRESS: the caller hands `address()` to whoever
// is to use the bus (this process's environment, or a child's).
namespace dwg::test {

class PortalBus {
public:
    // Starts the bus; throws std::runtime_error when it cannot.
    PortalBus();
    // Stops the bus (the stand-in ends with it) and removes its folder.
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    const std::string& address() const { return address_; }
    // Where the stand-in reads its answer and writes the request it got.
    const std::filesystem::path& folder() const;

    // The answer to the next dialog calls (JSON); forgets the last request.
    void set_answer(const std::string& json) const;
    // The last dialog request (JSON: method, title, options), empty when none came since the answer was set.
    std::string last_request() const;
    // Lets the stand-in send an answer it was told to hold. Throws std::runtime_error on failure.
    void release_held_answer() const;

private:
    struct Folder;
    std::unique_ptr<Folder> folder_;
    std::string address_;
    int daemon_pid_ = 0;
};

} // namespace dwg::test
