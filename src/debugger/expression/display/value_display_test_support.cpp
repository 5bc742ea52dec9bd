/*
 * Describes a small C program as a graph of debugging entries in memory, and sets up the displays
 * and evaluators that tests run over it. The table in unitGraph becomes the graph, displayProgram
 * loads it, and displayType turns one of its nodes into a type. The node numbers tie these steps
 * together, since an entry refers to another by number alone. nutDisplay and nutEvaluator take
 * their settings from one shared configuration; an evaluator reads from a core, which coreWithRam
 * can fill first, or gets the fixed units of readingUnits.
 */
#include "debugger/expression/display/value_display_test_support.hpp"

#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/tag.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <utility>

namespace vornale::debugger::expression::test {
namespace display_program {
namespace {

namespace dwarf = file::dwarf;
using dwarf::RefDIE;
using translator::target::nut::Reg;
using E = dwarf::TypeEncoding::Name;

dwarf::DIE_BaseType base(std::string name, E encoding, std::uint64_t bytes) {
  dwarf::DIE_BaseType entry{};
  entry._type_name = std::move(name);
  entry._type_encoding = dwarf::TypeEncoding(encoding);
  entry._type_byte_size = bytes;
  return entry;
}

// The size is taken as given and not worked out from the members, so it must be kept in step with
// their offsets. For R, the 4-byte unit of the bit-fields starts at 12, which gives 12 + 4 = 16.
dwarf::DIE_Record<RefDIE> record(dwarf::RecordKind kind, std::string name, std::uint64_t bytes) {
  dwarf::DIE_Record<RefDIE> entry{};
  entry._record_kind = kind;
  entry._record_name = std::move(name);
  entry._record_byte_size = bytes;
  return entry;
}

dwarf::DIE_Member<RefDIE> member(std::string name, DisplayTypeNode type, std::uint64_t offset) {
  dwarf::DIE_Member<RefDIE> entry{};
  entry._member_name = std::move(name);
  entry._member_type = RefDIE{type};
  entry._member_data_member_location = offset;
  return entry;
}

// The byte offset locates the unit and the bit offset counts from that unit's start, so neighbours
// must not overlap: f has bits 4 to 6, g 7 to 9 and e 10 to 11 of the unit at byte 12.
dwarf::DIE_Member<RefDIE> bitField(std::string name, DisplayTypeNode type, std::uint64_t offset,
                                   std::int64_t bits, std::uint64_t bitOffset) {
  dwarf::DIE_Member<RefDIE> entry = member(std::move(name), type, offset);
  // The unit is fixed at 4 bytes, which matches int, unsigned int and enum E, the types the
  // bit-fields here have.
  entry._member_byte_size = 4;
  entry._member_bit_size = bits;
  entry._member_data_bit_offset = bitOffset;
  return entry;
}

dwarf::DIE_Enumerator<RefDIE> enumerator(std::string name, std::int64_t value) {
  return {std::move(name), dwarf::DW_Value<RefDIE>{dwarf::DW_Value_Int{value}}};
}

dwarf::DIE_PointerType<RefDIE> pointer(DisplayTypeNode target) {
  dwarf::DIE_PointerType<RefDIE> entry{};
  entry._pointer_ref_type = RefDIE{target};
  // A pointer takes 2 bytes whatever it points to.
  entry._pointer_byte_size = 2;
  return entry;
}

// No child entry gives the number of elements, so it follows only from the byte size over the
// element's size: 12 / 4 = 3 for the row, 24 / 12 = 2 for the matrix. With nullopt the entry has
// no size at all, as for the trailing array of flex.
dwarf::DIE_ArrayType<RefDIE> array(DisplayTypeNode element, std::optional<std::uint64_t> bytes) {
  dwarf::DIE_ArrayType<RefDIE> entry{};
  entry._array_elt_type = RefDIE{element};
  entry._array_byte_size = bytes;
  return entry;
}

// One row of the table. The node is both the key in the graph and the number a RefDIE carries, so
// it must be unique.
struct Entry {
  DisplayTypeNode node;
  dwarf::XDIE<RefDIE> die;
  // The entry whose child it is; the unit when absent.
  std::optional<DisplayTypeNode> parent;
};

dwarf::DIEGraph unitGraph() {
  using K = dwarf::RecordKind;
  dwarf::DIE_CompileUnit<RefDIE> unit{};
  unit._cu_name = "display.c";
  unit._cu_language = dwarf::languageDwarf(common::Language::C);
  dwarf::DIE_EnumerationType<RefDIE> colours{};
  colours._enum_type_name = "E";
  colours._enum_type_byte_size = 4;
  // Some rows coincide in value: B and ALSO_B are both 1, the members of U both start at 0, and z
  // and b of holder both start at 4, because z takes up 0 bytes.
  const std::vector<Entry> entries{
      {dIntNode, base("int", E::DW_ATE_signed, 4), {}},
      {dCharNode, base("char", E::DW_ATE_signed_char, 1), {}},
      {dUnsignedNode, base("unsigned int", E::DW_ATE_unsigned, 4), {}},
      {dEnumNode, colours, {}},
      {dEnumANode, enumerator("A", 0), dEnumNode},
      {dEnumBNode, enumerator("B", 1), dEnumNode},
      {dEnumAlsoBNode, enumerator("ALSO_B", 1), dEnumNode},
      {dCharPointerNode, pointer(dCharNode), {}},
      {dWcharNode, base("wchar_t", E::DW_ATE_unsigned, 4), {}},
      {dWcharPointerNode, pointer(dWcharNode), {}},
      {dInnerNode, record(K::StructKind, "inner", 1), {}},
      {dInnerCNode, member("c", dCharNode, 0), dInnerNode},
      {dRNode, record(K::StructKind, "R", 16), {}},
      {dRXNode, member("x", dIntNode, 0), dRNode},
      {dRYNode, member("y", dIntNode, 4), dRNode},
      {dRSNode, member("s", dInnerNode, 8), dRNode},
      {dRFNode, bitField("f", dUnsignedNode, 12, 3, 4), dRNode},
      {dRGNode, bitField("g", dIntNode, 12, 3, 7), dRNode},
      {dRENode, bitField("e", dEnumNode, 12, 2, 10), dRNode},
      {dUNode, record(K::UnionKind, "U", 4), {}},
      {dUINode, member("i", dIntNode, 0), dUNode},
      {dUCNode, member("c", dCharNode, 0), dUNode},
      {dIntRowNode, array(dIntNode, 12), {}},
      {dIntMatrixNode, array(dIntRowNode, 24), {}},
      {dPNode, record(K::StructKind, "P", 4), {}},
      {dPXNode, member("x", dIntNode, 0), dPNode},
      {dPArrayNode, array(dPNode, 8), {}},
      {dPathNode, record(K::StructKind, "path", 8), {}},
      {dPathPtsNode, member("pts", dPArrayNode, 0), dPathNode},
      {dCharArrayNode, array(dCharNode, std::nullopt), {}},
      {dFlexNode, record(K::StructKind, "flex", 4), {}},
      {dFlexNNode, member("n", dIntNode, 0), dFlexNode},
      {dFlexDataNode, member("data", dCharArrayNode, 4), dFlexNode},
      {dEmptyNode, record(K::StructKind, "empty", 0), {}},
      {dEmptyArrayNode, array(dEmptyNode, 0), {}},
      {dHolderNode, record(K::StructKind, "holder", 8), {}},
      {dHolderANode, member("a", dIntNode, 0), dHolderNode},
      {dHolderZNode, member("z", dEmptyArrayNode, 4), dHolderNode},
      {dHolderBNode, member("b", dIntNode, 4), dHolderNode},
  };
  // DisplayTypeNode starts at 1, which leaves 0 free for the unit.
  constexpr common::Node unitNode = 0;
  dwarf::DIEGraph graph;
  graph.insertNode(unitNode, dwarf::XDIE<RefDIE>{std::move(unit)});
  // A row's node and its edge go in together, so a parent's row stands before those of its
  // children; both ends of the edge are then in the graph when it is added.
  for (const Entry& entry : entries) {
    graph.insertNode(entry.node, entry.die);
    graph.insertEdge(entry.parent ? common::Node{*entry.parent} : unitNode, entry.node,
                     dwarf::EdgeKind::Child);
  }
  return graph;
}

} // namespace
} // namespace display_program

std::shared_ptr<const kernel::ProgramDebugInfo> displayProgram() {
  return loadTestProgram(display_program::unitGraph());
}

// The program is dereferenced, so it must not be null here, though nutDisplay accepts null. The
// node should be that of a type, as the enum also numbers members and enumerators.
DQT displayType(const std::shared_ptr<const kernel::ProgramDebugInfo>& program,
                DisplayTypeNode node) {
  return kernel::dqtFromRef(*program, file::dwarf::RefDIE{node});
}

const target::DebuggerConfig& nutDisplayConfig() {
  // Built on the first call and kept until the process ends, so the reference stays valid for
  // later callers.
  static const target::DebuggerConfig config = target::nut::testing::plainDebuggerConfig();
  return config;
}

kernel::interaction::VariableDisplay
nutDisplay(std::optional<kernel::interaction::Format> format,
           std::shared_ptr<const kernel::ProgramDebugInfo> program) {
  using kernel::interaction::Interpreter;
  const target::DebuggerConfig& config = nutDisplayConfig();
  // Characters pass unchanged, both in the formatter and in the display's own conversion.
  const kernel::interaction::CharMapping identity = [](char32_t c) { return c; };
  std::optional<kernel::interaction::WordFormatter> formatter;
  if (format)
    formatter = kernel::interaction::getFormatter(*format, identity, Interpreter::Console);
  // The display shares ownership of the program, so it stays usable after the caller lets go of
  // its own pointer. Its value operations are little-endian even beside an evaluator built with
  // another byte order.
  return kernel::interaction::VariableDisplay{
      .safeLookupDIE =
          [program](const file::dwarf::RefDIE& ref) {
            // The pointer passed on is null when the display was made without debugging
            // information.
            return kernel::safeLookupDIE(program.get(), ref);
          },
      .addressConversion = std::make_shared<const target::AddressConversion>(
          target::AddressConversion{target::nut::addressToNumberNut, {}}),
      .cconv = identity,
      .formatter = std::move(formatter),
      .mDi = program,
      .vdvalueAssembleModule = std::make_shared<const ValueAssembleModule>(valueAssembler(
          config.createAddress, config.targetTypeConfig, program, Endian::LittleEndian)),
  };
}

EvaluatorModule nutEvaluator(std::optional<target::Core> core,
                             std::shared_ptr<const kernel::ProgramDebugInfo> program,
                             Endian endian) {
  using translator::target::nut::Reg;
  // Registers are found by their DWARF ordinal and named by regText. A core of nullopt is passed
  // on as it is, which readingUnits relies on.
  return evaluator(
      file::dwarf::registerOfOrdinal<Reg>,
      [](const Reg& reg) { return std::string(translator::target::nut::regText(reg)); },
      nutDisplayConfig(), endian, frame::ViewFunction(target::nut::targetViewNut), std::move(core),
      newEvalContext<Reg>([](const auto&) { return true; }, std::move(program), std::nullopt));
}

EvaluatorModule readingUnits(std::vector<std::uint64_t> units,
                             std::shared_ptr<const kernel::ProgramDebugInfo> program,
                             Endian endian) {
  // No core is needed, because the memory reader is replaced below; everything else stays as
  // nutEvaluator sets it up.
  EvaluatorModule module = nutEvaluator(std::nullopt, std::move(program), endian);
  module.eReadMemory = common::Lazy<std::expected<ReadMemory, std::string>>(
      [units = std::move(units)]() -> std::expected<ReadMemory, std::string> {
        // Address and count are both ignored: given two units, a read of four still yields two.
        // The test has to pass as many units as its read needs.
        return ReadMemory([units](const FullAddress&, std::int64_t) {
          return std::expected<std::vector<std::uint64_t>, std::string>(units);
        });
      });
  return module;
}

target::Core coreWithRam(std::uint64_t address, const std::vector<std::uint64_t>& units) {
  // Each call starts from a new state, so units written for one test do not show up in another's
  // core.
  const target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());
  // A refused write is raised as an internal error, so that missing units are not mistaken for a
  // wrong display.
  if (!target::nut::writeMemoryNut(core, target::nut::testing::dataAt(address), units))
    common::internalError("coreWithRam: the RAM refused the units");
  return core;
}

std::string consoleText(const NutShownValue& shown) {
  return showIndentedMultiline(common::options::Interpreter::Console, false, shown);
}

// Uses the single-line layout where consoleText uses the indented one, so an expected string for
// one may not serve for the other.
std::string miText(const NutShownValue& shown) {
  return showCompoundSingleLine(common::options::Interpreter::MI, shown);
}

} // namespace vornale::debugger::expression::test
