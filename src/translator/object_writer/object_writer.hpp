#pragma once
// The relocatable object writer: one ELF32 object with the unit's program
// sections (one per kept fragment) and their relocations, a single string
// table for section and symbol names, the DWARF sections when debug
// information is on, the two vendor information sections, and the symbol
// table last. The whole file is built in memory and written in one
// operation.

#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/language.hpp"
#include "common/options/record.hpp"
#include "common/show.hpp"
#include "file/dwarf/debug_info.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/frame_info.hpp"
#include "file/dwarf/tool_specific_debug_info.hpp"
#include "file/dwarf/write_support.hpp"
#include "file/elf/names.hpp"
#include "file/elf/put.hpp"
#include "file/elf/section_builder.hpp"
#include "file/elf/vendor_info.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"
#include "object/rt_attr.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/node.hpp"
#include "translator/object_writer/line_info.hpp"
#include "translator/object_writer/object_symbols.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::expr {
class Expr;
} // namespace vornale::translator::expr
namespace vornale::translator::assembler {
struct Directive;
} // namespace vornale::translator::assembler
namespace vornale::translator::target::nut {
enum class Reg : std::uint8_t;
template <typename O, typename E, typename D> class InstrNut;
} // namespace vornale::translator::target::nut

namespace vornale::file::elf {

// One kept fragment, its contents encoded.
struct ProgramSection {
  common::Bytes name;
  common::SectionType type;
  translator::Alignment alignment;
  common::Bytes contents;
  std::vector<ObjectRelocation> relocations;
};

// A debug or vendor section, built during layout.
struct BuilderSection {
  common::Bytes name;
  ELFSectionType type;
  std::variant<SectionBuilder, AbbrevBuilder> builder;
};

// Everything the layout needs; the side record is the one that the program
// sections' relocations left.
struct ObjectParts {
  translator::clang::Endian endian;
  std::uint16_t machine;
  bool weakSymbols;
  std::vector<ProgramSection> programSections;
  std::vector<BuilderSection> builders;
  SectionRecord record;
};

// An object file's bytes as the pieces they are made in, in file order:
// the ELF header with the section headers, then each section's contents.
// Handed on piece by piece, the object is never held whole a second time.
using ObjectPieces = std::vector<common::Bytes>;

// The object's bytes: header, section headers, then every section's
// contents in header order without padding.
// The parts are taken apart: their section contents move into the object.
// The symbols are read by the runner's relocations; their places go once
// the sections are built, the rest once the symbol table is encoded, before
// the object's bytes are put together.
ObjectPieces assembleObject(ObjectParts parts, ObjectSymbols& symbols, const SectionRunner& run);

// The pieces one after the other, as one text.
common::Bytes joinedPieces(ObjectPieces pieces);

// Hands the pieces to the sink in order.
void writePieces(const common::ByteSink& sink, const ObjectPieces& pieces);

// The ELF section type and flags of a program section of a kind.
std::pair<ELFSectionType, std::vector<SectionAttributeFlags>>
programSectionKind(common::SectionType type);

// The bytes of a data item of the size in bits (8, 10, 16, 24, 32 or 64).
void putDataItem(const PutRecord& put, common::Bytes& out, std::int64_t bits, std::int64_t value);

// The bytes of an opcode unit of `opcodeByteSize` bytes (1, 2 or 4).
void putOpcodeUnit(const PutRecord& put, common::Bytes& out, std::int64_t opcodeByteSize,
                   std::int64_t value);

// A word's constant value; an internal error ("ELF encode, not bits: " and
// the expression) for anything else.
std::int64_t constantBits(const translator::expr::Expr& word);

namespace object_writer_detail {

using translator::assembler::OpCode;

template <typename Instr> common::Pos<> opPosition(const OpCode<Instr>& op) {
  namespace a = translator::assembler;
  return std::visit(common::overloaded{
                        [](const a::RelocationNode<Instr>& n) { return opPosition(*n.inner); },
                        [](const a::AltNodeEarly<Instr>&) { return common::Pos<>{}; },
                        [](const auto& n) { return a::nodePosition(n.node); },
                    },
                    static_cast<const translator::assembler::OpCodeVariant<Instr>&>(op));
}

// Encodes one program section's nodes with a running offset, collecting
// their relocations and threading the extension symbol table.
template <typename Register, typename Instr> class NodeEncoder {
public:
  NodeEncoder(const translator::assembler::AsConfig<Register>& config, const TargetContext& context,
              ExtensionSymTab table)
      : config_(config), put_(putRecord(config.endian)), context_(context),
        byteSize_(translator::assembler::supported(config.opcodeByteSize)),
        table_(std::move(table)) {}

  void encode(const OpCode<Instr>& op) {
    namespace a = translator::assembler;
    std::visit(common::overloaded{
                   [&](const a::OpWords<Instr>& n) { words(n.words); },
                   [&](const a::RelocationNode<Instr>& n) {
                     relocate(n.relocations, opPosition(op));
                     const auto* inner = std::get_if<a::OpWords<Instr>>(n.inner.get());
                     if (inner == nullptr)
                       common::internalError(
                           "ELF encode: a relocation node around something but code");
                     words(inner->words);
                   },
                   [&](const a::Data<Instr>& n) { data(n); },
                   [&](const a::SpaceNode<Instr>& n) { contents_.append(n.size, '\0'); },
                   [&](const a::ShadowNode<Instr>& n) {
                     relocate({shadowRequest(config_.shadowRelID, config_.relocations, n.expr)},
                              a::nodePosition(n.node));
                   },
                   [&](const a::MacroStart<Instr>&) {},
                   [&](const a::MacroEnd<Instr>&) {},
                   [&](const a::SectionStart<Instr>&) {},
                   [&](const a::HLLDirective<Instr>&) {},
                   [&](const a::ErrorNode<Instr>&) { unencodable("an error node"); },
                   [&](const a::AltNode<Instr>&) { unencodable("an alternative node"); },
                   [&](const a::AltNodeEarly<Instr>&) { unencodable("an alternative node"); },
               },
               static_cast<const a::OpCodeVariant<Instr>&>(op));
  }

  // Room for the contents of a fragment of `size` opcode units.
  void reserve(std::uint64_t size) {
    contents_.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(byteSize_));
  }
  common::Bytes takeContents() { return std::move(contents_); }
  std::vector<ObjectRelocation> takeRelocations() { return std::move(relocations_); }
  ExtensionSymTab takeTable() { return std::move(table_); }

private:
  void words(std::span<const translator::expr::Expr> units) {
    for (const auto& unit : units)
      putOpcodeUnit(put_, contents_, byteSize_, constantBits(unit));
  }

