#pragma once

// How the save states reach the subsystems built above them (the enhancements' and the
// modernization's sidecars, the modernization's reading of the restored audio phase): for each, an
// interface the save states declare (the headers beside this one), one implementation lent by the
// program's bootstrap before the game starts, and a named null implementation that answers until
// then. Each interface names its null as `Interface::Null` and states which threads call it. A lent
// implementation must outlive every call: the program's live for the process, a test's stand-in is
// taken back with `lend_null` before it goes. Lending publishes the pointer with release and
// `linked` reads it with acquire, so any thread may ask for a link at any time; what the
// implementation itself must bear is said on each interface.

namespace dwg::state {

// The implementation lent for `Interface`, or its null.
template <typename Interface>
Interface& linked();

// Lends `link` from now on (the bootstrap once; tests between tests).
template <typename Interface>
void lend(Interface& link);

// Puts the null implementation back.
template <typename Interface>
void lend_null();

} // namespace dwg::state
