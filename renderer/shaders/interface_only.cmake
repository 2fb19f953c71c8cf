# Modules whose bodies are not written yet: each declares the interface its users rely on
# (bindings, push constants, group size, outputs) and computes nothing. A body replaces the
# module's line here with one in modules.cmake.
