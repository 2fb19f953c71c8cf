// The desktop portal's file chooser: OpenFile or SaveFile on the session bus returns a request object, and the
// portal later emits that request's Response signal with the user's answer. The signal's path is
// known before the call (it is built from our unique name and the handle token we pass), so the
// match is in place before the portal can answer, however fast it is.

#include "dbus_handles.hpp"
#include "file_uri.hpp"
#include "outcome.hpp"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <variant>

namespace filedialog::detail {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* chooser_interface = "org.freedesktop.portal.FileChooser";
constexpr const char* request_interface = "org.freedesktop.portal.Request";

// Response codes of a portal request.
constexpr dbus_uint32_t response_success = 0;
constexpr dbus_uint32_t response_cancelled = 1;

std::atomic<unsigned> next_token{0};

// The session bus named by the environment, or the per-user bus socket where one exists.
std::optional<std::string> session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') {
        return std::nullopt;
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return std::nullopt;
    }
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped) {
        return std::nullopt;
    }
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// The request path the portal will use: our unique name without its colon, dots as underscores.
std::string request_path(const char* unique_name, const std::string& token) {
    std::string sender = unique_name[0] == ':' ? unique_name + 1 : unique_name;
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    return std::string(portal_path) + "/request/" + sender + "/" + token;
}

std::string response_rule(const std::string& path) {
    return std::string("type='signal',interface='") + request_interface + "',member='Response',path='" + path + "'";
}

std::string owner_gone_rule(const std::string& unique_name) {
    return "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
           "member='NameOwnerChanged',arg0='" +
           unique_name + "'";
}

bool append_option(DBusMessageIter* options, const char* key, int type, const void* value) {
    const char signature[2] = {static_cast<char>(type), '\0'};
    DBusMessageIter entry, variant;
    return dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
           dbus_message_iter_append_basic(&variant, type, value) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(options, &entry);
}

// The filters option, a(sa(us)): each filter's description and its glob patterns ("*.png").
bool append_filters(DBusMessageIter* options, const std::vector<Filter>& filters) {
    const char* key = "filters";
    DBusMessageIter entry, variant, list;
    if (!dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
        !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) ||
        !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant) ||
        !dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &list)) {
        return false;
    }
    for (const Filter& filter : filters) {
        DBusMessageIter one, patterns;
        const char* description = filter.description.c_str();
        if (!dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &one) ||
            !dbus_message_iter_append_basic(&one, DBUS_TYPE_STRING, &description) ||
            !dbus_message_iter_open_container(&one, DBUS_TYPE_ARRAY, "(us)", &patterns)) {
            return false;
        }
        for (const std::string& extension : filter_extensions(filter)) {
            const dbus_uint32_t glob = 0;
            const std::string pattern = "*." + extension;
            const char* pattern_text = pattern.c_str();
            DBusMessageIter item;
            if (!dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &item) ||
                !dbus_message_iter_append_basic(&item, DBUS_TYPE_UINT32, &glob) ||
                !dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &pattern_text) ||
                !dbus_message_iter_close_container(&patterns, &item)) {
                return false;
            }
        }
        if (!dbus_message_iter_close_container(&one, &patterns) || !dbus_message_iter_close_container(&list, &one)) {
            return false;
        }
    }
    return dbus_message_iter_close_container(&variant, &list) && dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(options, &entry);
}

const char* dialog_title(Kind kind) {
    switch (kind) {
    case Kind::open_one:
        return "Open File";
    case Kind::open_several:
        return "Open Files";
    case Kind::save:
        return "Save File";
    case Kind::folder:
        break;
    }
    return "Select Folder";
}

// OpenFile or SaveFile(parent window, title, options), with no parent window.
Message dialog_call(const std::string& token, const Request& request) {
    const bool save = request.kind == Kind::save;
    Message call(dbus_message_new_method_call(portal_name, portal_path, chooser_interface, save ? "SaveFile" : "OpenFile"));
    if (!call) {
        return call;
    }
    const char* parent = "";
    const char* title = dialog_title(request.kind);
    const char* token_text = token.c_str();
    const char* suggested = request.suggested_name.c_str();
    const dbus_bool_t yes = TRUE;
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call.get(), &args);
    const bool built =
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent) &&
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title) &&
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options) &&
        append_option(&options, "handle_token", DBUS_TYPE_STRING, &token_text) &&
        (request.kind != Kind::open_several || append_option(&options, "multiple", DBUS_TYPE_BOOLEAN, &yes)) &&
        (request.kind != Kind::folder || append_option(&options, "directory", DBUS_TYPE_BOOLEAN, &yes)) &&
        (!save || request.suggested_name.empty() || append_option(&options, "current_name", DBUS_TYPE_STRING, &suggested)) &&
        (request.filters.empty() || append_filters(&options, request.filters)) &&
        dbus_message_iter_close_container(&args, &options);
    if (!built) {
        call.reset();
    }
    return call;
}

