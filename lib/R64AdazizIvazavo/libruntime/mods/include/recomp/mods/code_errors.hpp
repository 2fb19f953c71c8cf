#pragma once

// Why a mod's code could not be loaded. Loading reports such a failure as a ModLoadErrorDetails with
// FailedToLoadCode whose error_param is the code's text, then ":" and the failing step's detail.

#include "recomp/mod_context.hpp"

#include <cstdint>
#include <string>

namespace recomp::mods {

enum class CodeModLoadError : uint32_t {
    Good = 0,
    InternalError = 1,
    SymbolFileWithoutBinary = 2,
    BinaryWithoutSymbolFile = 3,
    SymbolFileParseFailed = 4,
    DependencyNotInManifest = 5,
    OfflineLibraryLoadFailed = 6,
    LibraryLoadFailed = 7,
    NativeExportNotFound = 8,
    RecompileFailed = 9,
    ReferenceSymbolNotFound = 10,
    ImportNotFound = 11,
    CallbackEventNotFound = 12,
    ReplacedFunctionNotFound = 13,
    HooksUnavailable = 14,
    HookedFunctionNotFound = 15,
    FunctionNotHookable = 16,
    ReplacementNotFound = 17,
    ReplacesBasePatchedFunction = 18,
    ModConflict = 19,
    DuplicateExport = 20,
    OfflineModHooked = 21,
    NoApiVersion = 22,
    UnsupportedApiVersion = 23,
};

// No code produces a value outside the enumeration; one still gets a text naming its number.
std::string error_to_string(CodeModLoadError error);

// The code's text, followed by ":" and `detail` when the step gave one (no blank after the colon).
std::string code_error_text(CodeModLoadError error, const std::string& detail);

// A mod's failed code load as the loader reports it: FailedToLoadCode with code_error_text.
ModLoadErrorDetails code_load_error(const std::string& mod_id, CodeModLoadError error, const std::string& detail);

} // namespace recomp::mods
