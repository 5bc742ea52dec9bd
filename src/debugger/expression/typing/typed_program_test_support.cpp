/*
 * Builds the debug information of two small C programs for the expression tests, one for typing
 * and one for operators. A Unit gathers entries into a graph, and since an entry is referred to by
 * the number it got when added, types normally come before what uses them. The finished graph goes
 * through loadTestProgram. The typing program is then completed on copies of the loaded data,
 * which receive the location lists and a reference that the writer does not produce. entryNode
 * finds an entry of a loaded program by its name.
 */
#include "debugger/expression/typing/typed_program_test_support.hpp"

#include "debugger/expression/scope_context.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/expression.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace vornale::debugger::expression::test {
namespace typed_program {
namespace {

namespace dwarf = file::dwarf;
using dwarf::RefDIE;
using E = dwarf::TypeEncoding::Name;
using K = dwarf::OpKind;

// The location-list base of the unit.
constexpr std::uint64_t unitListBase = 12;

// A single expression that holds wherever the program stands, in contrast to a location list,
// whose answer depends on the current address.
dwarf::VariableLocation<RefDIE> at(std::vector<dwarf::DW_OP<RefDIE>> ops) {
  return dwarf::LocationExpr<RefDIE>{dwarf::DwarfExpr<RefDIE>(std::move(ops))};
}

// The index picks one list of the unit's table. typedProgram supplies two lists, so 0 and 1 are
// found and a larger index such as 9 leads nowhere.
dwarf::VariableLocation<RefDIE> listed(std::int64_t index) {
  return dwarf::LocationList{dwarf::LocationListIndex{index}};
}

// The unit's entries, numbered in the order the unit holds them: each entry
// is added after its parent and before its parent's later children.
class Unit {
public:
  // The compile unit takes node 0 and is the root, which is why add uses 0 as the default parent.
  Unit() {
    dwarf::DIE_CompileUnit<RefDIE> unit{};
    unit._cu_name = "records.c";
    unit._cu_language = dwarf::languageDwarf(common::Language::C);
    graph_.insertNode(0, dwarf::XDIE<RefDIE>{std::move(unit)});
  }

  // The parent must already be in the graph. The returned reference is the only handle to the new
  // entry, and later entries use it as their type or as their parent.
  RefDIE add(dwarf::XDIE<RefDIE> entry, common::Node parent = 0) {
    const common::Node node = next_++;
    graph_.insertNode(node, std::move(entry));
    graph_.insertEdge(parent, node, dwarf::EdgeKind::Child);
    return RefDIE{node};
  }

  // The size is in bytes, so 4 describes a 32-bit int.
  RefDIE base(std::string name, E encoding, std::uint64_t bytes) {
    dwarf::DIE_BaseType entry{};
    entry._type_name = std::move(name);
    entry._type_encoding = dwarf::TypeEncoding(encoding);
    entry._type_byte_size = bytes;
    return add(entry);
  }

  RefDIE pointer(RefDIE pointee) {
    dwarf::DIE_PointerType<RefDIE> entry{};
    entry._pointer_ref_type = pointee;
    // Addresses are 2 bytes wide in these programs, although their int has 4.
    entry._pointer_byte_size = 2;
    return add(entry);
  }

  // A record; an empty name leaves it anonymous.
  RefDIE record(dwarf::RecordKind kind, std::string name, std::uint64_t bytes) {
    // Members are added afterwards through member, so a record already has a reference when its
    // members are built and can even be the type of one of them.
    dwarf::DIE_Record<RefDIE> entry{};
    entry._record_kind = kind;
    if (!name.empty())
      entry._record_name = std::move(name);
    entry._record_byte_size = bytes;
    return add(entry);
  }

