#pragma once
// The building blocks of the report that a link which cannot be placed
// ends with: its fixed texts, the printers of address ranges and of a
// memory's largest free block, the stacking of report lines, and the entry
// of one section fragment with the tree of sections that shadow it.
//
// Every address, size, alignment and offset goes through the address
// formatter of the report; section names are shown as messages show names
// read from objects.

#include "common/pretty.hpp"
#include "linker/core/data.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

using AddressFormatter = common::pretty::AddressPrinter;

// --- Report texts ----------------------------------------------------------------

inline constexpr std::string_view failedToPlaceText = "Failed to place ";
inline constexpr std::string_view notBoundToMemoryText = " as it is not bound to any memory";
inline constexpr std::string_view notBoundToMemoriesText = " as they are not bound to any memory";
inline constexpr std::string_view sectionFragmentCountText = " section fragment(s):";
inline constexpr std::string_view totalSizeText = "(total size: ";
inline constexpr std::string_view fromSectionFragmentsText = " section fragments";
inline constexpr std::string_view currentAllocationText = "Current allocation:";
inline constexpr std::string_view memoryLineText = "Memory ";
inline constexpr std::string_view freeText = " free";
inline constexpr std::string_view placedFragmentsText = "Placed section fragments:";
inline constexpr std::string_view unallocatedRangesText = "Unallocated ranges:";
inline constexpr std::string_view emptyListText = "<<none>>";

// --- Ranges and free room --------------------------------------------------------

// An address, size, alignment or offset as the report's formatter writes it.
common::pretty::Doc formattedValue(const AddressFormatter& formatAddress, std::uint64_t value);

// "first-last", or the first address alone for an empty range (last + 1 =
// first, modulo 2^64).
common::pretty::Doc pprange(const AddressFormatter& formatAddress, const AddressRange& range);

// ", largest block SIZE starting at START" for the largest free range (the
// later of equally large ones), or nothing when the list is empty or that
// range holds the whole total.
common::pretty::Doc ppLargest(const AddressFormatter& formatAddress, std::uint64_t total,
                              const std::vector<AddressRange>& freeList);

// The first document, then each further one after a line break.
common::pretty::Doc stackLines(const common::pretty::Doc& first,
                               const std::vector<common::pretty::Doc>& further);

// --- Fragment entries ------------------------------------------------------------

// One section fragment: its name filled to the name width, a soft break,
// the extent filled to the extent width (the address range of a placed
// fragment, "size" and the size of an unplaced one), the alignment note
// when the alignment exceeds 1, and the sections that shadow it, each level
// of the tree `indent` columns further in.
common::pretty::Doc sectionFragmentLine(bool placed, const AddressFormatter& formatAddress,
                                        int indent, int nameWidth, int extentWidth,
                                        const Section& section);

// A fragment's name as the report prints it; the report's name columns
// (`common::pretty::pContext`) are measured on these texts.
std::string fragmentNameText(const Section& section);

} // namespace vornale::translator::linker
