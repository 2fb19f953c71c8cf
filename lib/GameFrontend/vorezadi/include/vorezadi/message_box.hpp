#pragma once

// Error message boxes. The default shows a blocking SDL error box without a parent window; tests
// install a sink in its place (a blocking box would hang a headless run).
namespace vorezadi {

using MessageBoxSink = void (*)(const char* title, const char* text);

// Null restores the SDL box. Process-wide; safe to call while other threads show messages.
void set_message_box_sink(MessageBoxSink sink);

// Shows the text titled with the program name, then prints "[ERROR] <text>" on standard output.
// Fits the console OS layer's error-handling message_box slot. Throws like
// programconfig::get_program_name while the name is unset.
void message_box(const char* text);

} // namespace vorezadi