  // A member of the record; an empty name leaves it unnamed.
  void member(RefDIE record, std::string name, RefDIE type, std::uint64_t offset = 0,
              std::optional<std::int64_t> bits = std::nullopt) {
    dwarf::DIE_Member<RefDIE> entry{};
    if (!name.empty())
      entry._member_name = std::move(name);
    entry._member_type = type;
    // Counted in bytes from the start of the enclosing record. The default of 0 suits unions,
    // whose members all begin at the same place.
    entry._member_data_member_location = offset;
    // Only a bit-field gets the two sizes: bits = 3 describes 3 bits within a 4-byte unit. Without
    // bits both attributes stay absent.
    if (bits) {
      entry._member_byte_size = 4;
      entry._member_bit_size = bits;
    }
    // Hangs the member below its record instead of below the unit; this parent link is what makes
    // it a member.
    add(entry, record.refNode);
  }

  RefDIE enumerator(RefDIE enumeration, std::string name, std::optional<std::int64_t> value) {
    dwarf::DIE_Enumerator<RefDIE> entry{};
    entry._enumerator_name = std::move(name);
    // Without a value the enumerator exists by name but has no constant to read.
    if (value)
      entry._enumerator_const_value = dwarf::DW_Value<RefDIE>{dwarf::DW_Value_Int{*value}};
    return add(entry, enumeration.refNode);
  }

  void function(std::string name, std::optional<RefDIE> result) {
    dwarf::DIE_SubProgram<RefDIE> entry{};
    entry._sub_program_name = std::move(name);
    // An empty result leaves the type attribute out, which is how DWARF describes a function that
    // returns nothing.
    entry._sub_program_type = result;
    entry._sub_program_external = true;
    add(entry);
  }

  // Type and location are both optional, so that a variable with a gap in its description can be
  // built as well.
  void variable(std::string name, std::optional<RefDIE> type,
                std::optional<dwarf::VariableLocation<RefDIE>> location = std::nullopt) {
    dwarf::DIE_Variable<RefDIE> entry{};
    entry._variable_name = std::move(name);
    entry._variable_type = type;
    entry._variable_external = true;
    entry._variable_location = std::move(location);
    add(entry);
  }

