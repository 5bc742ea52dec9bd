#include "translator/compiler/placement.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "object/section_operator.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <variant>

namespace vornale::translator::compiler {

using assembler::SectionName;
using common::options::Qualifier;
using PlacedMemory = Memory<NoAnnotation>;

std::string suffixString(const PlacedMemory& memory) {
  return std::to_string(memory.memPointerSize.unBitSize);
}

PlacedSection sectionWithSize(const PlacedSection& section) {
  const auto& [data, memory] = section;
  DataSection sized = data;
  sized.dataSectionName = [name = data.dataSectionName,
                           suffix = suffixString(memory)](std::span<const Attribute> attributes) {
    return assembler::sectionName(name(attributes).sectionNameSymbol.text() + suffix);
  };
  return {std::move(sized), memory};
}

namespace placement_detail {

struct StandardRules {
  std::string codeName;
  std::string dataName;
  std::optional<PlacedSection> constantDataHome;
  HexDigits hexDigits;
  Fallible<Qualifier> defaultPointerMemory;
  std::map<Qualifier, PlacedMemory> memories;
  Qualifier defaultFunction;
  std::map<Qualifier, PlacedMemory> functionMemories;
  std::function<Qualifier(const QualType&)> funQualifierKey;
  std::function<Qualifier(const QualType&)> memoryQualifierStorageKey;
  std::function<Qualifier(Qualifier)> functionQualifierToDataQualifier;
  QualType voidFunType;
};

namespace {

// The names of the memory qualifiers in section names, by ordinal; the C
// type qualifiers have none, and Plain memories take the data name.
constexpr std::array<std::string_view, 30> extensionNames = {
    "",         "",          "",         "",         "",           "near",        "far",
    "far24",    "huge",      "zpage",    "tiny",     "chip",       "data16",      "data20",
    "data32",   "tinyflash", "flash",    "farflash", "hugeflash",  "plainfunc",   "banked",
    "nearfunc", "farfunc",   "internal", "vram",     "non_banked", "simple_call", "compact",
    "iigs",     "mac"};
static_assert(extensionNames.size() == common::EnumInfo<Qualifier>::names.size());

std::string extensionQualifierName(const StandardRules& rules, Qualifier qualifier) {
  switch (qualifier) {
  case Qualifier::Const:
  case Qualifier::Restrict:
  case Qualifier::Volatile:
  case Qualifier::Atomic:
    common::internalError("bad extension qualifier name: " +
                          std::string(common::options::showQualifier(qualifier)));
  case Qualifier::Plain: return rules.dataName;
  default: return std::string(extensionNames[static_cast<std::size_t>(common::ordinal(qualifier))]);
  }
}

const PlacedMemory& lookUp(const std::map<Qualifier, PlacedMemory>& table, Qualifier qualifier) {
  const auto found = table.find(qualifier);
  if (found == table.end())
    common::internalError("placement: no memory for " + common::show(qualifier));
  return found->second;
}

const PlacedMemory& defaultPointerMemory(const StandardRules& rules) {
  return lookUp(rules.memories, rules.defaultPointerMemory.get());
}

const PlacedMemory& defaultFunctionMemory(const StandardRules& rules) {
  return lookUp(rules.functionMemories, rules.defaultFunction);
}

// The text of the first attribute of the alternative.
template <typename Alternative>
std::optional<std::string> firstName(std::span<const Attribute> attributes) {
  for (const Attribute& attribute : attributes)
    if (const auto* found = std::get_if<Alternative>(&attribute))
      return found->sectionName;
  return std::nullopt;
}

using OwnName = std::optional<std::string> (*)(std::span<const Attribute>);

// A section qualified so whose name is the first SectionAttr, else the
// section's own kind of attribute, else the fallback.
DataSection sectionNamedBy(Qualifier qualifier, OwnName ownName, std::string fallback,
                           std::string_view sectionType) {
  return DataSection{
      .dataQualifer = qualifier,
      .dataSectionName =
          [ownName, fallback = std::move(fallback)](std::span<const Attribute> attributes) {
            return assembler::sectionName(firstName<SectionAttr>(attributes)
                                              .or_else([&] { return ownName(attributes); })
                                              .value_or(fallback));
          },
      .sectionType = common::intern(sectionType),
  };
}

// The constant-data section that a RodataSectionAttr names, on the memory.
PlacedSection namedReadOnlySection(const StandardRules& rules, const PlacedMemory& memory,
                                   std::string name) {
  const Qualifier qualifier = memory.memQualifier;
  // The check of every data section's qualifier; the name is not used.
  extensionQualifierName(rules, qualifier);
  return {sectionNamedBy(qualifier, roDataSectionName, std::move(name), "rodata"), memory};
}

std::string_view functionKindSection(const Attribute& attribute) {
  if (std::holds_alternative<NearFunc>(attribute))
    return "nearcode";
  if (std::holds_alternative<FarFunc>(attribute))
    return "farcode";
  if (std::holds_alternative<NonBanked>(attribute))
    return "code";
  if (std::holds_alternative<Banked>(attribute))
    return "bankedcode";
  return {};
}

std::string functionMemorySection(const StandardRules& rules, Qualifier qualifier) {
  switch (qualifier) {
  case Qualifier::PlainFunction: return rules.codeName;
  case Qualifier::BankedFunction: return "bankedcode";
  case Qualifier::NearFunction: return "nearcode";
  case Qualifier::FarFunction: return "farcode";
  case Qualifier::NonBankedFunction: return "code";
  default: common::internalError("unhandled function section mapping " + common::show(qualifier));
  }
}

std::string functionSection(const StandardRules& rules, std::span<const Attribute> attributes,
                            Qualifier memory) {
  if (auto named = overrideSectionOrText(attributes))
    return *std::move(named);
  for (const Attribute& attribute : attributes)
    if (const std::string_view kind = functionKindSection(attribute); !kind.empty())
      return std::string(kind);
  return functionMemorySection(rules, memory);
}

QualType pointerTo(QualType pointee) {
  return newQualType({}, Pointer<NoAnnotation>{std::move(pointee)});
}

} // namespace

std::shared_ptr<const StandardRules> standardRules(std::string codeName, std::string dataName,
                                                   std::optional<PlacedSection> constantDataHome,
                                                   HexDigits hexDigits,
                                                   const TargetTypeConfig<NoAnnotation>& types) {
  return std::make_shared<const StandardRules>(StandardRules{
      .codeName = std::move(codeName),
      .dataName = std::move(dataName),
      .constantDataHome = std::move(constantDataHome),
      .hexDigits = std::move(hexDigits),
      .defaultPointerMemory = types.defaultPointerMemory,
      .memories = types.memories,
      .defaultFunction = types.defaultFunction,
      .functionMemories = types.functionMemories,
      .funQualifierKey = types.funQualifierKey,
      .memoryQualifierStorageKey = types.memoryQualifierStorageKey,
      .functionQualifierToDataQualifier = types.functionQualifierToDataQualifier,
      .voidFunType = types.voidFunType,
  });
}

std::optional<std::pair<SectionName, PlacedMemory>> interruptVector(const StandardRules& rules,
                                                                    const Attribute& interrupt,
                                                                    const QualType& functionType) {
  const auto* handler = std::get_if<Interrupt>(&interrupt);
  if (!handler)
    common::internalError("interruptVector: not an interrupt attribute: " +
                          common::show(interrupt));
  if (!handler->number)
    return std::nullopt;
  common::ByteBuilder name;
  name.append(vectorSectionPrefix).append("0x");
  rules.hexDigits(name, *handler->number);
  return std::pair{assembler::sectionName(name.bytes()),
                   lookUp(rules.functionMemories, rules.funQualifierKey(functionType))};
}

std::pair<SectionName, PlacedMemory> functionMemory(const StandardRules& rules,
                                                    std::span<const Attribute> attributes,
                                                    const QualType& functionType) {
  const PlacedMemory& memory = lookUp(rules.functionMemories, rules.funQualifierKey(functionType));
  return {assembler::sectionName(functionSection(rules, attributes, memory.memQualifier)), memory};
}

SectionName defaultCodeSectionName(const StandardRules& rules) {
  return assembler::sectionName(rules.codeName);
}

SectionName defaultDataSectionName(const StandardRules& rules) {
  return assembler::sectionName(rules.dataName);
}

DataSections dataSections(const StandardRules& rules, const QualType& type) {
  const PlacedMemory& memory = lookUp(rules.memories, rules.memoryQualifierStorageKey(type));
  return {cdataSection(rules, memory), dataSection(rules, memory), zdataSection(rules, memory)};
}

PlacedSection constantDataSection(const StandardRules& rules,
                                  std::span<const Attribute> attributes) {
  if (auto named = roDataSectionName(attributes))
    return namedReadOnlySection(rules, defaultPointerMemory(rules), *std::move(named));
  if (rules.constantDataHome)
    return *rules.constantDataHome;
  const PlacedMemory& memory = defaultPointerMemory(rules);
  return {cdataSection(rules, memory), memory};
}

PlacedSection switchTableSection(const StandardRules& rules, std::span<const Attribute> attributes,
                                 Qualifier qualifier) {
  if (auto named = roDataSectionName(attributes))
    return namedReadOnlySection(rules, defaultPointerMemory(rules), *std::move(named));
  return {DataSection{
              .dataQualifer = qualifier,
              .dataSectionName =
                  [](std::span<const Attribute>) { return assembler::sectionName("switch"); },
              .sectionType = common::intern("rodata"),
          },
          defaultFunctionMemory(rules)};
}

QualType qualifyConstantData(const StandardRules& rules, const QualType& type) {
  const Qualifier memory = rules.constantDataHome ? rules.constantDataHome->second.memQualifier
                                                  : defaultPointerMemory(rules).memQualifier;
  return memory == Qualifier::Plain ? type : addQualifier(memory, type);
}

DataSection dataSection(const StandardRules& rules, const PlacedMemory& memory) {
  const Qualifier qualifier = memory.memQualifier;
  return sectionNamedBy(qualifier, firstName<DataSectionAttr>,
                        extensionQualifierName(rules, qualifier), "data");
}

DataSection cdataSection(const StandardRules& rules, const PlacedMemory& memory) {
  const Qualifier qualifier = memory.memQualifier;
  return sectionNamedBy(qualifier, roDataSectionName,
                        "c" + extensionQualifierName(rules, qualifier), "rodata");
}

DataSection zdataSection(const StandardRules& rules, const PlacedMemory& memory) {
  const Qualifier qualifier = memory.memQualifier;
  return sectionNamedBy(qualifier, firstName<BSSSectionAttr>,
                        "z" + extensionQualifierName(rules, qualifier), "bss");
}

QualType switchTableType(const StandardRules& rules, const QualType& element) {
  return qualifiedSwitchTableType(rules.functionQualifierToDataQualifier(rules.defaultFunction),
                                  element);
}

QualType switchLabelType(const StandardRules& rules) { return rules.voidFunType; }

QualType qualifiedSwitchTableType(Qualifier qualifier, const QualType& element) {
  return pointerTo(addQualifier(qualifier, element));
}

std::optional<std::string> overrideSectionOrText(std::span<const Attribute> attributes) {
  return firstName<SectionAttr>(attributes).or_else([&] {
    return firstName<TextSectionAttr>(attributes);
  });
}

} // namespace placement_detail

} // namespace vornale::translator::compiler
