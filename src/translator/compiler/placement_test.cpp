/*
 * Checks how a placement record chooses section names and memories for data, constants, functions,
 * interrupt vectors and switch tables. Helpers build memories, a type configuration and a record
 * from them; the tests call the record's function fields and compare the name, qualifier and
 * section type that come back. A data section carries a naming function instead of a fixed name,
 * so attributes can matter twice: when a section is picked and when it is asked for its name. The
 * closing property test compares generated attribute lists with a small separate model of the
 * ranking.
 */
#include "translator/compiler/placement.hpp"

#include "object/assembler/as_config.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/hex_format.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {
namespace placement_test {

using assembler::SectionName;
using common::BitSize;
using common::options::Qualifier;
using translator::target::nut::NutOptions;
using type_test::expectInternalError;
using type_test::intType;
using type_test::plain;
using type_test::pointerTo;

using Config = TargetTypeConfig<NoAnnotation>;
using Memories = std::vector<Memory<NoAnnotation>>;
using Attributes = std::vector<Attribute>;
// The vector entry of a target that generates none.
struct NoEntry {};
using TestPlacement = Placement<NoEntry>;

// The pointer size fills both size arguments of memory, so these fixtures cannot tell the two
// apart. The index width is passed on as a plain number.
Memory<NoAnnotation> mem(Qualifier qualifier, std::int64_t pointerSize, std::int64_t indexWidth,
                         common::StorageSize segment = segmentSize64K) {
  return memory<NoAnnotation>(qualifier, BitSize{pointerSize}, BitSize{pointerSize}, indexWidth,
                              segment);
}

using Choice = MemoryChoice<translator::target::nut::CPU>;

// The first memory of each list is the default one unless a choice names
// another.
Config typeConfig(const Memories& data, const Memories& functions,
                  const Choice& defaultFunction = useFirstMemory,
                  const Choice& defaultPointerMemory = useFirstMemory) {
  const NutOptions options;
  // The data default stays fixed to the first memory; a test can vary just the function default
  // and the pointer memory. Both choices may name a qualifier that is in neither list, which the
  // lookup tests at the end rely on.
  return newTargetTypeConfig<NoAnnotation, translator::target::nut::CPU>(
      typeConfig32, data, functions, useFirstMemory, defaultFunction, defaultPointerMemory, {}, {},
      BitSize{8}, [](const NutOptions&) { return BitSize{16}; }, options,
      [](Qualifier, Qualifier) { return false; }, NoAnnotation{});
}

// Plain, the default pointer memory, has 16-bit pointers like the default
// function memory PlainFunction, and so is its data memory.
const Memories testData{mem(Qualifier::Plain, 16, 16), mem(Qualifier::Far, 24, 32, segmentSize16M),
                        mem(Qualifier::ZPage, 8, 8, segmentSize256)};
// PlainFunction stands first and is therefore what an unqualified function type resolves to.
const Memories testFunctions{
    mem(Qualifier::PlainFunction, 16, 16), mem(Qualifier::BankedFunction, 24, 32, segmentSize16M),
    mem(Qualifier::NearFunction, 16, 8), mem(Qualifier::FarFunction, 24, 32, segmentSize16M),
    mem(Qualifier::NonBankedFunction, 16, 32)};
// Built during static initialisation from the two lists above. Within a translation unit that
// follows the order of definition, so this line must stay below both.
const Config testTypes = typeConfig(testData, testFunctions);

// Addresses in four lower-case hexadecimal digits.
assembler::AsConfig<translator::target::nut::Reg> asConfig() {
  assembler::AsConfig<translator::target::nut::Reg> config{};
  // Sixteen bits make four digits, so the address 0x1c shows up as 0x001c in the name of a vector
  // section.
  config.hexAddressFormat = assembler::makeHexFormat(16);
  return config;
}

// The configuration value that the construction does not consult.
struct Unused {};

// Takes no names, and the tests find "code" for plain functions and "data" for the Plain memory.
TestPlacement standard(const Config& types = testTypes) {
  return newPlacement<NoEntry>(Unused{}, asConfig(), types);
}

// An empty home sends constant data to the default pointer memory; a given home takes it instead,
// unless a rodata attribute names the section. The code name reaches plain functions and the data
// name the Plain memory, while other memories keep their fixed names.
TestPlacement withDefaults(std::string codeName, std::string dataName,
                           std::optional<PlacedSection> home, const Config& types = testTypes) {
  return newPlacementWithDefaults<NoEntry>(std::move(codeName), std::move(dataName),
                                           std::move(home), Unused{}, asConfig(), types);
}

std::string text(const SectionName& name) { return name.sectionNameSymbol.text(); }

// Runs the section's naming function afresh with the given attributes, so one section can be asked
// repeatedly and answer differently.
std::string nameOf(const DataSection& section, const Attributes& attributes = {}) {
  return text(section.dataSectionName(attributes));
}

// The qualifiers sit on the function type itself, where functionMemory reads them. An empty set
// leads to the default function memory.
QualType funType(QualifierSet qualifiers = {}) {
  return plain(FunType<NoAnnotation>{intType, {}, IsPrototyped{true}, IsVariadic{}, {}},
               std::move(qualifiers));
}

QualType qualifiedInt(QualifierSet qualifiers) { return plain(type_test::intPart, qualifiers); }

// A hand-made constant-data home in the Far memory.
PlacedSection farHome() {
  // The naming function ignores its attributes. A result of "romdata" therefore proves that the
  // home was used, even when the attributes asked for another name.
  return {DataSection{Qualifier::Far,
                      [](std::span<const Attribute>) { return assembler::sectionName("romdata"); },
                      common::intern("rodata")},
          mem(Qualifier::Far, 24, 32, segmentSize16M)};
}

// The index width of 32 must not show up in the text, and a size of zero still gives a digit, not
// an empty suffix.
TEST(PlacementSizes, SuffixStringIsThePointerSizeInDecimal) {
  EXPECT_EQ(suffixString(mem(Qualifier::Far, 24, 32)), "24");
  EXPECT_EQ(suffixString(mem(Qualifier::Far, 0, 0)), "0");
}

TEST(PlacementSizes, SectionWithSizeAppendsTheSuffixToEveryName) {
  const Memory<NoAnnotation> far24 = mem(Qualifier::Far, 24, 32);
  // The memory paired here is a 16-bit Near one on purpose. The calls below pair the section with
  // far24 instead, so a suffix of 24 can come only from the memory handed to sectionWithSize.
  const PlacedSection far{DataSection{Qualifier::Far,
                                      [](std::span<const Attribute> attributes) {
                                        // Two possible names show that the suffix is added to the
                                        // result of the inner naming function, whichever branch it
                                        // takes.
                                        return assembler::sectionName(attributes.empty() ? "far"
                                                                                         : "named");
                                      },
                                      common::intern("data")},
                          mem(Qualifier::Near, 16, 16)};
  const PlacedSection once = sectionWithSize({far.first, far24});
  EXPECT_EQ(nameOf(once.first), "far24");
  EXPECT_EQ(nameOf(once.first, {Root{}}), "named24");
  EXPECT_EQ(once.first.dataQualifer, Qualifier::Far);
  EXPECT_EQ(once.first.sectionType, common::intern("data"));
  EXPECT_EQ(once.second.memQualifier, Qualifier::Far);
  EXPECT_EQ(once.second.memPointerSize, BitSize{24});
  // Applying the suffix twice is not harmless: the second wrapper calls the first, so "far"
  // becomes "far24" and then "far2424".
  EXPECT_EQ(nameOf(sectionWithSize(once).first), "far2424");
  // The section given keeps its names.
  EXPECT_EQ(nameOf(far.first), "far");
}

TEST(PlacementDataSections, AZPageTypeGetsTheZPageSections) {
  // The record is a temporary that is gone after this statement, yet the sections are asked for
  // names below. Their naming functions must therefore not refer back to the record.
  const DataSections sections = standard().dataSections(qualifiedInt({Qualifier::ZPage}));
  struct Case {
    const DataSection& section;
    std::string name;
    std::string type;
  };
  // Constant data puts a "c" before the memory's name and zero-initialised data a "z". The double
  // z of "zzpage" is that prefix followed by "zpage".
  const Case cases[] = {{sections.cdata, "czpage", "rodata"},
                        {sections.data_, "zpage", "data"},
                        {sections.zdata, "zzpage", "bss"}};
  for (const Case& c : cases) {
    EXPECT_EQ(nameOf(c.section), c.name);
    EXPECT_EQ(c.section.sectionType, common::intern(c.type)) << c.name;
    EXPECT_EQ(c.section.dataQualifer, Qualifier::ZPage) << c.name;
  }
}

// With no memory qualifier on the type, the first data memory decides, which is Plain in testData.
// Its sections follow the same prefix rule.
TEST(PlacementDataSections, AnUnqualifiedTypeGoesToTheDefaultMemory) {
  const DataSections sections = standard().dataSections(intType);
  EXPECT_EQ(nameOf(sections.cdata), "cdata");
  EXPECT_EQ(nameOf(sections.data_), "data");
  EXPECT_EQ(nameOf(sections.zdata), "zdata");
  EXPECT_EQ(sections.data_.dataQualifer, Qualifier::Plain);
}

TEST(PlacementDataSections, AttributesNameTheSections) {
  const TestPlacement placement = standard();
  const Memory<NoAnnotation> far = mem(Qualifier::Far, 24, 32);
  const DataSections sections = placement.dataSections(intType);
  struct Case {
    DataSection section;
    std::string rodataThenSection;
    std::string rodataAlone;
    std::string ownKind;
  };
  // A section attribute outranks the specific ones even when it is written later, so the first
  // expected column is "b" throughout. A rodata attribute alone renames the constant sections and
  // leaves the others at their memory's name.
  const Case cases[] = {
      {sections.cdata, "b", "a", "a"},
      {sections.data_, "b", "data", "d"},
      {sections.zdata, "b", "zdata", "z"},
      {placement.cdataSection(far), "b", "a", "a"},
      {placement.dataSection(far), "b", "far", "d"},
      {placement.zdataSection(far), "b", "zfar", "z"},
  };
  // Each section must pick out its own kind from this mixed list. Of the two data attributes the
  // earlier one wins, giving "d" and not "d2".
  const Attributes ownKinds{BSSSectionAttr{"z"}, DataSectionAttr{"d"}, RodataSectionAttr{"a"},
                            DataSectionAttr{"d2"}};
  for (const Case& c : cases) {
    EXPECT_EQ(nameOf(c.section, {RodataSectionAttr{"a"}, SectionAttr{"b"}}), c.rodataThenSection);
    EXPECT_EQ(nameOf(c.section, {RodataSectionAttr{"a"}}), c.rodataAlone);
    EXPECT_EQ(nameOf(c.section, ownKinds), c.ownKind);
  }
  // The attributes are used here to place the literal, and the rodata name becomes the fallback of
  // the resulting section. The section attribute does not: asked without attributes, the name is
  // "a". When attributes are passed again for naming, the usual ranking applies and gives "b".
  const PlacedSection literal =
      placement.stringLiteralSection(Attributes{RodataSectionAttr{"a"}, SectionAttr{"b"}});
  EXPECT_EQ(nameOf(literal.first), "a");
  EXPECT_EQ(nameOf(literal.first, {RodataSectionAttr{"a"}, SectionAttr{"b"}}), "b");
  EXPECT_EQ(nameOf(literal.first, {RodataSectionAttr{"r"}}), "r");
}

// The custom name replaces the stem and the prefixes are added to it, so "ram" yields "cram" and
// "zram".
TEST(PlacementDataSections, TheDataNameNamesPlainMemories) {
  const TestPlacement placement = withDefaults("code", "ram", std::nullopt);
  const DataSections sections = placement.dataSections(intType);
  EXPECT_EQ(nameOf(sections.data_), "ram");
  EXPECT_EQ(nameOf(sections.cdata), "cram");
  EXPECT_EQ(nameOf(sections.zdata), "zram");
  EXPECT_EQ(text(placement.defaultDataSectionName), "ram");
  EXPECT_EQ(text(placement.defaultCodeSectionName), "code");
  // Other memories keep their own names.
  EXPECT_EQ(nameOf(placement.dataSection(mem(Qualifier::Far, 24, 32))), "far");
}

// Every memory qualifier's name in sections is its C keyword without the
// leading underscores; Plain takes the data name and the C type qualifiers
// have none.
TEST(PlacementDataSections, ExtensionNamesOfEveryQualifier) {
  const TestPlacement placement = withDefaults("code", "ram", std::nullopt);
  for (const Qualifier q : common::allValues<Qualifier>()) {
    const Memory<NoAnnotation> memory = mem(q, 16, 16);
    const std::string keyword(common::options::showQualifier(q));
    // Relies on the enumeration listing the C type qualifiers before Plain. A new memory qualifier
    // placed ahead of Plain would be expected to fail here.
    if (common::ordinal(q) < common::ordinal(Qualifier::Plain)) {
      const std::string failure = "internal error: bad extension qualifier name: " + keyword;
      // The failure has to come from asking for the section, before any name is requested from it.
      expectInternalError([&] { placement.dataSection(memory); }, failure);
      expectInternalError([&] { placement.cdataSection(memory); }, failure);
      expectInternalError([&] { placement.zdataSection(memory); }, failure);
      continue;
    }
    // Cutting two characters turns "__far" into "far".
    const std::string name = q == Qualifier::Plain ? "ram" : keyword.substr(2);
    // Plain is checked as well, although its keyword plays no part in the expected name.
    ASSERT_EQ(keyword.substr(0, 2), "__");
    EXPECT_EQ(nameOf(placement.dataSection(memory)), name);
    EXPECT_EQ(nameOf(placement.cdataSection(memory)), "c" + name);
    EXPECT_EQ(nameOf(placement.zdataSection(memory)), "z" + name);
    EXPECT_EQ(placement.zdataSection(memory).dataQualifer, q);
  }
}

TEST(PlacementConstantData, LiteralsReferencesAndInitialisersFollowOneRule) {
  const TestPlacement noHome = standard();
  const TestPlacement home = withDefaults("code", "data", farHome());
  const Attributes rodata{RodataSectionAttr{"strings"}};
  struct Case {
    const TestPlacement& placement;
    Attributes attributes;
    std::string name;
    Qualifier sectionQualifier;
    Qualifier memory;
  };
  // The rows give the order of decision. A rodata attribute beats even a home and goes to the
  // default pointer memory; a mere section attribute does not displace the home; without either,
  // the default pointer memory's constant section is used.
  const Case cases[] = {
      {home, rodata, "strings", Qualifier::Plain, Qualifier::Plain},
      {home, {SectionAttr{"other"}}, "romdata", Qualifier::Far, Qualifier::Far},
      {noHome, rodata, "strings", Qualifier::Plain, Qualifier::Plain},
      {noHome, {}, "cdata", Qualifier::Plain, Qualifier::Plain},
  };
  for (const Case& c : cases) {
    // Taking the addresses in one list requires the three fields to share a type. A field that
    // gets a rule of its own has to leave this loop.
    for (const auto* field : {&c.placement.stringLiteralSection, &c.placement.constReferenceSection,
                              &c.placement.dynamicInitializerSection}) {
      const PlacedSection placed = (*field)(c.attributes);
      // No attributes are passed for naming, so the name seen is the one settled when the section
      // was placed.
      EXPECT_EQ(nameOf(placed.first), c.name);
      EXPECT_EQ(placed.first.sectionType, common::intern("rodata")) << c.name;
      EXPECT_EQ(placed.first.dataQualifer, c.sectionQualifier) << c.name;
      EXPECT_EQ(placed.second.memQualifier, c.memory) << c.name;
    }
  }
}

TEST(PlacementConstantData, TypesTakeTheQualifierOfTheirMemory) {
  const QualType pointer = pointerTo(intType);
  const TestPlacement plainMemory = standard();
  const TestPlacement home = withDefaults("code", "data", farHome());
  // Listing Far first makes it the default pointer memory, which produces a qualifier without any
  // home.
  const TestPlacement farDefault = standard(typeConfig(
      {mem(Qualifier::Far, 16, 16), mem(Qualifier::Plain, 24, 32, segmentSize16M)}, testFunctions));
  struct Case {
    const TestPlacement& placement;
    QualType expected;
  };
  // With Plain as the default pointer memory the type comes back unchanged, without an added Plain
  // qualifier. A Far home and a Far default both add Far.
  const Case cases[] = {
      {plainMemory, pointer},
      {home, pointerTo(intType, {Qualifier::Far})},
      {farDefault, pointerTo(intType, {Qualifier::Far})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.placement.qualifyStringType(pointer), c.expected) << common::show(c.expected);
    EXPECT_EQ(c.placement.qualifyDataInitializer(pointer), c.expected);
    EXPECT_EQ(c.placement.constReferenceType(pointer), c.expected);
  }
}

TEST(PlacementConstantData, AConstDefaultPointerMemoryFailsWhenAsked) {
  // Building the record must succeed although Const has no section name. The error is due only
  // when a constant section is requested.
  const TestPlacement placement =
      standard(typeConfig({mem(Qualifier::Const, 16, 16)}, testFunctions));
  expectInternalError([&] { placement.stringLiteralSection(Attributes{}); },
                      "internal error: bad extension qualifier name: const");
  // Supplying a rodata name does not avoid the failure, because the memory's section is still
  // needed to carry it.
  expectInternalError(
      [&] { placement.switchTableSection(Attributes{RodataSectionAttr{"tables"}}); },
      "internal error: bad extension qualifier name: const");
}

TEST(PlacementFunctions, SectionOfAFunction) {
  const TestPlacement placement = standard();
  struct Case {
    Attributes attributes;
    QualifierSet functionQualifiers;
    std::string section;
    Qualifier memory;
  };
  // Attributes decide the section and the type decides the memory, so a NonBanked attribute on a
  // FarFunction type gives "code" in the FarFunction memory. Among function kinds the first
  // written wins and Root is passed over. A section attribute outranks a text one, and both
  // outrank the kinds wherever they stand.
  const Case cases[] = {
      {{Banked{}, NearFunc{}}, {}, "bankedcode", Qualifier::PlainFunction},
      {{NearFunc{}, Banked{}}, {}, "nearcode", Qualifier::PlainFunction},
      {{Root{}, FarFunc{}, NonBanked{}}, {}, "farcode", Qualifier::PlainFunction},
      {{NonBanked{}}, {Qualifier::FarFunction}, "code", Qualifier::FarFunction},
      {{TextSectionAttr{"boot"}, FarFunc{}}, {}, "boot", Qualifier::PlainFunction},
      {{FarFunc{}, TextSectionAttr{"boot"}, SectionAttr{"fixed"}},
       {},
       "fixed",
       Qualifier::PlainFunction},
      {{}, {}, "code", Qualifier::PlainFunction},
      {{}, {Qualifier::BankedFunction}, "bankedcode", Qualifier::BankedFunction},
      {{}, {Qualifier::NearFunction}, "nearcode", Qualifier::NearFunction},
      {{}, {Qualifier::FarFunction}, "farcode", Qualifier::FarFunction},
      {{}, {Qualifier::NonBankedFunction}, "code", Qualifier::NonBankedFunction},
  };
  for (const Case& c : cases) {
    // The type is passed as a pointer to the function here and as the function itself in other
    // tests. functionMemory has to find the function's qualifiers in both forms.
    const auto [section, memory] =
        placement.functionMemory(c.attributes, pointerTo(funType(c.functionQualifiers)));
    EXPECT_EQ(text(section), c.section);
    EXPECT_EQ(memory.memQualifier, c.memory) << c.section;
  }
}

TEST(PlacementFunctions, OnlyPlainFunctionsFollowTheCodeName) {
  const TestPlacement placement = withDefaults("text", "data", std::nullopt);
  EXPECT_EQ(text(placement.functionMemory(Attributes{}, funType()).first), "text");
  // A non-banked function goes to the fixed section "code", whether an attribute or the type says
  // so. The custom name "text" must not leak into it.
  EXPECT_EQ(text(placement.functionMemory(Attributes{NonBanked{}}, funType()).first), "code");
  EXPECT_EQ(
      text(placement.functionMemory(Attributes{}, funType({Qualifier::NonBankedFunction})).first),
      "code");
  EXPECT_EQ(text(placement.defaultCodeSectionName), "text");
  // This is the section type, a field apart from the code name, though both read "text" here.
  EXPECT_EQ(placement.textSectionType, common::intern("text"));
}

TEST(PlacementFunctions, AnUnmappedFunctionMemoryFails) {
  // CompactFunction is the sole function memory and so the default one for an unqualified
  // function, but no section name is mapped to it.
  const TestPlacement placement =
      standard(typeConfig(testData, {mem(Qualifier::CompactFunction, 16, 16)}));
  expectInternalError([&] { placement.functionMemory(Attributes{}, funType()); },
                      "internal error: unhandled function section mapping CompactFunction");
  // An attribute that names the section decides before the memory is asked.
  EXPECT_EQ(text(placement.functionMemory(Attributes{Banked{}}, funType()).first), "bankedcode");
}

TEST(PlacementFunctions, OverrideSectionOrTextTakesTheNamedSection) {
  const TestPlacement placement = standard();
  struct Case {
    Attributes attributes;
    std::optional<std::string> section;
  };
  // Function kinds and data attributes give no override. Within a kind the first one counts, and a
  // section attribute wins over an earlier text one, so the last row gives "s".
  const Case cases[] = {
      {{}, std::nullopt},
      {{Banked{}, RodataSectionAttr{"r"}, DataSectionAttr{"d"}}, std::nullopt},
      {{TextSectionAttr{"t"}, TextSectionAttr{"u"}}, "t"},
      {{TextSectionAttr{"t"}, SectionAttr{"s"}, SectionAttr{"v"}}, "s"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(placement.overrideSectionOrText(c.attributes), c.section);
}

TEST(PlacementInterrupts, VectorSectionsAreNamedByTheirAddress) {
  const TestPlacement placement = standard();
  // An interrupt without an address has no vector to fill, and the result is empty instead of an
  // error.
  EXPECT_FALSE(placement.interruptVector(Interrupt{clang::IntVariant::IRQ, std::nullopt}, funType())
                   .has_value());
  // The vector's memory comes from the qualifier of the handler's type, not from the default
  // function memory.
  const auto vector = placement.interruptVector(Interrupt{clang::IntVariant::NMI, 0x1c},
                                                funType({Qualifier::NearFunction}));
  ASSERT_TRUE(vector.has_value());
  EXPECT_EQ(text(vector->vectorSection), "$$interruptVector_0x001c");
  EXPECT_EQ(vector->vectorMemory.memQualifier, Qualifier::NearFunction);
  EXPECT_FALSE(vector->vectorEntry.has_value());
  // Passing an attribute other than an interrupt breaks the precondition and throws; it is not
  // treated like a missing address.
  EXPECT_THROW(placement.interruptVector(Banked{}, funType()), common::MyException);
}

TEST(PlacementSwitchTables, TheStandardRecordUsesTheDefaultMemories) {
  const TestPlacement placement = standard();
  // A section attribute alone cannot rename the table, neither when it is placed nor when it is
  // named. The table's memory is the default function memory, while its section carries the Plain
  // qualifier.
  const PlacedSection table = placement.switchTableSection(Attributes{SectionAttr{"s"}});
  EXPECT_EQ(nameOf(table.first, {SectionAttr{"s"}}), "switch");
  EXPECT_EQ(table.first.dataQualifer, Qualifier::Plain);
  EXPECT_EQ(table.first.sectionType, common::intern("rodata"));
  EXPECT_EQ(table.second.memQualifier, Qualifier::PlainFunction);
  // A rodata attribute turns the table into ordinary constant data: it takes the given name and
  // moves from the function memory to the default pointer memory.
  const PlacedSection named = placement.switchTableSection(Attributes{RodataSectionAttr{"jump"}});
  EXPECT_EQ(nameOf(named.first), "jump");
  EXPECT_EQ(named.second.memQualifier, Qualifier::Plain);
  // The data memory of PlainFunction is Plain.
  EXPECT_EQ(placement.switchTableType(intType), pointerTo(qualifiedInt({Qualifier::Plain})));
  EXPECT_EQ(placement.switchLabelType, testTypes.voidFunType);
}

TEST(PlacementSwitchTables, SetSwitchTableTypeReturnsAQualifiedCopy) {
  const TestPlacement placement = standard();
  // Const would fail as a source of section names, but it works here because the table is called
  // "switch" whatever the qualifier.
  for (const Qualifier q : {Qualifier::Near, Qualifier::Const}) {
    const TestPlacement copy = placement.setSwitchTableType(q, placement);
    const PlacedSection table = copy.switchTableSection(Attributes{});
    EXPECT_EQ(nameOf(table.first), "switch");
    EXPECT_EQ(table.first.dataQualifer, q);
    EXPECT_EQ(table.first.sectionType, common::intern("rodata"));
    // The new qualifier reaches the section and the table's type. The memory in which the table is
    // placed stays the default function memory.
    EXPECT_EQ(table.second.memQualifier, Qualifier::PlainFunction);
    EXPECT_EQ(copy.switchTableType(intType), pointerTo(qualifiedInt({q})));
    EXPECT_EQ(nameOf(copy.switchTableSection(Attributes{RodataSectionAttr{"r"}}).first), "r");
    // The other fields stay.
    EXPECT_EQ(nameOf(copy.dataSections(intType).data_), "data");
  }
  // The source record must be untouched; a change made in place would show up here as the loop's
  // last qualifier.
  EXPECT_EQ(placement.switchTableSection(Attributes{}).first.dataQualifer, Qualifier::Plain);
  EXPECT_EQ(placement.switchTableType(intType), pointerTo(qualifiedInt({Qualifier::Plain})));
}

TEST(PlacementSwitchTables, TheCopyKeepsTheMemoriesOfTheRecordThatMadeIt) {
  const TestPlacement nearFunctions =
      standard(typeConfig({mem(Qualifier::Near, 16, 16)}, {mem(Qualifier::NearFunction, 16, 16)}));
  const TestPlacement given = withDefaults("text", "ram", std::nullopt);
  // Two different records are used on purpose. The table's memories come from the record whose
  // function is called, all else checked here from the record passed in. A caller who mixes them
  // gets NearFunction and Near for tables beside the names "text" and "ram".
  const TestPlacement copy = nearFunctions.setSwitchTableType(Qualifier::Far, given);
  const PlacedSection table = copy.switchTableSection(Attributes{});
  EXPECT_EQ(table.second.memQualifier, Qualifier::NearFunction);
  EXPECT_EQ(copy.switchTableSection(Attributes{RodataSectionAttr{"r"}}).second.memQualifier,
            Qualifier::Near);
  EXPECT_EQ(text(copy.defaultCodeSectionName), "text");
  EXPECT_EQ(nameOf(copy.dataSections(intType).data_), "ram");
}

TEST(PlacementLookups, MissingMemoriesFailWhenAsked) {
  const TestPlacement placement = standard();
  // Near is missing from testData. The record is built all the same, and the failure appears at
  // the lookup and names the missing qualifier.
  expectInternalError([&] { placement.dataSections(qualifiedInt({Qualifier::Near})); },
                      "internal error: placement: no memory for Near");
  const TestPlacement fewFunctions =
      standard(typeConfig(testData, {mem(Qualifier::PlainFunction, 16, 16)}));
  expectInternalError(
      [&] { fewFunctions.functionMemory(Attributes{}, funType({Qualifier::FarFunction})); },
      "internal error: placement: no memory for FarFunction");
  expectInternalError(
      [&] {
        // The address 8 is present, so the vector's memory has to be looked up and the missing
        // BankedFunction is noticed.
        fewFunctions.interruptVector(Interrupt{clang::IntVariant::IRQ, 8},
                                     funType({Qualifier::BankedFunction}));
      },
      "internal error: placement: no memory for BankedFunction");
  // Without an address nothing is looked up.
  EXPECT_FALSE(fewFunctions
                   .interruptVector(Interrupt{clang::IntVariant::IRQ, std::nullopt},
                                    funType({Qualifier::BankedFunction}))
                   .has_value());
}

TEST(PlacementLookups, MissingDefaultMemoriesFailWhenNeeded) {
  // Both choices name qualifiers that the lists below do not contain, which leaves the defaults
  // unresolved without stopping construction.
  const Choice chooseNear = [](const NutOptions&, Qualifier) { return Qualifier::Near; };
  const Choice chooseFar = [](const NutOptions&, Qualifier) { return Qualifier::FarFunction; };
  const Config types =
      typeConfig(testData, {mem(Qualifier::PlainFunction, 16, 16)}, chooseFar, chooseNear);
  const TestPlacement placement = standard(types);
  const std::string noNear = "internal error: placement: no memory for Near";
  expectInternalError([&] { placement.stringLiteralSection(Attributes{}); }, noNear);
  // Naming the section does not help, since the default pointer memory is still needed to hold it.
  expectInternalError([&] { placement.constReferenceSection(Attributes{RodataSectionAttr{"r"}}); },
                      noNear);
  expectInternalError([&] { placement.switchTableSection(Attributes{RodataSectionAttr{"r"}}); },
                      noNear);
  expectInternalError([&] { placement.qualifyStringType(intType); }, noNear);
  // Without a rodata attribute the table needs the default function memory, so the message names
  // FarFunction and not Near.
  expectInternalError([&] { placement.switchTableSection(Attributes{}); },
                      "internal error: placement: no memory for FarFunction");
  // A constant-data home needs no default pointer memory.
  const TestPlacement home = withDefaults("code", "data", farHome(), types);
  EXPECT_EQ(nameOf(home.dynamicInitializerSection(Attributes{}).first), "romdata");
  // The home supplies the qualifier as well, so the unresolved pointer memory is not consulted for
  // the type either.
  EXPECT_EQ(home.constReferenceType(intType), qualifiedInt({Qualifier::Far}));
}

TEST(PlacementRecord, PlainFieldsAndTheSuffixRule) {
  const TestPlacement placement = standard();
  // In the standard record the rule returns the name as it is: "far" stays "far" despite the
  // pointer size of 24, in contrast to sectionWithSize.
  EXPECT_EQ(placement.dataSizeQualifierSuffix(mem(Qualifier::Far, 24, 32), "far"), "far");
  // Section names are interned: asked twice, the same symbol.
  EXPECT_EQ(placement.dataSections(intType).cdata.dataSectionName(Attributes{}),
            standard().dataSections(intType).cdata.dataSectionName(Attributes{}));
  EXPECT_EQ(placement.functionMemory(Attributes{}, funType()).first,
            assembler::sectionName("code"));
  EXPECT_EQ(standard().defaultDataSectionName, assembler::sectionName("data"));
}

// ---------------------------------------------------------------------------
// Generated attribute sequences against an independent reading of the rules:
// each attribute's claim is ranked, the sequence read from its end so that
// the last claim written is the first in order.

const std::vector<Attribute> attributePool{SectionAttr{"s1"},
                                           SectionAttr{"s2"},
                                           TextSectionAttr{"t1"},
                                           TextSectionAttr{"t2"},
                                           RodataSectionAttr{"r1"},
                                           RodataSectionAttr{"r2"},
                                           DataSectionAttr{"d1"},
                                           BSSSectionAttr{"b1"},
                                           NearFunc{},
                                           FarFunc{},
                                           NonBanked{},
                                           Banked{},
                                           Root{},
                                           Task{},
                                           RelroSectionAttr{"x"},
                                           Intrinsic{}};

Attributes randomAttributes(std::mt19937& random) {
  // Gives an index from 0 to n - 1. The argument must not be zero, because n - 1 would wrap around
  // to the largest value.
  const auto draw = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // Lengths run from 0 to 6 and the pool is drawn from with repetition, so empty lists and
  // repeated attributes both occur.
  Attributes attributes(draw(7));
  for (Attribute& attribute : attributes)
    attribute = attributePool[draw(attributePool.size())];
  return attributes;
}

// The names each kind of attribute claims, by kind.
struct Claims {
  // An empty field means that no attribute of that kind was present, which differs from a claim on
  // an empty name.
  std::optional<std::string> section, text, rodata, data, bss, functionKind;
};

Claims claimsOf(const Attributes& attributes) {
  // Keyed by the position of the alternative in the variant, as these attributes matter by their
  // kind alone.
  const std::map<std::size_t, std::string> kindSections{
      {Attribute(NearFunc{}).index(), "nearcode"},
      {Attribute(FarFunc{}).index(), "farcode"},
      {Attribute(NonBanked{}).index(), "code"},
      {Attribute(Banked{}).index(), "bankedcode"}};
  Claims claims;
  // Later assignments overwrite earlier ones, so reading backwards leaves the first attribute of
  // each kind. For s1 followed by s2 the field holds s2 and then s1.
  for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
    if (const auto* a = std::get_if<SectionAttr>(&*it))
      claims.section = a->sectionName;
    else if (const auto* a = std::get_if<TextSectionAttr>(&*it))
      claims.text = a->sectionName;
    else if (const auto* a = std::get_if<RodataSectionAttr>(&*it))
      claims.rodata = a->sectionName;
    else if (const auto* a = std::get_if<DataSectionAttr>(&*it))
      claims.data = a->sectionName;
    else if (const auto* a = std::get_if<BSSSectionAttr>(&*it))
      claims.bss = a->sectionName;
    else if (const auto kind = kindSections.find(it->index()); kind != kindSections.end())
      claims.functionKind = kind->second;
  }
  return claims;
}

// The order of the arguments is the ranking: the leftmost claim present wins, and the fallback
// applies when none is.
std::string firstOf(std::initializer_list<std::optional<std::string>> claims,
                    std::string fallback) {
  for (const auto& claim : claims)
    if (claim)
      return *claim;
  return fallback;
}

TEST(PlacementProperties, GeneratedAttributesAgreeWithTheRankedClaims) {
  // Custom names keep the renamed defaults distinct from the fixed "code" and "data", so a mix-up
  // cannot pass unnoticed.
  const TestPlacement placement = withDefaults("text", "ram", std::nullopt);
  const std::map<Qualifier, std::string> memorySections{{Qualifier::PlainFunction, "text"},
                                                        {Qualifier::BankedFunction, "bankedcode"},
                                                        {Qualifier::NearFunction, "nearcode"},
                                                        {Qualifier::FarFunction, "farcode"},
                                                        {Qualifier::NonBankedFunction, "code"}};
  // A fixed seed repeats the same run with a given standard library. The distribution's algorithm
  // is left to the library, so other platforms may draw other lists.
  std::mt19937 random(286);
  for (int i = 0; i < 2000; ++i) {
    const Attributes attributes = randomAttributes(random);
    const Claims claims = claimsOf(attributes);
    const std::string shown = common::show(attributes);

    // Cycling through the five entries gives each function qualifier 400 of the 2000 rounds.
    const auto functionQualifier =
        std::next(memorySections.begin(), static_cast<long>(i % memorySections.size()))->first;
    // PlainFunction is expressed by leaving the type unqualified, which exercises the default
    // memory instead of a named lookup.
    const QualifierSet qualifiers = functionQualifier == Qualifier::PlainFunction
                                        ? QualifierSet{}
                                        : QualifierSet{functionQualifier};
    const auto [code, codeMemory] = placement.functionMemory(attributes, funType(qualifiers));
    EXPECT_EQ(text(code), firstOf({claims.section, claims.text, claims.functionKind},
                                  memorySections.at(functionQualifier)))
        << shown;
    EXPECT_EQ(codeMemory.memQualifier, functionQualifier) << shown;
    // With neither claim present the expected value is the empty text claim, so the absent result
    // is covered too.
    EXPECT_EQ(placement.overrideSectionOrText(attributes),
              claims.section ? claims.section : claims.text)
        << shown;

    // Far is used because its name does not follow the custom data name, which keeps the fallbacks
    // at "cfar", "far" and "zfar".
    const DataSections data = placement.dataSections(qualifiedInt({Qualifier::Far}));
    EXPECT_EQ(nameOf(data.cdata, attributes), firstOf({claims.section, claims.rodata}, "cfar"))
        << shown;
    EXPECT_EQ(nameOf(data.data_, attributes), firstOf({claims.section, claims.data}, "far"))
        << shown;
    EXPECT_EQ(nameOf(data.zdata, attributes), firstOf({claims.section, claims.bss}, "zfar"))
        << shown;

    // The same attributes are used to place the section and again to name it. Without a claim the
    // literal falls back to "cram", the constant section of the renamed Plain memory.
    const PlacedSection literal = placement.stringLiteralSection(attributes);
    const PlacedSection table = placement.switchTableSection(attributes);
    EXPECT_EQ(nameOf(literal.first, attributes), firstOf({claims.section, claims.rodata}, "cram"))
        << shown;
    // A rodata claim is what opens the table to renaming: s1 together with r1 gives "s1", while s1
    // alone leaves "switch". The empty fallback is not reached, as rodata is known to be present
    // in that branch.
    EXPECT_EQ(nameOf(table.first, attributes),
              claims.rodata ? firstOf({claims.section, claims.rodata}, "") : "switch")
        << shown;
    EXPECT_EQ(table.second.memQualifier,
              claims.rodata ? Qualifier::Plain : Qualifier::PlainFunction)
        << shown;
  }
}

} // namespace placement_test
} // namespace vornale::translator::compiler