  // Returns a reference into the Unit. The graph functions return by value and so copy the graph
  // before their local Unit is destroyed.
  const dwarf::DIEGraph& graph() const { return graph_; }

private:
  dwarf::DIEGraph graph_;
  // Starts at 1 because the compile unit holds 0.
  common::Node next_ = 1;
};

dwarf::DIEGraph programGraph() {
  using dwarf::RecordKind;
  Unit u;
  const RefDIE intT = u.base("int", E::DW_ATE_signed, 4);
  const RefDIE charT = u.base("char", E::DW_ATE_signed_char, 1);

  // The struct takes 8 bytes: a fills 0 to 3, b is at 4, and the remaining 3 bytes are padding.
  const RefDIE s = u.record(RecordKind::StructKind, "S", 8);
  u.member(s, "a", intT, 0);
  u.member(s, "b", charT, 4);
  // Only prepared here; the entry joins the graph when the variable cp is added.
  dwarf::DIE_ModifierType<RefDIE> constS{};
  constS._modifier_type = s;
  const RefDIE pointerS = u.pointer(s);
  // Neither a byte size nor a bound is given, so nothing in this entry tells the length of the
  // array.
  dwarf::DIE_ArrayType<RefDIE> arrayS{};
  arrayS._array_elt_type = s;
  const RefDIE arrayNode = u.add(arrayS);

  const RefDIE unionU = u.record(RecordKind::UnionKind, "U", 4);
  u.member(unionU, "a", intT);
  u.member(unionU, "b", charT);
  const RefDIE alias = u.add(dwarf::DIE_Typedef<RefDIE>{"ST", s});

  // struct T: the anonymous struct inside the anonymous union.
  const RefDIE innerT = u.record(RecordKind::StructKind, "", 4);
  u.member(innerT, "z", intT);
  const RefDIE unionT = u.record(RecordKind::UnionKind, "", 4);
  u.member(unionT, "y", intT);
  u.member(unionT, "", innerT);
  const RefDIE t = u.record(RecordKind::StructKind, "T", 12);
  // x is at 0. The anonymous union at 4 holds y and, one level deeper, z, so both are at offset 4
  // of T: 4 + 0 for y and 4 + 0 + 0 for z. The last member has no name either but is a 3-bit field
  // of type int, so there is nothing inside it to search.
  u.member(t, "x", intT, 0);
  u.member(t, "", unionT, 4);
  u.member(t, "", intT, 8, 3);

  const RefDIE unionQ = u.record(RecordKind::UnionKind, "", 4);
  u.member(unionQ, "q", intT);
  const RefDIE unionW1 = u.record(RecordKind::UnionKind, "", 4);
  u.member(unionW1, "w", intT);
  const RefDIE unionW2 = u.record(RecordKind::UnionKind, "", 4);
  u.member(unionW2, "w", intT);
  // Repeats names on purpose. q is a direct member at 0 and also sits in the anonymous union at 4,
  // while w appears in two anonymous unions side by side, at 8 and at 12, with neither nearer than
  // the other.
  const RefDIE d = u.record(RecordKind::StructKind, "D", 16);
  u.member(d, "q", intT, 0);
  u.member(d, "", unionQ, 4);
  u.member(d, "", unionW1, 8);
  u.member(d, "", unionW2, 12);

  const RefDIE innerE = u.record(RecordKind::StructKind, "", 4);
  u.member(innerE, "v", intT);
  const RefDIE unionE = u.record(RecordKind::UnionKind, "", 4);
  u.member(unionE, "v", intT);
  u.member(unionE, "", innerE);
  // E has no named member of its own. v is found in the union and again in the struct inside it,
  // both at offset 0, so only the depth tells them apart.
  const RefDIE e = u.record(RecordKind::StructKind, "E", 4);
  u.member(e, "", unionE);

  // Damaged: a record that is twice its own anonymous member.
  const RefDIE loop = u.record(RecordKind::StructKind, "Loop", 4);
  // A search that simply followed anonymous members would never end here, and with two such
  // members its work would double at each level.
  u.member(loop, "", loop);
  u.member(loop, "", loop);

  u.variable("s", s);
  u.variable("p", pointerS);
  // The inner call runs first, so the const entry has its number before the pointer refers to it.
  u.variable("cp", u.pointer(u.add(constS)));
  u.variable("pp", u.pointer(pointerS));
  u.variable("arr", arrayNode);
  u.variable("i", intT);
  u.variable("u", unionU);
  u.variable("st", alias);
  // Two typedefs lie between stp and its struct: STP names a pointer, and that pointer leads to
  // ST, not directly to S.
  u.variable("stp", u.add(dwarf::DIE_Typedef<RefDIE>{"STP", u.pointer(alias)}));
  const RefDIE bitsB = u.record(RecordKind::StructKind, "B", 4);
  u.member(bitsB, "bf", intT, 0, 3);
  u.variable("bits", bitsB);
  u.variable("t", t);
  u.variable("d", d);
  u.variable("e", e);
  u.variable("loop", loop);

  // The variables added above have no location at all; this is the first one that does.
  u.variable("g", intT,
             at({dwarf::op<RefDIE>(K::DW_OP_addrx, dwarf::OpAddress{dwarf::MachineAddress{0}})}));
  u.variable("uc", u.base("unsigned char", E::DW_ATE_unsigned_char, 1));
  const RefDIE llT = u.base("long long", E::DW_ATE_signed, 8);
  u.variable("ll", llT);
  dwarf::DIE_EnumerationType<RefDIE> colour{};
  colour._enum_type_name = "colour";
  colour._enum_type_type = intT;
  colour._enum_type_byte_size = 4;
  const RefDIE colourNode = u.add(colour);
  u.enumerator(colourNode, "red", 2);
  // The smallest 64-bit value, far outside the range of the 4-byte int that the enumeration is
  // based on.
  u.enumerator(colourNode, "top", std::numeric_limits<std::int64_t>::min());
  u.enumerator(colourNode, "none", std::nullopt);
  u.variable("shade", colourNode);
  u.variable("untyped", std::nullopt);
  // Locals, by their locations.
  u.variable("x", intT, at({dwarf::op<RefDIE>(K::DW_OP_fbreg, dwarf::OpInt{-4})}));
  // Lives in a register, so there is no memory address to be had for it.
  u.variable("r", intT, at({dwarf::op<RefDIE>(K::DW_OP_reg5)}));
  // The first list gives an address for one code range and a frame offset for the next, the second
  // list gives an address only, and index 9 is past the end of the table.
  u.variable("l", intT, listed(0));
  u.variable("fixedlist", intT, listed(1));
  u.variable("lost", intT, listed(9));
  // A typedef and an object of one name.
  u.add(dwarf::DIE_Typedef<RefDIE>{"both", llT});
  // The typedef is 8 bytes wide and the variable 4, so the size of the result shows which of the
  // two a lookup chose.
  u.variable("both", intT);
  // An enumeration constant that a second entry refers to.
  dwarf::DIE_EnumerationType<RefDIE> hue{};
  hue._enum_type_name = "hue";
  hue._enum_type_type = intT;
  hue._enum_type_byte_size = 4;
  u.enumerator(u.add(hue), "teal", 1);
  // An ordinary int at this point. typedProgram later adds the reference from it to teal.
  u.variable("tinted", intT);
  u.function("fa", intT);
  // Unlike fa and fv, this function gets no entry in the symbol table of typedProgram, so it is
  // known from the debug information alone.
  u.function("fd", intT);
  u.function("fv", std::nullopt);
  return u.graph();
}

// The program of the operator tests: every variable a global.
dwarf::DIEGraph operatorGraph() {
  using dwarf::RecordKind;
  Unit u;
  const RefDIE intT = u.base("int", E::DW_ATE_signed, 4);
  const RefDIE intPointer = u.pointer(intT);
  // void is an entry of its own here, so that vp, nil and the typedef "nothing" can all refer to
  // it.
  dwarf::DIE_UnspecifiedType voidEntry{};
  voidEntry._unspec_type_name = "void";
  const RefDIE voidT = u.add(voidEntry);
  const RefDIE s = u.record(RecordKind::StructKind, "S", 4);
  u.member(s, "a", intT);
  // The same layout as S under another tag: s1 and s2 share a type, while t has a different one
  // despite its equal size and member.
  const RefDIE t = u.record(RecordKind::StructKind, "T", 4);
  u.member(t, "a", intT);
  dwarf::DIE_SubroutineType<RefDIE> function{};
  function._subroutine_return_type = intT;
  function._subroutine_prototyped = true;
  dwarf::DIE_ArrayType<RefDIE> array{};
  array._array_elt_type = intT;
  // 16 bytes of 4-byte ints make 4 elements.
  array._array_byte_size = 16;
  dwarf::DIE_ModifierType<RefDIE> constInt{};
  constInt._modifier_type = intT;

  for (const char* name : {"g", "n", "i", "j", "k"})
    u.variable(name, intT);
  u.variable("p", intPointer);
  u.variable("q", intPointer);
  u.variable("vp", u.pointer(voidT));
  u.variable("fp", u.pointer(u.add(function)));
  u.variable("arr", u.add(array));
  u.variable("s1", s);
  u.variable("s2", s);
  u.variable("t", t);
  u.variable("cp", u.pointer(u.add(constInt)));
  u.variable("d", u.base("double", E::DW_ATE_float, 8));
  u.variable("c", u.base("char", E::DW_ATE_signed_char, 1));
  // Refers to the same pointer entry as p and q, so ip differs from them only by the typedef in
  // between.
  u.variable("ip", u.add(dwarf::DIE_Typedef<RefDIE>{"intp", intPointer}));
  u.variable("f", u.base("float", E::DW_ATE_float, 4));
  u.variable("b", u.base("_Bool", E::DW_ATE_boolean, 1));
  u.variable("nil", voidT);
  // A location list of a unit without a list base.
  u.variable("unlisted", intT, listed(0));
  // void is reached only through a typedef here, so code that looks just at the outermost type
  // does not see it.
  u.variable("none", u.add(dwarf::DIE_Typedef<RefDIE>{"nothing", voidT}));
  return u.graph();
}

} // namespace
} // namespace typed_program

