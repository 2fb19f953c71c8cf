#pragma once

// The engine object: it owns every context, the factory registrations and the interfaces through
// which it reaches files and the system. Not thread-safe: one thread uses an engine at a time, and
// engines share nothing, so several may live side by side.
//
// Interfaces are set before `initialise`; `initialise` and `shutdown` may follow each other any
// number of times, also after a failed set-up. Shutting down removes every context and forgets
// the session's registrations (instancers, the listener instancer, plug-ins).
//
// Lifetimes: what is registered (interfaces, instancers, plug-ins) must outlive the engine's use
// of it, and elements the engine made must be gone before the engine is (their deleter and their
// change reports reach into it).

#include "uikit/context.hpp"
#include "uikit/element.hpp"
#include "uikit/factory.hpp"
#include "uikit/file_interface.hpp"
#include "uikit/system_interface.hpp"
#include "uikit/types.hpp"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

// The engine's own parts that keep engine-wide state, each in its slot, installed once and kept
// across sessions.
enum class ModuleSlot : uint8_t { style, fonts, layout, render, input, controls };
inline constexpr std::size_t module_slot_count = 6;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Null restores the default (stdio files, standard error log). Not owned. Throws
    // std::logic_error while the engine is initialised.
    void set_file_interface(FileInterface* file_interface);
    void set_system_interface(SystemInterface* system_interface);
    FileInterface& file_interface() const { return *file_interface_; }
    SystemInterface& system_interface() const { return *system_interface_; }

    // True when every module and plug-in set up; on failure everything set up so far is shut down
    // again and the engine stays uninitialised. True at once when already initialised.
    bool initialise();
    void shutdown();
    bool is_initialised() const { return initialised_; }

    // ---- Contexts ----
    // Null with a diagnostic when the engine is not initialised or the name is taken.
    Context* create_context(std::string_view name, Vector2i dimensions);
    Context* find_context(std::string_view name) const;
    bool remove_context(std::string_view name);
    int context_count() const { return static_cast<int>(contexts_.size()); }
    Context* context(int index) const;

    // ---- Factory ----
    // Not owned; the registration lasts until shutdown. Null removes it.
    void register_element_instancer(std::string_view tag, ElementInstancer* instancer);
    ElementInstancer* element_instancer(std::string_view tag) const;
    // Makes an element through the instancer of its tag (or the ordinary one), records the
    // instancer on it and sets its attributes, which it hears as a change.
    ElementPtr instance_element(Element* parent, std::string_view tag, const Attributes& attributes = {});
    ElementPtr instance_text(std::string text);
    // A document through the instancer of its tag (which must make a Document), or an ordinary
    // Document; null with a diagnostic otherwise.
    ElementPtr instance_document(std::string_view tag);

    void register_event_listener_instancer(EventListenerInstancer* instancer);
    // Null without an instancer.
    EventListener* instance_event_listener(const std::string& value, Element* element);

    // Not owned. Registered while initialised, a plug-in is set up at once (and refused, with a
    // diagnostic, when that fails).
    bool register_plugin(Plugin* plugin);
    void unregister_plugin(Plugin* plugin);

    Plugin* module(ModuleSlot slot) const { return modules_[static_cast<std::size_t>(slot)].get(); }
    // Replaces the module in the slot. Installed while initialised, it is set up at once; false
    // (and the module not installed) when that fails.
    bool install_module(ModuleSlot slot, std::unique_ptr<Plugin> module);

    // ---- Diagnostics ----
    void log(const Diagnostic& diagnostic) const;
    void log(LogLevel level, std::string_view source, int line, int column, std::string_view message) const;

    // ---- Notifications from the tree (plug-ins and modules hear them) ----
    void notify_document_load(Document* document);
    void notify_document_unload(Document* document);
    void notify_attribute_change(Element& element, const AttributeNameList& changed);
    void notify_tree_change(Element& parent);

private:
    std::vector<Plugin*> hook_targets() const;
    ElementPtr instance_with(ElementInstancer& instancer, Element* parent, std::string_view tag,
                             const Attributes& attributes);

    SystemInterface default_system_;
    StdioFileInterface default_files_;
    FileInterface* file_interface_;
    SystemInterface* system_interface_;
    bool initialised_ = false;

    std::array<std::unique_ptr<Plugin>, module_slot_count> modules_;
    std::vector<Plugin*> plugins_;
    std::map<std::string, ElementInstancer*, std::less<>> instancers_;
    EventListenerInstancer* listener_instancer_ = nullptr;
    GenericElementInstancer<Element> plain_instancer_;
    GenericElementInstancer<Document> document_instancer_;

    std::vector<std::unique_ptr<Context>> contexts_;
};

} // namespace uikit
