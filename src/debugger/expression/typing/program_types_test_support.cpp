/*
 * Turns a graph of DWARF entries into debug information as the debugger loads it. loadTestProgram
 * writes the information and abbreviation sections in memory and hands them to
 * kernel::createDebugInfo, without any object file. programWithTypes feeds it the graph from
 * unitGraph, one C unit whose types are all direct children. The nodes of ProgramTypeNode name the
 * loaded entries only as long as the unit holds them in the order of that enumeration.
 */
#include "debugger/expression/typing/program_types_test_support.hpp"

#include "common/exception.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "file/dwarf/debug_info.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/put_state.hpp"
#include "file/dwarf/tag.hpp"
#include "file/dwarf/write_support.hpp"
#include "file/elf/names.hpp"
#include "file/elf/section_record.hpp"
#include "object/nut/instruction.hpp"
#include "translator/assembler/test_config.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression::test {
namespace program_types {
namespace {

namespace dwarf = file::dwarf;
using dwarf::RefDIE;
using translator::clang::Endian;
using translator::target::nut::Reg;

using Relocation = std::pair<std::uint64_t, translator::RelSymbol>;
using State = dwarf::PutState<Relocation, file::elf::SectionRecord>;

// Writes sections in little-endian order with 4-byte address fields; the
// relocations are kept as they are, unapplied.
struct Runner {
  // Runs one writing action that starts from the given section record. The callback pairs each
  // relocation's offset with its symbol and gives the symbol table back unchanged, so noting a
  // relocation adds no symbol.
  template <typename F> auto operator()(const file::elf::SectionRecord& record, F&& action) const {
    return dwarf::runPS<Relocation, file::elf::SectionRecord>(
        Endian::LittleEndian, common::StorageSize{4},
        [](std::uint64_t offset, const translator::RelSymbol& target,
           const file::elf::ExtensionSymTab& table) {
          return std::pair<file::elf::ExtensionSymTab, Relocation>{table, {offset, target}};
        },
        record, std::forward<F>(action));
  }
};

// Made on first use: tests build their programs in their own globals' initialisers, which may
// run before this source's.
const auto& nutConfig() {
  // The byte order has to agree with the one in Runner, because the sections that Runner writes
  // are read back under this configuration.
  static const auto config = translator::assembler::testing::configFor(
      translator::assembler::testing::nutRecord(translator::target::nut::CPU::Nut),
      Endian::LittleEndian);
  return config;
}

// The unit's entry; the loader numbers the entries in the order the unit
// holds them, so the unit is 0 and its children keep their nodes.
constexpr common::Node unitNode = 0;

// Either size may be absent. A type narrower than its storage gives both: "odd" passes 2 bytes and
// 12 bits, while "int" passes 4 bytes and no bit size.
dwarf::DIE_BaseType base(std::string name, dwarf::TypeEncoding::Name encoding,
                         std::optional<std::uint64_t> bytes, std::optional<std::int64_t> bits) {
  dwarf::DIE_BaseType entry{};
  entry._type_name = std::move(name);
  entry._type_encoding = dwarf::TypeEncoding(encoding);
  entry._type_byte_size = bytes;
  entry._type_bit_size = bits;
  return entry;
}

// The reference is the target's node in the graph, not an offset in the written section, so it can
// be given before anything has been written.
dwarf::DIE_Typedef<RefDIE> alias(std::string name, ProgramTypeNode target) {
  return {std::move(name), RefDIE{target}};
}

dwarf::DIE_Record<RefDIE> structure(std::string name, std::optional<std::uint64_t> bytes) {
  dwarf::DIE_Record<RefDIE> entry{};
  entry._record_kind = dwarf::RecordKind::StructKind;
  entry._record_name = std::move(name);
  entry._record_byte_size = bytes;
  // A struct without a size is only declared. With a size the flag is left out rather than set to
  // false: "six" passes 6 and gets no flag, "opaque" passes nothing and gets true.
  entry._record_declaration = bytes ? std::nullopt : std::optional(true);
  return entry;
}

dwarf::DIEGraph unitGraph() {
  using E = dwarf::TypeEncoding::Name;
  dwarf::DIE_CompileUnit<RefDIE> unit{};
  unit._cu_name = "types.c";
  unit._cu_language = dwarf::languageDwarf(common::Language::C);
  dwarf::DIE_ModifierType<RefDIE> constInt{};
  constInt._modifier_type = RefDIE{intNode};
  dwarf::DIE_EnumerationType<RefDIE> color{};
  color._enum_type_name = "color";
  color._enum_type_byte_size = 2;
  dwarf::DIE_PointerType<RefDIE> intPointer{};
  intPointer._pointer_ref_type = RefDIE{intNode};
  intPointer._pointer_byte_size = 2;
  // Listed in the order of ProgramTypeNode, since the loader numbers entries by position: the
  // first child, "int", becomes 1 as intNode says. A new type has to take the same place here and
  // in the enumeration, or the later nodes would name the wrong entries.
  const std::vector<std::pair<ProgramTypeNode, dwarf::XDIE<RefDIE>>> entries{
      {intNode, base("int", E::DW_ATE_signed, 4, std::nullopt)},
      {constIntNode, constInt},
      {cintNode, alias("cint", constIntNode)},
      {sixNode, structure("six", 6)},
      {oddNode, base("odd", E::DW_ATE_unsigned, 2, 12)},
      {opaqueNode, structure("opaque", std::nullopt)},
      {boolNode, base("_Bool", E::DW_ATE_boolean, 1, std::nullopt)},
      {uint24Node, base("__uint24", E::DW_ATE_unsigned, 3, std::nullopt)},
      {int24Node, base("__int24", E::DW_ATE_signed, 3, std::nullopt)},
      {sizeTNode, alias("size_t", uint24Node)},
      {ptrdiffTNode, alias("ptrdiff_t", int24Node)},
      {sNode, structure("s", 4)},
      {colorNode, color},
      {intPointerNode, intPointer},
      {intptrNode, alias("intptr", intPointerNode)},
  };
  dwarf::DIEGraph graph;
  // The unit goes in before its children, so that both ends of each edge exist when the edge is
  // inserted.
  graph.insertNode(unitNode, dwarf::XDIE<RefDIE>{std::move(unit)});
  for (const auto& [node, entry] : entries) {
    graph.insertNode(node, entry);
    // Edges express only containment. The links from a typedef, a pointer or const to its target
    // are the RefDIE values inside the entries.
    graph.insertEdge(unitNode, node, dwarf::EdgeKind::Child);
  }
  return graph;
}

// Only the name and the contents are set; the other header fields keep their value-initialised
// defaults.
file::elf::NamedSectionHeader section(std::string_view name, common::Bytes bytes) {
  file::elf::NamedSectionHeader header{};
  header.sh_name = std::string(name);
  header.sh_data = std::move(bytes);
  return header;
}

} // namespace
} // namespace program_types