std::shared_ptr<const kernel::ProgramDebugInfo> typedProgram() {
  namespace dwarf = file::dwarf;
  const auto at = [](std::uint64_t address, MemoryKind kind) {
    return FullAddress{Address{address}, kind, std::nullopt};
  };
  // "untyped" has a data address here but no type in the debug information, so the two sources
  // each know only a part of it.
  const kernel::SymbolTable symbols{
      {"fa", {at(0x100, MemoryKind::Code), translator::Public{}, translator::SymFunc{}}},
      {"fv", {at(0x140, MemoryKind::Code), translator::Public{}, translator::SymFunc{}}},
      {"untyped", {at(0x20, MemoryKind::Data), translator::Public{}, translator::SymObject{}}},
  };
  // The unit's location lists: a fixed address, then a frame offset; a
  // fixed address only.
  const auto entry = [&at](std::uint64_t start, dwarf::DW_OP<dwarf::RefDIE> operation) {
    // Each entry covers 0x10 bytes of code. The two of the first list therefore join without a
    // gap: 0x100 to 0x110, then 0x110 to 0x120.
    return dwarf::LocationListEntry{at(start, MemoryKind::Code), at(start + 0x10, MemoryKind::Code),
                                    dwarf::DwarfExpr<dwarf::RefDIE>({std::move(operation)})};
  };
  // Copies the loaded information so that it can be changed below. The name "red" is passed with
  // the value 99, although the enumerator of that name has the value 2, so a result shows which
  // source answered.
  kernel::ProgramDebugInfo info =
      *loadTestProgram(typed_program::programGraph(), symbols, {{"absval", 42}, {"red", 99}});
  // The writer writes no location lists: the unit gets its list base here.
  dwarf::DIEGraph dies = *info._dies;
  // Node 0 must hold the compile unit, as std::get throws for another kind of entry. The unit is
  // copied, given its list base and stored again under the same number.
  auto unit = std::get<dwarf::DIE_CompileUnit<dwarf::RefDIE>>(*dies.label(0));
  unit._cu_loclists_base = typed_program::unitListBase;
  dies.insertNode(0, dwarf::XDIE<dwarf::RefDIE>{std::move(unit)});
  // The writer writes no reference from a variable to a constant either.
  dies.insertEdge(entryNode(info, "tinted"), entryNode(info, "teal"), dwarf::EdgeKind::RefEdge);
  // Comes after the name lookups for the new edge, which still went through the loaded graph.
  // Their node numbers hold for dies too, since it began as a copy of that graph.
  info._dies = std::make_shared<const dwarf::DIEGraph>(std::move(dies));
  // The key must be the base just stored in the unit, because a variable's list index is counted
  // from there.
  dwarf::ListTables<dwarf::LocationListEntry> lists{
      {typed_program::unitListBase,
       {{entry(0x100, dwarf::op<dwarf::RefDIE>(dwarf::OpKind::DW_OP_addr, dwarf::OpU64{0x30})),
         entry(0x110, dwarf::op<dwarf::RefDIE>(dwarf::OpKind::DW_OP_fbreg, dwarf::OpInt{2}))},
        {entry(0x100, dwarf::op<dwarf::RefDIE>(dwarf::OpKind::DW_OP_addr, dwarf::OpU64{0x32}))}}}};
  info.rawLocationLists =
      std::make_shared<const dwarf::ListTables<dwarf::LocationListEntry>>(std::move(lists));
  return std::make_shared<const kernel::ProgramDebugInfo>(std::move(info));
}

std::shared_ptr<const kernel::ProgramDebugInfo> operatorProgram() {
  // Passes neither symbols nor named values, so all that the operator tests know comes from the
  // graph.
  return loadTestProgram(typed_program::operatorGraph());
}

common::Node entryNode(const kernel::ProgramDebugInfo& info, const std::string& name) {
  // The predicate accepts each candidate, so the name alone decides, looked up from the global
  // scope. A name that is not found gives -1, which is no entry's number because Unit counts up
  // from 0.
  const auto found = kernel::lookupObjectByName(
      info, [](const kernel::ScopeEntry&) { return true; }, name, globalContext());
  return found ? found->ndie.first : -1;
}

} // namespace vornale::debugger::expression::test