  void data(const translator::assembler::Data<Instr>& n) {
    namespace a = translator::assembler;
    const std::int64_t bits = n.elementSize;
    for (const OpCode<Instr>& element : n.elements) {
      const OpCode<Instr>* at = &element;
      while (const auto* wrapped = std::get_if<a::RelocationNode<Instr>>(at)) {
        relocate(wrapped->relocations, a::nodePosition(n.node));
        at = wrapped->inner.get();
      }
      const auto* w = std::get_if<a::OpWords<Instr>>(at);
      if (w == nullptr)
        common::internalError("ELF encode: a data element that is not a value");
      for (const auto& word : w->words)
        putDataItem(put_, contents_, bits, constantBits(word));
    }
  }

  void relocate(const std::vector<translator::RelocationExpr>& requests,
                const common::Pos<>& position) {
    appendNodeRelocations(context_, table_, contents_.size(), byteSize_, requests, position,
                          relocations_);
  }

  [[noreturn]] static void unencodable(const std::string& what) {
    common::internalError("ELF encode: " + what + " cannot be written to an object file");
  }

  const translator::assembler::AsConfig<Register>& config_;
  const PutRecord& put_;
  const TargetContext& context_;
  std::int64_t byteSize_;
  ExtensionSymTab table_;
  common::Bytes contents_;
  std::vector<ObjectRelocation> relocations_;
};

// The fragments that a symbol's location is in.
inline std::set<translator::assembler::FragmentID> fragmentsWithSymbols(const SymbolList& symbols) {
  std::set<translator::assembler::FragmentID> fragments;
  for (const auto& [name, value] : symbols)
    if (value.svValue)
      if (const auto* at = value.svValue->template get<translator::expr::Reloc>())
        fragments.insert(at->fragment);
  return fragments;
}

// .debug_info and .debug_frame depend on the register type alone; the Nut's
// are compiled once, in object_writer_nut.cpp.
template <typename Register>
BuiltSection debugInfoSection(const translator::assembler::AsConfig<Register>& config,
                              const SectionRunner& run,
                              const dwarf::ToolSpecificDebugInfo<Register>& debugInfo,
                              const SectionRecord& record) {
  return dwarf::writeDebugInfo<ObjectPutState>(
      config, run, debugInfo.translationUnitDIE,
      dwarf::standardEncoders<ObjectPutState>(debugInfo.needDebugAddr), record);
}

template <typename Register>
BuiltSection debugFrameSection(const translator::assembler::AsConfig<Register>& config,
                               const SectionRunner& run,
                               const dwarf::ToolSpecificDebugInfo<Register>& debugInfo,
                               const SectionRecord& record) {
  return dwarf::writeFrameInfo(debugInfo.cfiWriter, debugInfo.initialRegisterCFI, config, run,
                               record);
}

extern template BuiltSection debugInfoSection<translator::target::nut::Reg>(
    const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
    const SectionRunner& run,
    const dwarf::ToolSpecificDebugInfo<translator::target::nut::Reg>& debugInfo,
    const SectionRecord& record);
extern template BuiltSection debugFrameSection<translator::target::nut::Reg>(
    const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
    const SectionRunner& run,
    const dwarf::ToolSpecificDebugInfo<translator::target::nut::Reg>& debugInfo,
    const SectionRecord& record);

// .debug_line depends on the register and the instruction types; the Nut
// assembler's is compiled once, in object_writer_nut.cpp.
template <typename Register, typename Instr>
BuiltSection debugLineSection(const translator::assembler::AsConfig<Register>& config,
                              const SectionRunner& run, const std::string& compileDir,
                              const std::vector<std::string>& includeDirectories,
                              const std::string& primarySource,
                              const std::vector<dwarf::SectionFragment<Instr>>& kept,
                              const SectionRecord& record) {
  return dwarf::writeLineInfo<ObjectPutState>(config, run, compileDir, includeDirectories,
                                              primarySource, kept, record);
}

using NutAssemblerInstr =
    translator::target::nut::InstrNut<translator::expr::Expr, translator::expr::Expr,
                                      translator::assembler::Directive>;
extern template BuiltSection debugLineSection<translator::target::nut::Reg, NutAssemblerInstr>(
    const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
    const SectionRunner& run, const std::string& compileDir,
    const std::vector<std::string>& includeDirectories, const std::string& primarySource,
    const std::vector<dwarf::SectionFragment<NutAssemblerInstr>>& kept,
    const SectionRecord& record);

} // namespace object_writer_detail

