#pragma once

#include <optional>
#include <string>

// A virtual X server of the test's own (Xvfb, the screen tools/test-env gives the shared one), made
// this process's DISPLAY while it lives, so the programs the test starts and the X clients it uses
// itself (xdotool, Xlib) meet only each other: other tests' windows on the shared server can neither
// cover the pictures read back through the root window nor take the keys sent. Made before the test
// starts threads of its own (it sets the environment).
namespace dwg::test {

class PrivateDisplay {
public:
    // Starts the server and waits until it accepts clients; throws std::runtime_error when it cannot.
    PrivateDisplay();
    // Stops the server and gives DISPLAY back its earlier value.
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The server's display name (":N").
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::optional<std::string> previous_;
    int server_pid_ = 0;
};

} // namespace dwg::test
