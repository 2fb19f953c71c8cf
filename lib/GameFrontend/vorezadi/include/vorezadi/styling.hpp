#pragma once

// The styling every document of the UI gets: a base sheet composed from the theme's body
// typography and the primary font family, followed by fixed rules for boxes, text, form inputs
// and scroll bars, then the application's own sheet. A plug-in gives each loaded document (read
// from a file or created empty) these sheets after its own.
//
// No lock: composing and building run on the thread that starts the UI; documents then only read
// the built container.

#include "vorezadi/theme.hpp"

#include <uikit/document.hpp>
#include <uikit/engine.hpp>
#include <uikit/factory.hpp>
#include <uikit/style_sheet.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace vorezadi {

// The base text for a body preset and family: lengths truncated toward zero, the weight as a
// number, "italic" or "normal", the family in double quotes; then the fixed rules.
std::string compose_base_rcss(const theme::TypographyPreset& body, const std::string& font_family);

// Composed once per process from typography preset Body and the registered primary font family;
// every later call returns the same text.
const std::string& get_base_rcss();

// Parses the base text (source "vorezadi base styles") and the application's sheet (source: its
// file name) with the engine's property registry into one container, the application's sheets
// after the base's, replacing any earlier container; diagnostics go to the engine's log. Then
// registers the document plug-in, which the engine forgets at each shutdown: call this after
// every `Engine::initialise`. A sheet that cannot be read throws std::runtime_error naming it.
void init_styling(uikit::Engine& engine, const std::filesystem::path& application_sheet);

// Null until init_styling has run.
std::shared_ptr<uikit::StyleSheetContainer> get_base_style_sheet();

// Gives every loaded document its own sheets followed by the base's (a copy of the base when it
// has none).
class InitializeBaseRcssPlugin final : public uikit::Plugin {
public:
    void OnDocumentLoad(uikit::Document* document) override;
};

} // namespace vorezadi
