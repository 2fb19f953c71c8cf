#include "uikit/engine.hpp"

#include "builtin_modules.hpp"

#include <algorithm>
#include <stdexcept>

namespace uikit {

Engine::Engine() : file_interface_(&default_files_), system_interface_(&default_system_) {
    detail::install_builtin_modules(*this);
}

Engine::~Engine() {
    shutdown();
}

void Engine::set_file_interface(FileInterface* file_interface) {
    if (initialised_) {
        throw std::logic_error("uikit: the file interface is set before the engine is initialised");
    }
    file_interface_ = file_interface != nullptr ? file_interface : &default_files_;
}

void Engine::set_system_interface(SystemInterface* system_interface) {
    if (initialised_) {
        throw std::logic_error("uikit: the system interface is set before the engine is initialised");
    }
    system_interface_ = system_interface != nullptr ? system_interface : &default_system_;
}

std::vector<Plugin*> Engine::hook_targets() const {
    std::vector<Plugin*> targets;
    for (const auto& module : modules_) {
        if (module) {
            targets.push_back(module.get());
        }
    }
    targets.insert(targets.end(), plugins_.begin(), plugins_.end());
    return targets;
}

bool Engine::initialise() {
    if (initialised_) {
        return true;
    }
    const std::vector<Plugin*> targets = hook_targets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!targets[i]->on_initialise(*this)) {
            log(LogLevel::error, "engine", 0, 0, "set-up failed in plug-in " + std::to_string(i) + "; the engine stays shut down");
            // Undo what was set up, newest first.
            for (std::size_t j = i; j > 0; --j) {
                targets[j - 1]->on_shutdown(*this);
            }
            return false;
        }
    }
    initialised_ = true;
    return true;
}

void Engine::shutdown() {
    if (!initialised_) {
        return;
    }
    while (!contexts_.empty()) {
        remove_context(contexts_.back()->name());
    }
    const std::vector<Plugin*> targets = hook_targets();
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        (*it)->on_shutdown(*this);
    }
    plugins_.clear();
    instancers_.clear();
    listener_instancer_ = nullptr;
    initialised_ = false;
}

// ---- Contexts ----

Context* Engine::create_context(std::string_view name, Vector2i dimensions) {
    if (!initialised_) {
        log(LogLevel::error, "engine", 0, 0, "context '" + std::string(name) + "' asked for before the engine was initialised");
        return nullptr;
    }
    if (find_context(name) != nullptr) {
        log(LogLevel::error, "engine", 0, 0, "a context named '" + std::string(name) + "' exists already");
        return nullptr;
    }
    contexts_.push_back(std::unique_ptr<Context>(new Context(*this, std::string(name), dimensions)));
    Context* context = contexts_.back().get();
    for (Plugin* target : hook_targets()) {
        target->on_context_create(*context);
    }
    return context;
}

Context* Engine::find_context(std::string_view name) const {
    for (const auto& context : contexts_) {
        if (context->name() == name) {
            return context.get();
        }
    }
    return nullptr;
}

bool Engine::remove_context(std::string_view name) {
    Context* context = find_context(name);
    if (context == nullptr) {
        return false;
    }
    context->unload_all_documents();
    for (Plugin* target : hook_targets()) {
        target->on_context_destroy(*context);
    }
    const auto found = std::find_if(contexts_.begin(), contexts_.end(),
                                    [&](const std::unique_ptr<Context>& held) { return held.get() == context; });
    if (found != contexts_.end()) {
        std::unique_ptr<Context> doomed = std::move(*found);
        contexts_.erase(found);
    }
    return true;
}

Context* Engine::context(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= contexts_.size()) {
        return nullptr;
    }
    return contexts_[static_cast<std::size_t>(index)].get();
}

// ---- Factory ----

void Engine::register_element_instancer(std::string_view tag, ElementInstancer* instancer) {
    if (instancer == nullptr) {
        const auto found = instancers_.find(tag);
        if (found != instancers_.end()) {
            instancers_.erase(found);
        }
        return;
    }
    instancers_.insert_or_assign(std::string(tag), instancer);
}

ElementInstancer* Engine::element_instancer(std::string_view tag) const {
    const auto found = instancers_.find(tag);
    return found == instancers_.end() ? nullptr : found->second;
}

