#pragma once
// Uniform access to properties that different kinds of entry hold in fields
// of their own: the name, the external and declaration flags, the type
// reference, the endianity, and a type's bit and byte sizes.

#include "common/clang/endian.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vornale::file::dwarf {

using DebugDIE = XDIE<RefDIE>;

// The name attribute of the kinds that have one; a subrange's is the name in
// its subrange record.
std::optional<std::string> name(const DebugDIE& die);
// DW_AT_external and DW_AT_declaration of a variable or subprogram; false
// when absent and for every other kind.
bool external(const DebugDIE& die);
bool declaration(const DebugDIE& die);
// DW_AT_endianity of a variable.
std::optional<translator::clang::Endian> endianity(const DebugDIE& die);

// The DW_AT_type of a variable or subprogram; for an enumerator, its
// enumeration type when that is the only entry with an edge to it.
std::optional<RefDIE> typeRef(const DIEGraph& graph, const std::pair<common::Node, DebugDIE>& die);

// The line "bad DWARF: modifier type does not refer to anything" on
// standard error, the first time in the run only.
void reportModifierWithoutType();

// A type's DW_AT_bit_size and DW_AT_byte_size, each as present.
using SizeProperties = std::pair<std::optional<std::int64_t>, std::optional<std::uint64_t>>;
using DIEResolver = std::function<DebugDIE(const RefDIE&)>;

// The sizes of a type, through typedefs and modifiers to the first entry
// that has sizes of its own. A modifier without a type has no sizes (and is
// reported once per run on standard error). A kind without sizes, a typedef
// without a type and a chain that comes back to an entry it passed are the
// error result: the entries come from a file.
std::expected<SizeProperties, std::string> sizeProperties(const DIEResolver& resolve,
                                                          const DebugDIE& die);
// The bit size, or else the byte size times 8.
std::expected<std::optional<std::int64_t>, std::string> typeBitSize(const DIEResolver& resolve,
                                                                    const DebugDIE& die);
// The byte size, or else the bit size divided by 8, rounded down.
std::expected<std::optional<std::uint64_t>, std::string> typeByteSize(const DIEResolver& resolve,
                                                                      const DebugDIE& die);

} // namespace vornale::file::dwarf
