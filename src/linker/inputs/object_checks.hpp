#pragma once
// The checks that a decoded object passes before tree shaking works on it:
// its definitions carry only the bindings a symbol table entry of a
// definition can have and lie in sections the linker places, its
// relocations reach local symbols only there and rewrite bytes within
// their sections, its program sections have power-of-two alignments, and
// the vendor entries that tree shaking reads are of the kind their tag
// promises. An object that fails is an input error, reported with its path,
// never a broken invariant of the linker.

#include "file/elf/linking_read.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vornale::translator::linker {

// The object as messages name it: its path, or for an archive member the
// archive with the member's name in parentheses.
std::string objectInputName(const file::elf::ELFObject& object);

// Nothing for a well-formed object; otherwise the object's input name,
// ": malformed object: " and what is wrong, for the first fault found: a
// definition of a binding no definition has, a symbol defined in a section
// that no memory holds (one of an unknown type, say), a relocation that
// reaches a local symbol outside such sections, a relocation whose field
// (of the size `fieldBytes` gives for its kind) passes the end of its
// section, a program section whose alignment is not a power of two, a
// vendor entry of the wrong kind.
std::optional<std::string> malformedObject(const file::elf::ELFObject& object,
                                           const std::map<RelID, std::uint64_t>& fieldBytes);

} // namespace vornale::translator::linker
