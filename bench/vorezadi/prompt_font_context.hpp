#pragma once

// An engine with the build's prompt font as its one face ("promptfont", the binding buttons'
// family) and a shown 1920 x 1080 document under an open UI context, for the controls page's
// benchmarks. The root element takes that family too, so every text has its face.

#include <vorezadi/document.hpp>
#include <vorezadi/ui_context.hpp>

#include <uikit/font.hpp>
#include <uikit/uikit.hpp>

#include <stdexcept>
#include <string>

struct PromptFontContext {
    PromptFontContext() {
        engine.initialise();
        if (!uikit::load_font_face(engine, std::string(DWG_ASSETS_DIR) + "/promptfont/promptfont.ttf", false,
                                   uikit::font_weight_automatic, "promptfont")) {
            throw std::runtime_error("the prompt font could not be loaded");
        }
        engine_context = engine.create_context("bench", {1920, 1080});
        uikit::Document* document = engine_context->create_document();
        document->show();
        context = vorezadi::create_context(document);
        context.open();
        context.get_root_element()->set_font_family("promptfont");
    }
    ~PromptFontContext() {
        context.close();
        vorezadi::destroy_all_contexts();
    }
    // Applies the queued texts, then restyles and lays out.
    void settle() {
        context.process_updates();
        engine_context->update();
    }

    uikit::Engine engine;
    uikit::Context* engine_context = nullptr;
    vorezadi::ContextId context;
};
