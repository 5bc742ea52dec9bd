#pragma once
// The messages of section placement: the state that collects them, the
// rendering of names read from objects, the texts of placement failures,
// and the fixed pieces from which the relocation, linker-symbol, scatter and
// placement-group messages are built.

#include "linker/core/data.hpp"

#include "linker/core/placement_state.hpp"
#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

// A name read from an object (a section, symbol, object or archive name) as
// a message shows it: every byte below 0x20 and the byte 0x7F written as
// "\xNN", so that no object can start a line of its own on the terminal or
// in a list file.
std::string escapeObjectName(std::string_view name);

// "section S to be placed at A, cannot be placed there due to its
// alignment", the address in decimal; a group without sections is an
// internal error.
std::string misalignedPlacementError(const SectionGroup& group, std::uint64_t address);

// "unable to place sections (A, B and C) at ADDR due to that shadowing
// sections cannot be satisfied", the address in lower-case hexadecimal.
std::string unsatisfiableShadowsError(const std::vector<SectionGroup>& groups,
                                      std::uint64_t address);

[[noreturn]] void shadowPlacedTooLow();

// The free list of the memory was updated a second time; `sections` is
// empty for a parent memory and holds a placement child's sections.
[[noreturn]] void freeListUpdatedTwice(std::string_view memoryName,
                                       const std::vector<Section>& sections);

// One "unknown relocation: N" error per number, in list order.
PlacementState reportUnknownRelocations(const std::vector<std::int64_t>& relocations,
                                        PlacementState state);
PlacementState reportUnknownRelocations(std::int64_t first, const std::vector<std::int64_t>& rest,
                                        PlacementState state);

// --- Fixed pieces of relocation, linker-symbol and scatter messages --------

// Internal errors.
inline constexpr std::string_view unorderedRelocationsText = "unordered relocations";
// Raised as it stands: nothing follows the trailing blank.
inline constexpr std::string_view relocationPatternSizeMismatchText =
    "relocation pattern size mismatch ";
inline constexpr std::string_view unexpectedBitsTypeText =
    "unexpected ELF bits type doing sanity checking";
inline constexpr std::string_view corruptRuntimeAttributeText =
    "corrupt runtime attribute definition";
// The placeholder held by the fields of a scatter copy that are never read.
inline constexpr std::string_view scatterPlaceholderText = "undefined";

// Debugging sections are those whose name starts with this prefix.
inline constexpr std::string_view debugSectionPrefix = ".debug_";

// Linker-generated symbols and base addresses.
inline constexpr std::string_view generatedInternallyNote = " (generated internally in linker)";
inline constexpr std::string_view localSymbolText = "local symbol";
inline constexpr std::string_view closingQuoteText = "'";
inline constexpr std::string_view closingDirectiveText = ")'";
inline constexpr std::string_view openNoteText = " (";
// Two blanks after the comma, as the message has always read.
inline constexpr std::string_view generatedSymbolDefinedInObjectText =
    " already defined in object file,  this is intended to be a linker generated symbol";
inline constexpr std::string_view notTopLevelMemoryText = ", must be tied to a top level memory";
inline constexpr std::string_view undefinedMemoryText = " which is undefined";
// The object path of the symbol-table entries that the linker makes.
inline constexpr std::string_view linkerInternalPath = "<<linker-internal>>";

// The object path of a scatter-to copy's section.
inline constexpr std::string_view scatterSectionPath = "<scatter section>";

// Placement groups, memories and sections.
inline constexpr std::string_view notAllowedText = " which is not allowed";
inline constexpr std::string_view restrictedGroupMemberText =
    " is both placement address restricted and part of a placement group, not allowed";
inline constexpr std::string_view sameMemoryCloseText = ") in the same memory";
inline constexpr std::string_view closeParenText = ")";

} // namespace vornale::translator::linker
