#pragma once
// DWARF entry graphs for tests, built entry by entry as a C compiler would
// describe a program: node 0 the root, each added entry at a node of its
// own, a child of the node it is added to.

#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"

#include <cstdint>
#include <string>

namespace vornale::debugger::kernel::test {

class DIEGraphBuilder {
public:
  explicit DIEGraphBuilder(file::dwarf::XDIE<file::dwarf::RefDIE> root);
  // The entry as a child of `parent`; its node.
  common::Node add(common::Node parent, file::dwarf::XDIE<file::dwarf::RefDIE> entry);
  const file::dwarf::DIEGraph& graph() const { return graph_; }

private:
  file::dwarf::DIEGraph graph_;
  common::Node next_ = 1;
};

// A compile unit of C source named `name`.
file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE> cCompileUnit(std::string name);

file::dwarf::XDIE<file::dwarf::RefDIE>
baseType(std::string name, file::dwarf::TypeEncoding::Name encoding, std::uint64_t size);
file::dwarf::XDIE<file::dwarf::RefDIE> structure(std::string name, std::uint64_t size);
file::dwarf::XDIE<file::dwarf::RefDIE> member(std::string name, common::Node type,
                                              std::uint64_t offset);
// A bit-field member at bit 0 of a storage unit of `unitBytes` bytes: the
// reader takes a member for a bit-field only when it records both sizes.
file::dwarf::XDIE<file::dwarf::RefDIE> bitField(std::string name, common::Node type,
                                                std::int64_t bits, std::uint64_t unitBytes);
// An external variable at a fixed address.
file::dwarf::XDIE<file::dwarf::RefDIE> global(std::string name, common::Node type,
                                              std::uint64_t address);

} // namespace vornale::debugger::kernel::test