// What the object holds, and the input errors found while it was made
// (symbols whose value cannot be represented; they are left out).
struct ObjectCode {
  common::Bytes bytes;
  std::vector<ObjectDiagnostic> diagnostics;
};

// The same with the object in its pieces.
struct ObjectCodePieces {
  ObjectPieces pieces;
  std::vector<ObjectDiagnostic> diagnostics;
};

// The object of a translation unit. `coreText` names the processor value,
// the two accessors read the data and code models from the options.
template <typename Register, typename Core, typename Instr, typename CoreFormatter,
          typename DataModelOf, typename CodeModelOf>
ObjectCodePieces objectCodePieces(
    const CoreFormatter& coreText, const DataModelOf& dataModelOf, const CodeModelOf& codeModelOf,
    const translator::assembler::AsConfig<Register>& config, common::Language language,
    const common::options::Options<Core>& options,
    const dwarf::ToolSpecificDebugInfo<Register>& debugInfo, const std::string& compileDir,
    const std::vector<std::string>& includeDirectories,
    const std::vector<translator::assembler::Section<translator::assembler::OpCode<Instr>>>&
        sections,
    const translator::assembler::Environment& environment,
    const std::vector<translator::RTAttr>& rtAttributes,
    const std::vector<std::pair<std::string, dwarf::Formatter>>& formatters,
    const std::vector<common::Symbol>& requiredSymbols) {
  namespace a = translator::assembler;
  using Node = a::OpCode<Instr>;
  if (config.opcodeMultiplies != 1)
    common::internalError("ELF encode: opcode multipliers other than 1 are not supported");
  SymbolList named = namedSymbols(environment);

  // The kept fragments: those with contents or with a symbol in them. The
  // symbols are walked once, at the first empty fragment.
  std::optional<std::set<a::FragmentID>> withSymbols;
  std::vector<std::pair<const a::Section<Node>*, const a::Fragment<Node>*>> kept;
  for (const auto& section : sections)
    for (const auto& fragment : section.sectionFragments) {
      if (fragment.fragmentSize == 0 && !withSymbols)
        withSymbols = object_writer_detail::fragmentsWithSymbols(named);
      if (fragment.fragmentSize != 0 || withSymbols->contains(fragment.fragmentId))
        kept.emplace_back(&section, &fragment);
    }
  FragmentMap fragments;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i + 2 >= 0xFF00)
      common::fatalError(std::nullopt, "too many sections for an ELF object");
    fragments.emplace(kept[i].second->fragmentId,
                      SectionIndexNumber{static_cast<std::uint16_t>(i + 2)});
  }

  ObjectParts parts{config.endian,     machine(config.theArch), options._optWeakSymbols, {}, {},
                    emptySectionRecord};
  // The list of the named symbols goes once the table's symbols are made of
  // it.
  ObjectSymbols symbols =
      objectSymbols(named, fragments, options._optWeakSymbols, config.addressSize.unBitSize);
  SymbolList().swap(named);

  if (options._optDebugInfo) {
    for (const auto& [name, builder] : debugInfo.extraDebugSections)
      parts.builders.push_back({name, ELFSectionType::SHT_PROGBITS,
                                SectionBuilder([&config, &builder](const SectionRunner& run,
                                                                   const SectionRecord& record) {
                                  return builder(config, run, record);
                                })});
    parts.builders.push_back(
        {common::Bytes(debugLineName), ELFSectionType::SHT_PROGBITS,
         SectionBuilder([&](const SectionRunner& run, const SectionRecord& record) {
           return object_writer_detail::debugLineSection<Register, Instr>(
               config, run, compileDir, includeDirectories, debugInfo.primarySource, kept, record);
         })});
    parts.builders.push_back(
        {common::Bytes(debugInfoName), ELFSectionType::SHT_PROGBITS,
         SectionBuilder([&](const SectionRunner& run, const SectionRecord& record) {
           return object_writer_detail::debugInfoSection(config, run, debugInfo, record);
         })});
    parts.builders.push_back(
        {common::Bytes(debugFrameName), ELFSectionType::SHT_PROGBITS,
         SectionBuilder([&](const SectionRunner& run, const SectionRecord& record) {
           return object_writer_detail::debugFrameSection(config, run, debugInfo, record);
         })});
    parts.builders.push_back(
        {common::Bytes(debugAbbrevName), ELFSectionType::SHT_PROGBITS,
         AbbrevBuilder(dwarf::writeDebugAbbrev<SectionRunner, SectionRecord>)});
  }
  const auto fragmentEntryList =
      fragmentEntries<Node>(kept, [&](a::FragmentID id) { return fragmentSection(fragments, id); });
  parts.builders.push_back(
      {common::Bytes(vendorInfoName), ELFSectionType::SHT_VENDOR_INFO,
       SectionBuilder([&](const SectionRunner& run, const SectionRecord& record) {
         return writeVendorInfo(language, run, fragmentEntryList, rtAttributes, formatters,
                                requiredSymbols, record);
       })});
  const auto settings = optionSettings(coreText, options, dataModelOf, codeModelOf);
  parts.builders.push_back(
      {common::Bytes(vendorConfigName), ELFSectionType::SHT_VENDOR_CONFIG_INFO,
       SectionBuilder([&](const SectionRunner& run, const SectionRecord& record) {
         return writeVendorConfigInfo(language, settings, run, record);
       })});

  // Debug relocations name sections among these.
  std::vector<common::Bytes> sectionNames{"", common::Bytes(strtabName)};
  for (const auto& [section, fragment] : kept)
    sectionNames.push_back(section->sectionName.sectionNameSymbol.text());
  for (const auto& builder : parts.builders)
    sectionNames.push_back(builder.name);

  ObjectCodePieces out;
  out.diagnostics = std::move(symbols.diagnostics);
  const TargetContext context{symbols, fragments, sectionNames, config.theArch};
  const SectionRunner run(
      config.endian, a::supported(config.fileAddressSize),
      [&context, relID = config.addressRelID](
          std::uint64_t offset, const translator::RelSymbol& target, ExtensionSymTab table) {
        return addressRelocation(context, relID, offset, target, std::move(table));
      });

  ExtensionSymTab table;
  for (const auto& [section, fragment] : kept) {
    object_writer_detail::NodeEncoder<Register, Instr> encoder(config, context, std::move(table));
    encoder.reserve(fragment->fragmentSize);
    if (fragment->fragmentShadow)
      encoder.encode(*fragment->fragmentShadow);
    for (const Node& node : fragment->fragmentNodes)
      encoder.encode(node);
    parts.programSections.push_back({section->sectionName.sectionNameSymbol.text(),
                                     section->sectionType, fragment->fragmentAlign,
                                     encoder.takeContents(), encoder.takeRelocations()});
    table = encoder.takeTable();
  }
  parts.record._extSymTab = std::move(table);
  out.pieces = assembleObject(std::move(parts), symbols, run);
  return out;
}

