#pragma once
// The variable objects of a debugging session, as the kernel's record holds
// them. Creating, evaluating and deleting them comes with the variable
// objects' own operations.

namespace vornale::debugger {

// All variable objects of a session.
struct Variables {};

// The session's table before any variable object is made.
inline const Variables newVariables{};

} // namespace vornale::debugger
