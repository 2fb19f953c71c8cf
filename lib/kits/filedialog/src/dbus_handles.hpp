#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>

// Owning handles for the D-Bus library's objects, so every return path releases them.
namespace filedialog::detail {

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageReleaser {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageReleaser>;

class BusError {
public:
    BusError() { dbus_error_init(&error_); }
    ~BusError() { dbus_error_free(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;

    DBusError* get() { return &error_; }
    std::string text() const {
        return dbus_error_is_set(&error_) ? std::string(error_.name) + ": " + error_.message : "no reason given";
    }

private:
    DBusError error_;
};

} // namespace filedialog::detail