std::shared_ptr<const kernel::ProgramDebugInfo>
loadTestProgram(const file::dwarf::DIEGraph& graph, const kernel::SymbolTable& symbols,
                const kernel::SymbolValues& values) {
  using namespace program_types;
  // The entries are written first because this pass also leaves the section record from which the
  // abbreviations are written next.
  const auto info = dwarf::writeDebugInfo<State>(nutConfig(), Runner{}, std::pair{graph, unitNode},
                                                 dwarf::standardEncoders<State>(false),
                                                 file::elf::emptySectionRecord);
  // The one unit's abbreviations start the abbreviation section, so the
  // offset that the unit's relocation would fill stays 0.
  const auto abbrev = dwarf::writeDebugAbbrev(Runner{}, info.sectionRecord);
  // Each section name maps to a list, here of a single section. The information bytes go through
  // the finisher that the writing pass returned with them, while the abbreviation bytes are used
  // as they come.
  const kernel::DebugSections sections{
      {std::string(file::elf::debugInfoName),
       {section(file::elf::debugInfoName, info.finisher(info.bytes))}},
      {std::string(file::elf::debugAbbrevName),
       {section(file::elf::debugAbbrevName, abbrev.first)}},
  };
  // Code addresses are taken as plain numbers in code memory, with no bank.
  const auto code = [](std::uint64_t n) {
    return FullAddress{Address{n}, MemoryKind::Code, std::nullopt};
  };
  // Returns the files it was given, so loading adds no source files and the tests do not depend on
  // a directory.
  const info::AddSourceFile noSources =
      [](const kernel::EnvironmentDirectories&, bool, const std::string&,
         const info::SourceFiles& files, const std::string&, const std::string&) { return files; };
  const auto loaded =
      kernel::createDebugInfo<Reg>(dwarf::registerOfOrdinal<Reg>, nutConfig(), "types", sections,
                                   code, symbols, values, noSources, {});
  // A failed load is reported with the loader's first message. The dereference below relies on
  // control not coming back from this call.
  if (!loaded)
    common::internalError("loadTestProgram: " + loaded.error().front());
  return *loaded;
}

// Passes no symbols and no absolute values. Every call writes and loads again, so a test that
// compares addresses should hold on to one result.
std::shared_ptr<const kernel::ProgramDebugInfo> programWithTypes() {
  return loadTestProgram(program_types::unitGraph());
}

} // namespace vornale::debugger::expression::test
