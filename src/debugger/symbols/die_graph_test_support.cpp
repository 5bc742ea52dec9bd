/*
 * Builds DWARF entry graphs for tests. The builder numbers the nodes and links each entry to its
 * parent, while the free functions make single entries with just the fields a test needs. Entries
 * refer to their types by node number, so a type is normally added first and the node returned for
 * it is passed on.
 */
#include "debugger/symbols/die_graph_test_support.hpp"

#include "file/dwarf/expression.hpp"

#include <utility>

namespace vornale::debugger::kernel::test {

namespace dwarf = file::dwarf;
using dwarf::RefDIE;

DIEGraphBuilder::DIEGraphBuilder(dwarf::XDIE<RefDIE> root) {
  graph_.insertNode(0, std::move(root));
}

// Nodes are numbered 1, 2, 3 and so on in the order of the calls, as the root has 0. `parent`
// should be 0 or a node returned earlier.
common::Node DIEGraphBuilder::add(common::Node parent, dwarf::XDIE<RefDIE> entry) {
  const common::Node node = next_++;
  graph_.insertNode(node, std::move(entry));
  graph_.insertEdge(parent, node, dwarf::EdgeKind::Child);
  return node;
}

// Returns the unit's own type and not the general entry, so a caller can set more fields before
// adding it.
dwarf::DIE_CompileUnit<RefDIE> cCompileUnit(std::string name) {
  dwarf::DIE_CompileUnit<RefDIE> unit{};
  unit._cu_name = std::move(name);
  unit._cu_language = dwarf::languageDwarf(common::Language::C);
  return unit;
}

dwarf::XDIE<RefDIE> baseType(std::string name, dwarf::TypeEncoding::Name encoding,
                             std::uint64_t size) {
  dwarf::DIE_BaseType type{};
  type._type_name = std::move(name);
  type._type_encoding = dwarf::TypeEncoding(encoding);
  type._type_byte_size = size;
  return type;
}

// Holds no members itself; they are added as children of the structure's node.
dwarf::XDIE<RefDIE> structure(std::string name, std::uint64_t size) {
  dwarf::DIE_Record<RefDIE> entry{};
  entry._record_kind = dwarf::RecordKind::StructKind;
  entry._record_name = std::move(name);
  entry._record_byte_size = size;
  return entry;
}

dwarf::XDIE<RefDIE> member(std::string name, common::Node type, std::uint64_t offset) {
  dwarf::DIE_Member<RefDIE> entry{};
  entry._member_name = std::move(name);
  entry._member_type = RefDIE{type};
  entry._member_data_member_location = offset;
  return entry;
}

dwarf::XDIE<RefDIE> bitField(std::string name, common::Node type, std::int64_t bits,
                             std::uint64_t unitBytes) {
  dwarf::DIE_Member<RefDIE> entry{};
  entry._member_name = std::move(name);
  entry._member_type = RefDIE{type};
  // Three bits in a two-byte unit are recorded as bit offset 0, byte size 2 and bit size 3,
  // without a byte location.
  entry._member_data_bit_offset = 0;
  entry._member_byte_size = unitBytes;
  entry._member_bit_size = bits;
  return entry;
}

dwarf::XDIE<RefDIE> global(std::string name, common::Node type, std::uint64_t address) {
  dwarf::DIE_Variable<RefDIE> entry{};
  entry._variable_name = std::move(name);
  entry._variable_type = RefDIE{type};
  entry._variable_external = true;
  // The location is a single operation that pushes the address as a constant: 0x2000 gives one
  // DW_OP_constu with operand 0x2000.
  entry._variable_location =
      dwarf::LocationExpr<RefDIE>{dwarf::DwarfExpr<RefDIE>({dwarf::op<RefDIE>(
          dwarf::OpKind::DW_OP_constu, dwarf::OpInt{static_cast<std::int64_t>(address)})})};
  return entry;
}

} // namespace vornale::debugger::kernel::test
