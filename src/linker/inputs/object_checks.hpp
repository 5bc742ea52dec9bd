#pragma once
// The checks that a decoded object passes before tree shaking works on it:
// its definitions carry only the bindings a symbol table entry of a
// definition can have, and the vendor entries that tree shaking reads are
// of the kind their tag promises. An object that fails is an input error,
// reported with its path, never a broken invariant of the linker.

#include "file/elf/linking_read.hpp"

#include <optional>
#include <string>

namespace vornale::translator::linker {

// Nothing for a well-formed object; otherwise "PATH: malformed object: "
// and what is wrong, for the first fault found.
std::optional<std::string> malformedObject(const file::elf::ELFObject& object);

} // namespace vornale::translator::linker