// The object of a translation unit as one text.
template <typename Register, typename Core, typename Instr, typename CoreFormatter,
          typename DataModelOf, typename CodeModelOf>
ObjectCode
objectCode(const CoreFormatter& coreText, const DataModelOf& dataModelOf,
           const CodeModelOf& codeModelOf, const translator::assembler::AsConfig<Register>& config,
           common::Language language, const common::options::Options<Core>& options,
           const dwarf::ToolSpecificDebugInfo<Register>& debugInfo, const std::string& compileDir,
           const std::vector<std::string>& includeDirectories,
           const std::vector<translator::assembler::Section<translator::assembler::OpCode<Instr>>>&
               sections,
           const translator::assembler::Environment& environment,
           const std::vector<translator::RTAttr>& rtAttributes,
           const std::vector<std::pair<std::string, dwarf::Formatter>>& formatters,
           const std::vector<common::Symbol>& requiredSymbols) {
  ObjectCodePieces code = objectCodePieces<Register, Core, Instr>(
      coreText, dataModelOf, codeModelOf, config, language, options, debugInfo, compileDir,
      includeDirectories, sections, environment, rtAttributes, formatters, requiredSymbols);
  return {joinedPieces(std::move(code.pieces)), std::move(code.diagnostics)};
}

// Writes the object to `outputPath` in one operation and returns the input
// errors found on the way, for the caller to report and count.
template <typename Register, typename Core, typename Instr, typename CoreFormatter,
          typename DataModelOf, typename CodeModelOf>