ElementPtr Engine::instance_with(ElementInstancer& instancer, Element* parent, std::string_view tag,
                                 const Attributes& attributes) {
    ElementPtr made(instancer.instance_element(parent, tag, attributes));
    if (!made) {
        log(LogLevel::error, "engine", 0, 0, "no element could be made for the tag '" + std::string(tag) + "'");
        return nullptr;
    }
    made->set_instancer(&instancer);
    made->set_engine(this);
    made->set_attributes(attributes);
    return made;
}

ElementPtr Engine::instance_element(Element* parent, std::string_view tag, const Attributes& attributes) {
    ElementInstancer* instancer = element_instancer(tag);
    return instance_with(instancer != nullptr ? *instancer : plain_instancer_, parent, tag, attributes);
}

ElementPtr Engine::instance_text(std::string text) {
    ElementPtr made = make_element<TextElement>(std::move(text));
    made->set_engine(this);
    return made;
}

ElementPtr Engine::instance_document(std::string_view tag) {
    ElementInstancer* instancer = element_instancer(tag);
    ElementPtr made = instance_with(instancer != nullptr ? *instancer : document_instancer_, nullptr, tag, {});
    if (made && dynamic_cast<Document*>(made.get()) == nullptr) {
        log(LogLevel::error, "engine", 0, 0,
            "the instancer of '" + std::string(tag) + "' made no document; nothing was created");
        return nullptr; // `made` goes back to its instancer here
    }
    return made;
}

void Engine::register_event_listener_instancer(EventListenerInstancer* instancer) {
    listener_instancer_ = instancer;
}

EventListener* Engine::instance_event_listener(const std::string& value, Element* element) {
    return listener_instancer_ != nullptr ? listener_instancer_->InstanceEventListener(value, element) : nullptr;
}

bool Engine::register_plugin(Plugin* plugin) {
    if (plugin == nullptr || std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end()) {
        return false;
    }
    if (initialised_ && !plugin->on_initialise(*this)) {
        log(LogLevel::error, "engine", 0, 0, "a plug-in failed to set up and was not registered");
        return false;
    }
    plugins_.push_back(plugin);
    return true;
}

void Engine::unregister_plugin(Plugin* plugin) {
    const auto found = std::find(plugins_.begin(), plugins_.end(), plugin);
    if (found == plugins_.end()) {
        return;
    }
    plugins_.erase(found);
    if (initialised_) {
        plugin->on_shutdown(*this);
    }
}

bool Engine::install_module(ModuleSlot slot, std::unique_ptr<Plugin> module) {
    if (module && initialised_ && !module->on_initialise(*this)) {
        log(LogLevel::error, "engine", 0, 0, "a module failed to set up and was not installed");
        return false;
    }
    std::unique_ptr<Plugin>& held = modules_[static_cast<std::size_t>(slot)];
    if (held && initialised_) {
        held->on_shutdown(*this);
    }
    held = std::move(module);
    return true;
}

// ---- Diagnostics and notifications ----

void Engine::log(const Diagnostic& diagnostic) const {
    system_interface_->log(diagnostic);
}

void Engine::log(LogLevel level, std::string_view source, int line, int column, std::string_view message) const {
    log(Diagnostic{level, std::string(source), line, column, std::string(message)});
}

void Engine::notify_document_load(Document* document) {
    for (Plugin* target : hook_targets()) {
        target->OnDocumentLoad(document);
    }
}

void Engine::notify_document_unload(Document* document) {
    for (Plugin* target : hook_targets()) {
        target->on_document_unload(document);
    }
}

void Engine::notify_attribute_change(Element& element, const AttributeNameList& changed) {
    if (plugins_.empty() && std::none_of(modules_.begin(), modules_.end(), [](const auto& m) { return m != nullptr; })) {
        return;
    }
    for (Plugin* target : hook_targets()) {
        target->on_attribute_change(element, changed);
    }
}

void Engine::notify_tree_change(Element& parent) {
    if (plugins_.empty() && std::none_of(modules_.begin(), modules_.end(), [](const auto& m) { return m != nullptr; })) {
        return;
    }
    for (Plugin* target : hook_targets()) {
        target->on_tree_change(parent);
    }
}

} // namespace uikit
