#pragma once

// Everything the engine offers, in one include.

#include "uikit/context.hpp"
#include "uikit/document.hpp"
#include "uikit/element.hpp"
#include "uikit/engine.hpp"
#include "uikit/event.hpp"
#include "uikit/factory.hpp"
#include "uikit/file_interface.hpp"
#include "uikit/font.hpp"
#include "uikit/glyph_atlas.hpp"
#include "uikit/input.hpp"
#include "uikit/layout.hpp"
#include "uikit/markup.hpp"
#include "uikit/property.hpp"
#include "uikit/property_registry.hpp"
#include "uikit/scroll.hpp"
#include "uikit/style.hpp"
#include "uikit/style_sheet.hpp"
#include "uikit/system_interface.hpp"
#include "uikit/text.hpp"
#include "uikit/types.hpp"