std::vector<ObjectDiagnostic> writeObjectCode(
    const CoreFormatter& coreText, const DataModelOf& dataModelOf, const CodeModelOf& codeModelOf,
    const translator::assembler::AsConfig<Register>& config, common::Language language,
    const common::options::Options<Core>& options,
    const dwarf::ToolSpecificDebugInfo<Register>& debugInfo, const std::string& compileDir,
    const std::vector<std::string>& includeDirectories, const std::string& outputPath,
    const std::vector<translator::assembler::Section<translator::assembler::OpCode<Instr>>>&
        sections,
    const translator::assembler::Environment& environment,
    const std::vector<translator::RTAttr>& rtAttributes,
    const std::vector<std::pair<std::string, dwarf::Formatter>>& formatters,
    const std::vector<common::Symbol>& requiredSymbols) {
  ObjectCodePieces code = objectCodePieces<Register, Core, Instr>(
      coreText, dataModelOf, codeModelOf, config, language, options, debugInfo, compileDir,
      includeDirectories, sections, environment, rtAttributes, formatters, requiredSymbols);
  common::StagedFiles file;
  file.stage(outputPath, [&code](const common::ByteSink& sink) { writePieces(sink, code.pieces); });
  file.commit();
  return std::move(code.diagnostics);
}

} // namespace vornale::file::elf