// The "uris" entry of a response's results (a{sv}); absent or of another type reads as none.
std::vector<std::string> read_uris(DBusMessageIter* results) {
    std::vector<std::string> uris;
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(results) != DBUS_TYPE_DICT_ENTRY) {
        return uris;
    }
    DBusMessageIter entries;
    dbus_message_iter_recurse(results, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
        DBusMessageIter entry, value, items;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) {
            continue;
        }
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
            continue;
        }
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY ||
            dbus_message_iter_get_element_type(&value) != DBUS_TYPE_STRING) {
            continue;
        }
        dbus_message_iter_recurse(&value, &items);
        for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING; dbus_message_iter_next(&items)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&items, &uri);
            uris.emplace_back(uri);
        }
    }
    return uris;
}

// Response(u code, a{sv} results).
Outcome read_response(DBusMessage* response, bool multiple) {
    DBusMessageIter args;
    if (!dbus_message_iter_init(response, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32) {
        return failed("The desktop portal's file dialog answered without a response code");
    }
    dbus_uint32_t code = 0;
    dbus_message_iter_get_basic(&args, &code);
    if (code == response_cancelled) {
        return cancelled();
    }
    if (code != response_success) {
        return failed("The desktop portal's file dialog failed (response " + std::to_string(code) + ")");
    }
    dbus_message_iter_next(&args);
    std::vector<std::string> uris = read_uris(&args);
    if (uris.empty()) {
        return failed("The desktop portal's file dialog answered without a file");
    }
    if (!multiple) {
        uris.resize(1);
    }
    Outcome outcome{Answer::chosen, {}, {}};
    for (const std::string& uri : uris) {
        auto decoded = path_from_file_uri(uri);
        if (auto* error = std::get_if<std::string>(&decoded)) {
            return failed("The desktop portal's file dialog answered with " + *error);
        }
        outcome.paths.push_back(std::move(std::get<std::filesystem::path>(decoded)));
    }
    return outcome;
}

// Waits for the request's Response from the portal that made it, or for a sign that none will come.
Outcome await_response(DBusConnection* bus, const std::string& handle, const std::string& portal, bool multiple) {
    for (;;) {
        while (Message message{dbus_connection_pop_message(bus)}) {
            DBusMessage* m = message.get();
            if (dbus_message_is_signal(m, request_interface, "Response") &&
                dbus_message_has_path(m, handle.c_str()) && dbus_message_has_sender(m, portal.c_str())) {
                return read_response(m, multiple);
            }
            if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
                const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
                if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                          DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
                    portal == name && *new_owner == '\0') {
                    return failed("The desktop portal went away before its file dialog answered");
                }
            }
            if (dbus_message_is_signal(m, DBUS_INTERFACE_LOCAL, "Disconnected")) {
                return failed("The session bus closed before the file dialog answered");
            }
        }
        if (!dbus_connection_read_write(bus, -1)) {
            return failed("The session bus closed before the file dialog answered");
        }
    }
}

} // namespace

Outcome portal_show(const Request& request) {
    const bool multiple = request.kind == Kind::open_several;
    const std::optional<std::string> address = session_bus_address();
    if (!address) {
        return unavailable();
    }
    BusError error;
    // A private connection of our own: the caller's use of the bus, if any, is left alone, and
    // the address is read afresh each time.
    Connection bus(dbus_connection_open_private(address->c_str(), error.get()));
    if (!bus) {
        return unavailable();
    }
    // The library's default ends the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    if (!dbus_bus_register(bus.get(), error.get())) {
        return unavailable();
    }
    const std::string token = "filedialog" + std::to_string(next_token.fetch_add(1));
    const std::string expected_handle = request_path(dbus_bus_get_unique_name(bus.get()), token);
    dbus_bus_add_match(bus.get(), response_rule(expected_handle).c_str(), error.get());
    if (dbus_error_is_set(error.get())) {
        return failed("Cannot listen for the desktop portal's answer: " + error.text());
    }
    Message call = dialog_call(token, request);
    if (!call) {
        return failed("Out of memory building the desktop portal's file-dialog call");
    }
    Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(), DBUS_TIMEOUT_USE_DEFAULT,
                                                            error.get()));
    if (!reply) {
        // No portal on the bus, or one without a file chooser: another backend may answer.
        return unavailable();
    }
    const char* handle = nullptr;
    if (!dbus_message_get_args(reply.get(), error.get(), DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID)) {
        return failed("The desktop portal answered the file dialog without a request: " + error.text());
    }
    const char* sender = dbus_message_get_sender(reply.get());
    if (!sender) {
        return failed("The desktop portal's answer to the file dialog names no sender");
    }
    const std::string portal = sender;
    // Portals older than the handle token choose their own path; its Response is matched from here on.
    if (expected_handle != handle) {
        dbus_bus_add_match(bus.get(), response_rule(handle).c_str(), error.get());
    }
    // A portal that ends before it answers would otherwise leave the caller waiting forever.
    if (!dbus_error_is_set(error.get())) {
        dbus_bus_add_match(bus.get(), owner_gone_rule(portal).c_str(), error.get());
    }
    if (dbus_error_is_set(error.get())) {
        return failed("Cannot listen for the desktop portal's answer: " + error.text());
    }
    if (!dbus_bus_name_has_owner(bus.get(), portal.c_str(), error.get())) {
        return failed("The desktop portal went away before its file dialog answered");
    }
    return await_response(bus.get(), handle, portal, multiple);
}

} // namespace filedialog::detail
