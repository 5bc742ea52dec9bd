#pragma once
// Where the C compiler back end puts what it emits: for functions,
// interrupt-vector entries, data, string literals, constant references,
// switch tables and the data of dynamic initialisers, the output section
// (name and section type word), the memory it lives in and how its C type is
// qualified with that memory. A target's placement is a plain value whose
// fields the code generator asks; only setSwitchTableType yields a changed
// copy.
//
// The standard placement is built from the target's type and assembler
// configurations. Building it looks nothing up and checks nothing: each
// lookup and check is made when a field that needs it is asked, so a broken
// target description fails there and not when the record is built.

#include "common/bytes.hpp"
#include "common/options/qualifier.hpp"
#include "common/symbol.hpp"
#include "object/assembler/section.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/memory.hpp"
// Completes QualType before the records below complete Memory, whose index
// type cannot be completed first.
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::translator::assembler {
template <typename Register> struct AsConfig;
} // namespace vornale::translator::assembler

namespace vornale::translator::compiler {

template <typename A> struct TargetTypeConfig;

// Where one kind of data goes: the memory qualifier of the memory holding the
// section, the section's name for an object with the given attributes (which
// may name the section) and its section type word ("data", "rodata" or
// "bss").
struct DataSection {
  common::options::Qualifier dataQualifer;
  std::function<assembler::SectionName(std::span<const Attribute>)> dataSectionName;
  common::Symbol sectionType;
};

// The constant, initialised and zero-initialised sections of one memory.
struct DataSections {
  DataSection cdata;
  DataSection data_;
  DataSection zdata;
};

// A data section with the memory that holds it.
using PlacedSection = std::pair<DataSection, Memory<NoAnnotation>>;

// The section and memory of a function's interrupt-vector entry and, when
// the target generates one, the generator of the entry for a named handler.
template <typename VectorEntry> struct VectorPlacement {
  assembler::SectionName vectorSection;
  Memory<NoAnnotation> vectorMemory;
  std::optional<
      std::function<std::pair<assembler::SectionName, VectorEntry>(std::string_view handler)>>
      vectorEntry;
};

// A target's placement. VectorEntry is what the target may generate as the
// contents of an interrupt-vector slot. The functions capture what they need
// when the record is built; none reads the record it sits in.
template <typename VectorEntry> struct Placement {
  // Absent when the function gets no vector entry.
  std::function<std::optional<VectorPlacement<VectorEntry>>(const Attribute& interrupt,
                                                            const QualType& functionType)>
      interruptVector;
  std::function<std::pair<assembler::SectionName, Memory<NoAnnotation>>(
      std::span<const Attribute>, const QualType& functionType)>
      functionMemory;
  assembler::SectionName defaultCodeSectionName;
  assembler::SectionName defaultDataSectionName;
  common::Symbol textSectionType;
  std::function<DataSections(const QualType&)> dataSections;
  std::function<std::string(const Memory<NoAnnotation>&, std::string_view)> dataSizeQualifierSuffix;
  std::function<PlacedSection(std::span<const Attribute>)> stringLiteralSection;
  std::function<PlacedSection(std::span<const Attribute>)> constReferenceSection;
  std::function<PlacedSection(std::span<const Attribute>)> switchTableSection;
  std::function<PlacedSection(std::span<const Attribute>)> dynamicInitializerSection;
  std::function<QualType(const QualType&)> qualifyStringType;
  std::function<QualType(const QualType&)> qualifyDataInitializer;
  std::function<QualType(const QualType&)> constReferenceType;
  std::function<DataSection(const Memory<NoAnnotation>&)> dataSection;
  std::function<DataSection(const Memory<NoAnnotation>&)> cdataSection;
  std::function<DataSection(const Memory<NoAnnotation>&)> zdataSection;
  // The type of a switch table given the type of its elements.
  std::function<QualType(const QualType&)> switchTableType;
  QualType switchLabelType;
  // A copy of the placement whose switch tables and switch-table types carry
  // the qualifier.
  std::function<Placement(common::options::Qualifier, const Placement&)> setSwitchTableType;
  // The section that a function's attributes name explicitly.
  std::function<std::optional<std::string>(std::span<const Attribute>)> overrideSectionOrText;
};

// The decimal pointer size of the memory in bits: "24".
std::string suffixString(const Memory<NoAnnotation>& memory);

// The section renamed for the memory: each name it gives is followed by the
// memory's suffixString. The memory is kept.
PlacedSection sectionWithSize(const PlacedSection& section);

namespace placement_detail {

// The rules of the standard placement over the values its construction
// captured. One set is shared by the fields of a record and of the copies
// that setSwitchTableType makes; it never changes.
struct StandardRules;

using HexDigits = std::function<void(common::ByteBuilder&, std::uint64_t)>;

std::shared_ptr<const StandardRules> standardRules(std::string codeName, std::string dataName,
                                                   std::optional<PlacedSection> constantDataHome,
                                                   HexDigits hexDigits,
                                                   const TargetTypeConfig<NoAnnotation>& types);

std::optional<std::pair<assembler::SectionName, Memory<NoAnnotation>>>
interruptVector(const StandardRules& rules, const Attribute& interrupt,
                const QualType& functionType);
std::pair<assembler::SectionName, Memory<NoAnnotation>>
functionMemory(const StandardRules& rules, std::span<const Attribute> attributes,
               const QualType& functionType);
assembler::SectionName defaultCodeSectionName(const StandardRules& rules);
assembler::SectionName defaultDataSectionName(const StandardRules& rules);
DataSections dataSections(const StandardRules& rules, const QualType& type);
// Where string literals, constant references and dynamic-initialiser data go.
PlacedSection constantDataSection(const StandardRules& rules,
                                  std::span<const Attribute> attributes);
// Switch tables that no attribute places go to a section qualified so.
PlacedSection switchTableSection(const StandardRules& rules, std::span<const Attribute> attributes,
                                 common::options::Qualifier qualifier);
// The type of string literals, constant references and initialiser data.
QualType qualifyConstantData(const StandardRules& rules, const QualType& type);
DataSection dataSection(const StandardRules& rules, const Memory<NoAnnotation>& memory);
DataSection cdataSection(const StandardRules& rules, const Memory<NoAnnotation>& memory);
DataSection zdataSection(const StandardRules& rules, const Memory<NoAnnotation>& memory);
// A pointer to the element type in the data memory of the default function
// memory.
QualType switchTableType(const StandardRules& rules, const QualType& element);
QualType switchLabelType(const StandardRules& rules);

// An unqualified pointer to the element type with the qualifier added.
QualType qualifiedSwitchTableType(common::options::Qualifier qualifier, const QualType& element);
std::optional<std::string> overrideSectionOrText(std::span<const Attribute> attributes);

} // namespace placement_detail

// The standard placement of a target: default code and data sections named
// codeName and dataName; string literals, constant references and
// initialiser data that no RodataSectionAttr places go to the constant-data
// home when one is given. The configuration value is not consulted; of the
// assembler configuration only the hexadecimal address digits are used.
template <typename VectorEntry, typename Value, typename Register>
Placement<VectorEntry> newPlacementWithDefaults(std::string codeName, std::string dataName,
                                                std::optional<PlacedSection> constantDataHome,
                                                const Value&,
                                                const assembler::AsConfig<Register>& asConfig,
                                                const TargetTypeConfig<NoAnnotation>& types) {
  namespace d = placement_detail;
  using Attributes = std::span<const Attribute>;
  const std::shared_ptr<const d::StandardRules> rules =
      d::standardRules(std::move(codeName), std::move(dataName), std::move(constantDataHome),
                       asConfig.hexAddressFormat.hexDigits, types);
  const auto constantData = [rules](Attributes attributes) {
    return d::constantDataSection(*rules, attributes);
  };
  const auto qualifyConstantData = [rules](const QualType& type) {
    return d::qualifyConstantData(*rules, type);
  };
  return Placement<VectorEntry>{
      .interruptVector = [rules](const Attribute& interrupt, const QualType& functionType)
          -> std::optional<VectorPlacement<VectorEntry>> {
        auto placed = d::interruptVector(*rules, interrupt, functionType);
        if (!placed)
          return std::nullopt;
        return VectorPlacement<VectorEntry>{placed->first, std::move(placed->second), std::nullopt};
      },
      .functionMemory =
          [rules](Attributes attributes, const QualType& functionType) {
            return d::functionMemory(*rules, attributes, functionType);
          },
      .defaultCodeSectionName = d::defaultCodeSectionName(*rules),
      .defaultDataSectionName = d::defaultDataSectionName(*rules),
      .textSectionType = common::intern("text"),
      .dataSections = [rules](const QualType& type) { return d::dataSections(*rules, type); },
      .dataSizeQualifierSuffix = [](const Memory<NoAnnotation>&,
                                    std::string_view text) { return std::string(text); },
      .stringLiteralSection = constantData,
      .constReferenceSection = constantData,
      .switchTableSection =
          [rules](Attributes attributes) {
            return d::switchTableSection(*rules, attributes, common::options::Qualifier::Plain);
          },
      .dynamicInitializerSection = constantData,
      .qualifyStringType = qualifyConstantData,
      .qualifyDataInitializer = qualifyConstantData,
      .constReferenceType = qualifyConstantData,
      .dataSection =
          [rules](const Memory<NoAnnotation>& memory) { return d::dataSection(*rules, memory); },
      .cdataSection =
          [rules](const Memory<NoAnnotation>& memory) { return d::cdataSection(*rules, memory); },
      .zdataSection =
          [rules](const Memory<NoAnnotation>& memory) { return d::zdataSection(*rules, memory); },
      .switchTableType =
          [rules](const QualType& element) { return d::switchTableType(*rules, element); },
      .switchLabelType = d::switchLabelType(*rules),
      // The replaced fields use this construction's memories, not the given
      // record's.
      .setSwitchTableType =
          [rules](common::options::Qualifier qualifier, const Placement<VectorEntry>& given) {
            Placement<VectorEntry> copy = given;
            copy.switchTableSection = [rules, qualifier](Attributes attributes) {
              return d::switchTableSection(*rules, attributes, qualifier);
            };
            copy.switchTableType = [qualifier](const QualType& element) {
              return d::qualifiedSwitchTableType(qualifier, element);
            };
            return copy;
          },
      .overrideSectionOrText = d::overrideSectionOrText,
  };
}

// The standard placement with the code section "code", the data section
// "data" and no constant-data home.
template <typename VectorEntry, typename Value, typename Register>
Placement<VectorEntry> newPlacement(const Value& value,
                                    const assembler::AsConfig<Register>& asConfig,
                                    const TargetTypeConfig<NoAnnotation>& types) {
  return newPlacementWithDefaults<VectorEntry>("code", "data", std::nullopt, value, asConfig,
                                               types);
}

} // namespace vornale::translator::compiler
