#pragma once
// Symbol names as the list file prints them, the link's entry of a symbol
// found by its name, and the symbol that heads a section's entry in the
// cross reference.

#include "common/bytes.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/description/section_entry_queries.hpp"
#include "linker/output/cross_reference.hpp"
#include "linker/shake/tree_shake_tables.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::translator::linker {

// A generated directive name prints as directive(argument): the bytes
// after the special prefix up to the first "_" and those after it (none
// when no "_" follows), control bytes written as "\xNN" so that a section
// name cannot break a line. Any other name prints as an identifier as it
// stands or back-quoted with escapes, ill-formed UTF-8 as U+FFFD; the empty
// name prints as nothing.
std::string symbolText(std::string_view name);

// Every symbol of the link by name, as the list-file writer receives it.
using LinkSymbolsByName = NameMap<LinkSymbolTableEntry>;

// A symbol that may name a section: its name and its entry in the link.
using NamingCandidate = std::pair<Bytes, file::elf::ObjectSymbol>;

// The link's entry of the symbol's name, with that name; nothing when the
// link lacks the name or holds a section operator under it (which has
// neither a value nor a section).
std::optional<NamingCandidate> symbolEntryByName(const LinkSymbolsByName& symbols,
                                                 const file::elf::ObjectSymbol& symbol);
std::optional<NamingCandidate> sectionSymbolEntry(const LinkSymbolsByName& symbols,
                                                  const XRefSectionSymbol& symbol);

// The candidate with the smallest value (unsigned), the earliest of equal
// ones.
const NamingCandidate& lowestValueSymbol(const NamingCandidate& first,
                                         std::span<const NamingCandidate> rest);

// The symbol that heads the section's cross-reference entry: of its global
// symbols that the link holds the lowest-valued, or of its local ones when
// the link holds none of the global ones; nothing when the link holds
// neither. The section lists its symbols in descending name order, so of
// equal values the name last in byte order heads it. Section operators have
// no value and never head a section.
std::optional<NamingCandidate> headingSymbol(const SectionReference& reference,
                                             const LinkSymbolsByName& symbols);

} // namespace vornale::translator::linker
