/*
 * Builds the debug information of a small C unit by hand: a graph of DWARF entries, the address
 * and location-list tables as bytes, and the frame rule of its function f. The graph is loaded
 * first, then the unit gets its table bases, the address table is read, and the location lists are
 * read with its help. Lookups over these tables are then installed in the finished record. Tests
 * name entries by node number and get variable leaves for them. The numbers in graph, tables and
 * frame rule depend on each other and have to change together.
 */
#include "debugger/expression/evaluation/variable_program_test_support.hpp"

#include "common/exception.hpp"
#include "debugger/expression/support.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/debug_symbols.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/expression.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression::test {
namespace variable_program {
namespace {

namespace dwarf = file::dwarf;
using dwarf::RefDIE;
using K = dwarf::OpKind;
using translator::clang::Endian;
using translator::target::nut::Reg;

// Where the unit's tables start in the hand-made sections: after the
// headers of .debug_addr (8 bytes) and .debug_loclists (12 bytes).
constexpr std::uint64_t addressBase = 8;
// Table indices count from these offsets. If a header in the byte tables below changes its size,
// the base has to follow, or each index would select the wrong bytes.
constexpr std::uint64_t locationListBase = 12;

dwarf::DW_OP<RefDIE> op(K kind) { return dwarf::op<RefDIE>(kind); }
template <typename Operand> dwarf::DW_OP<RefDIE> op(K kind, Operand operand) {
  return dwarf::op<RefDIE>(kind, std::move(operand));
}
// The operand is an index and not an address: addrx(2) means the third entry of the unit's address
// table, 0x130.
dwarf::DW_OP<RefDIE> addrx(std::int64_t index) {
  return op(K::DW_OP_addrx, dwarf::OpAddress{dwarf::MachineAddress{index}});
}
dwarf::DW_OP<RefDIE> piece(int bytes) { return op(K::DW_OP_piece, dwarf::OpInt{bytes}); }

dwarf::VariableLocation<RefDIE> at(std::vector<dwarf::DW_OP<RefDIE>> ops) {
  return dwarf::LocationExpr<RefDIE>{dwarf::DwarfExpr<RefDIE>(std::move(ops))};
}
// Only the index is stored in the entry. Which code ranges it stands for is known once the lists
// have been read in variableProgram.
dwarf::VariableLocation<RefDIE> listed(std::int64_t index) {
  return dwarf::LocationList{dwarf::LocationListIndex{index}};
}

// Gives each variable the type int and no byte order of its own. Entries that need something else
// are changed after the call, as be and typedVariable do. A missing location leaves a variable
// that cannot be found at run time.
dwarf::XDIE<RefDIE> variable(std::optional<std::string> name,
                             std::optional<dwarf::VariableLocation<RefDIE>> location) {
  dwarf::DIE_Variable<RefDIE> entry{};
  entry._variable_name = std::move(name);
  entry._variable_type = RefDIE{variableIntNode};
  entry._variable_external = true;
  entry._variable_location = std::move(location);
  return entry;
}

dwarf::DIEGraph programGraph() {
  dwarf::DIE_CompileUnit<RefDIE> unit{};
  unit._cu_name = "vars.c";
  unit._cu_language = dwarf::languageDwarf(common::Language::C);
  unit._cu_addr_base = addressBase;
  unit._cu_loclists_base = locationListBase;
  dwarf::DIE_BaseType intType{};
  intType._type_name = "int";
  intType._type_encoding = dwarf::TypeEncoding(dwarf::TypeEncoding::Name::DW_ATE_signed);
  intType._type_byte_size = 4;
  dwarf::DIE_SubProgram<RefDIE> f{};
  f._sub_program_name = "f";
  f._sub_program_type = RefDIE{variableIntNode};
  f._sub_program_external = true;
  // Offsets in f count from the call frame address, so x, l and count can be located only together
  // with the frame rule in callFramesOfF.
  f._sub_program_framebase = dwarf::DwarfExpr<RefDIE>({op(K::DW_OP_call_frame_cfa)});
  // The first operation pushes 0x128 and the second replaces it with the two bytes stored there.
  // The address of be is therefore read from memory, which makes the byte order set below matter.
  auto be = variable("be", at({op(K::DW_OP_constu, dwarf::OpInt{0x128}),
                               op(K::DW_OP_deref_size, dwarf::OpU64{2})}));
  std::get<dwarf::DIE_Variable<RefDIE>>(be)._variable_endianity =
      translator::clang::Endian::LittleEndian;
  dwarf::DIE_Record<RefDIE> structure{};
  structure._record_kind = dwarf::RecordKind::StructKind;
  structure._record_name = "S";
  structure._record_byte_size = 8;
  // With 4-byte ints at offsets 0 and 4, the two members fill the 8 bytes of S exactly.
  const auto member = [](std::string name, std::uint64_t offset) {
    dwarf::DIE_Member<RefDIE> entry{};
    entry._member_name = std::move(name);
    entry._member_type = RefDIE{variableIntNode};
    entry._member_data_member_location = offset;
    return entry;
  };
  dwarf::DIE_ArrayType<RefDIE> huge{};
  huge._array_elt_type = RefDIE{variableIntNode};
  // No element count is given; it follows from the sizes. 80000 bytes of 4-byte ints are 20000
  // elements, and the 16 bytes of the other array are 4.
  huge._array_byte_size = 80000;
  dwarf::DIE_ArrayType<RefDIE> four{};
  four._array_elt_type = RefDIE{variableIntNode};
  four._array_byte_size = 16;
  // A variable of the type at a fixed data address.
  const auto typedVariable = [](std::string name, VariableProgramNode type, std::int64_t address) {
    // The constant that the expression leaves is the variable's address. 0x150 for arr means that
    // the array starts there, not that it holds this number.
    auto entry = variable(std::move(name), at({op(K::DW_OP_constu, dwarf::OpInt{address})}));
    std::get<dwarf::DIE_Variable<RefDIE>>(entry)._variable_type = RefDIE{type};
    return entry;
  };
  dwarf::DIE_PointerType<RefDIE> pointerS{};
  pointerS._pointer_ref_type = RefDIE{structNode};
  // Pointers take 2 bytes here, half the size of an int.
  pointerS._pointer_byte_size = 2;
  // Each entry with its parent, in the order the unit holds them.
  const std::vector<std::tuple<VariableProgramNode, common::Node, dwarf::XDIE<RefDIE>>> entries{
      {variableIntNode, 0, intType},
      {gNode, 0, variable("g", at({addrx(0)}))},
      {staticNode, 0, variable("s", at({addrx(2)}))},
      {fNode, 0, f},
      {xNode, fNode, variable("x", at({op(K::DW_OP_fbreg, dwarf::OpInt{-2})}))},
      {lNode, fNode, variable("l", listed(0))},
      {countNode, fNode, variable("count", listed(1))},
      {rNode, 0, variable("r", at({op(K::DW_OP_regx, dwarf::OpInt{5}), piece(4)}))},
      {twoNode, 0,
       variable("two", at({op(K::DW_OP_constu, dwarf::OpInt{0x138}), piece(1),
                           op(K::DW_OP_constu, dwarf::OpInt{0x139}), piece(1)}))},
      {rmNode, 0,
       variable("rm", at({op(K::DW_OP_regx, dwarf::OpInt{5}), piece(1),
                          op(K::DW_OP_constu, dwarf::OpInt{0x13A}), piece(1)}))},
      {namelessNode, 0, variable(std::nullopt, std::nullopt)},
      {beNode, 0, be},
      {structNode, 0, structure},
      {memberANode, structNode, member("a", 0)},
      {memberBNode, structNode, member("b", 4)},
      {structTypedefNode, 0, dwarf::DIE_Typedef<RefDIE>{"ST", RefDIE{structNode}}},
      {hugeArrayNode, 0, huge},
      {intArrayNode, 0, four},
      {arrNode, 0, typedVariable("arr", intArrayNode, 0x150)},
      {rrNode, 0,
       variable("rr", at({op(K::DW_OP_regx, dwarf::OpInt{0}), piece(1),
                          op(K::DW_OP_regx, dwarf::OpInt{5}), piece(1)}))},
      {svNode, 0, typedVariable("sv", structNode, 0x160)},
      {pointerSNode, 0, pointerS},
      {psNode, 0, typedVariable("ps", pointerSNode, 0x168)},
  };
  // The unit goes in first as node 0, and the list names a parent before its children, so both
  // ends of an edge are present when it is added. References to types are plain node numbers and
  // do not depend on this order.
  dwarf::DIEGraph graph;
  graph.insertNode(0, dwarf::XDIE<RefDIE>{std::move(unit)});
  for (const auto& [node, parent, entry] : entries) {
    graph.insertNode(node, entry);
    graph.insertEdge(parent, node, dwarf::EdgeKind::Child);
  }
  return graph;
}

common::Bytes bytes(std::initializer_list<unsigned> values) {
  common::Bytes out;
  // The cast is explicit because some values are above 127 and may not fit a signed char; the bit
  // pattern is what counts.
  for (const unsigned v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

// One DWARF 5 contribution of 4-byte addresses: 0x120, 0x128, 0x130, 0x100.
common::Bytes debugAddr() {
  // Entry 0 serves g, entry 2 serves s, and entry 3 is the base address of both location lists.
  // Reordering the addresses would move all of them.
  return bytes(
      {20, 0, 0, 0, 5, 0, 4, 0, 0x20, 1, 0, 0, 0x28, 1, 0, 0, 0x30, 1, 0, 0, 0x00, 1, 0, 0});
}

// One table of two lists, each based at address entry 3 (0x100):
// [0, 0x10) at DW_OP_fbreg 4, and [0x100, 0x110) at DW_OP_fbreg 0.
common::Bytes debugLocLists() {
  // List 0 belongs to l and list 1 to count. Added to the base 0x100, the offsets give 0x100 up to
  // 0x110 for l, which is the code of f, and 0x200 up to 0x210 for count. So count has no value at
  // an address inside f, which is what the tests of a missing value rely on.
  return bytes({36,   0,    0,    0,    5,    0,    4,    0,    2,    0,    0,    0,    8,    0,
                0,    0,    17,   0,    0,    0,    0x01, 0x03, 0x04, 0x00, 0x10, 0x02, 0x91, 0x04,
                0x00, 0x01, 0x03, 0x04, 0x80, 0x02, 0x90, 0x02, 0x02, 0x91, 0x00, 0x00});
}

// The frame rule of f: the CFA is the value of register B.
std::shared_ptr<const dwarf::CfiLookup<Reg>> callFramesOfF() {
  using Table = dwarf::CfiLookup<Reg>::Table;
  const auto code = [](std::uint64_t n) {
    return FullAddress{Address{n}, MemoryKind::Code, std::nullopt};
  };
  Table::FDEs fdes;
  // The entry is stored under its start address and covers the same code as the list of l. PC is
  // marked undefined, so the rule yields a frame address but no caller to unwind to.
  fdes.emplace(code(0x100),
               dwarf::FDE<dwarf::CfiEntryRef, Reg, FullAddress>{
                   0, code(0x100), code(0x110), {{dwarf::DW_CFA_undefined<Reg>{Reg::PC}}}});
  // The rule is register B plus 0. With B at 0x110, the frame offset 4 of l gives 0x114 and the
  // offset -2 of x gives 0x10E.
  const Table table{
      {{0, {1, 1, Reg::PC, {{dwarf::DW_CFA_def_cfa<Reg>{Reg::Reg_B, common::Integer(0)}}}}}},
      std::move(fdes)};
  return std::make_shared<const dwarf::CfiLookup<Reg>>(std::make_shared<const Table>(table));
}

} // namespace
} // namespace variable_program

std::shared_ptr<const kernel::ProgramDebugInfo> variableProgram() {
  using namespace variable_program;
  namespace dwarf = file::dwarf;
  // A copy is taken so that its members can be replaced below. It becomes constant and shared only
  // at the end.
  kernel::ProgramDebugInfo info = *loadTestProgram(programGraph());
  // The writer writes neither the unit's table bases nor the tables: the
  // unit gets its bases here, and the tables are read from their bytes.
  dwarf::DIEGraph dies = *info._dies;
  auto unit = std::get<dwarf::DIE_CompileUnit<dwarf::RefDIE>>(*dies.label(0));
  unit._cu_addr_base = addressBase;
  unit._cu_loclists_base = locationListBase;
  // The entry at node 0 is overwritten with the completed unit. The location lists are read with
  // this same unit, so the graph and the tables agree about the bases.
  dies.insertNode(0, dwarf::XDIE<dwarf::RefDIE>{unit});
  info._dies = std::make_shared<const dwarf::DIEGraph>(std::move(dies));
  const auto code = [](std::uint64_t n) {
    return FullAddress{Address{n}, MemoryKind::Code, std::nullopt};
  };
  // Has to come before the location lists, which name their base address by its index in this
  // table.
  const auto addresses = dwarf::readDebugAddr(Endian::LittleEndian, code, debugAddr());
  // A table that cannot be read means that the bytes above are wrong. That is an error in the test
  // program itself, so it is not handed to the tests as a result.
  if (!addresses)
    common::internalError("variableProgram: " + addresses.error());
  const auto lists = dwarf::readDebugLocationList(
      Endian::LittleEndian, debugLocLists(), {{0, dwarf::XDIE<dwarf::RefDIE>{unit}}}, *addresses);
  if (!lists)
    common::internalError("variableProgram: " + lists.error());
  info._addressTables = std::make_shared<const dwarf::AddressTables>(*addresses);
  info.rawLocationLists =
      std::make_shared<const dwarf::ListTables<dwarf::LocationListEntry>>(*lists);
  // The lambda holds its own shared pointer to the lists. A reference to info would dangle, since
  // info is moved away when this function returns.
  info._findLocations = [tables = info.rawLocationLists](const kernel::ScopeEntry& entry,
                                                         dwarf::LocationListIndex index) {
    return kernel::findLocations(*tables, entry, index);
  };
  // Without the frame rule the frame base of f could not be computed, and variables at frame
  // offsets would have no location.
  info._cfiLookup = callFramesOfF();
  return std::make_shared<const kernel::ProgramDebugInfo>(std::move(info));
}

// Gives the type at a node and treats a node without one as a mistake in the test, so callers need
// no check of their own.
DQT entryType(const kernel::ProgramDebugInfo& info, VariableProgramNode node) {
  const auto type = kernel::dqtFromRefSafe(info, file::dwarf::RefDIE{node});
  if (!type)
    common::internalError("entryType: no type at node " + std::to_string(node));
  return *type;
}

ExpressionTree variableLeaf(const kernel::ProgramDebugInfo& info, VariableProgramNode node) {
  namespace dwarf = file::dwarf;
  // Node 0 is fetched as well because a found object carries its unit, through which address
  // indices and location lists are looked up.
  const auto entry = info._dies->label(node);
  const auto unit = info._dies->label(0);
  if (!entry || !unit)
    common::internalError("variableLeaf: no entry at node " + std::to_string(node));
  // The leaf is typed from the int entry whatever node is asked for, so arr or sv also come out as
  // the address of an int. Tests that depend on the variable's own type cannot take it from this
  // leaf.
  return translator::compiler::il::pattern::RefVar<ExpressionAttribute>(
      pdqt(entryType(info, variableIntNode)), translator::compiler::il::noRefIdent,
      kernel::FoundObject{*unit, {node, *entry}}, {});
}

} // namespace vornale::debugger::expression::test
