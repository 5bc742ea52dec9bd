/*
 * Builds small links out of hand-made ELF objects and placed memories, passes them to
 * `crossReference` and checks the tables it returns. The helpers make objects, symbols,
 * relocations and memories, and the tests tie them together through fragment keys, so the unit and
 * section numbers given to an object must match those of the placed fragments. One group of tests
 * follows symbols and relocations into the references of a section. The other follows memories
 * that are copied elsewhere and the addresses of those copies, including links for which such an
 * address can't be worked out and fails only on being read.
 */
#include "linker/output/cross_reference.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace cross_reference_test {
namespace {

using namespace testing;
using file::elf::ELFObject;
using file::elf::ObjectSymbol;
using file::elf::SectionIndexInitializer;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;
using Flags = std::vector<SectionAttributeFlags>;

// Default flags of `addSection`. SHF_ALLOC is the one that matters to the reference tests:
// relocations of a section without flags count for nothing there.
const Flags codeFlags{SectionAttributeFlags::SHF_ALLOC, SectionAttributeFlags::SHF_EXECINSTR};

// `unit` is the number that the fragment keys of this object's sections and symbols must carry.
// Tests with more than one object pass distinct paths where the path is checked or helps to tell
// them apart.
ELFObject object(std::int64_t unit, const std::string& path = "a.o") {
  ELFObject o{};
  o.eo_tuIndex = TUIndex{unit};
  o.eo_filepath = path;
  return o;
}

// Files the header under the code of its type, next to the section index. The index is whatever
// the caller says, so the caller keeps the indices of one object distinct.
void addSection(ELFObject& o, std::int64_t index, ELFSectionType type, Flags flags = codeFlags) {
  LinkSectionHeader header{};
  header.sh_name = "s" + std::to_string(index);
  header.sh_type = type;
  header.sh_flags = std::move(flags);
  o.eo_shMap[file::elf::elfSectionTypeCode(type)].emplace_back(index, header);
}

// Value and size stay 0, since these tests look at names, bindings and sections. A reference to a
// name defined in another object is written with section 0, as in `symbol("g", Extern{}, 2, 0)`.
ObjectSymbol symbol(const std::string& name, SymbolBinding binding, std::int64_t unit,
                    std::uint16_t section) {
  return {name, 0, 0, binding, std::nullopt, fragmentKey(unit, section), "a.o"};
}

// Definitions are keyed by name: a second one of the same name in the same object replaces the
// first.
void define(ELFObject& o, const ObjectSymbol& s) { o.eo_defs.insert_or_assign(s.st_name, s); }

// Relocations are grouped by the number of the section they patch. The first call for a section
// creates its list, and repeated calls append, so duplicates are kept in the input.
void relocate(ELFObject& o, std::int64_t section, const ObjectSymbol& target) {
  o.eo_relas[section].push_back({0, target, RelID{1}, 0});
}

// Takes the section by value, so a fragment can be placed inline and the caller's own stays as it
// was.
Section placedAt(Section s, std::uint64_t location) {
  s.s_location = location;
  return s;
}

// Replaces the whole section list of a fresh memory; the order given here is the placed order that
// the tests rely on.
Mem holding(const std::string& name, std::vector<Section> sections) {
  Mem m = memoryOf(name);
  m.m_sections = std::move(sections);
  return m;
}

// A memory at 0x4000 whose contents are copied elsewhere.
Mem scattered(std::vector<Section> sections) {
  Mem m = holding("SRC", std::move(sections));
  m.m_range = AddressRange{0x4000, 0x4FFF};
  m.m_scatterTo = "COPY";
  return m;
}

// The section that carries the copy of the memory of that name.
Section carrierOf(const std::string& memory, std::uint64_t location, std::uint16_t index = 9) {
  Section s = placedAt(fragment("COPY", 1, index), location);
  // The function in the pair answers 0 for whatever section it is given, because the tests check
  // where copies lie and not what it computes. Finding the carrier depends on the memory name
  // stored beside it.
  s.s_scatterMemory =
      ScatterMemory{memory, [](const Section&, const ScatterContext&) { return std::uint64_t{0}; }};
  return s;
}

// Keeps the order of the list, so that a comparison checks the sorting as well as the content.
std::vector<std::string> names(const std::vector<XRefSectionSymbol>& symbols) {
  std::vector<std::string> out;
  for (const XRefSectionSymbol& s : symbols)
    out.push_back(s.ss_symbol.st_name);
  return out;
}

// Returns a reference into `xref`, which must therefore outlive the result. A missing key throws
// instead of giving an empty reference, so a section that wrongly has no entry fails the test and
// can't pass for one that refers to nothing.
const SectionReference& referenceOf(const XRef<NoReloc>& xref, const SectionIndexPlus& key) {
  for (const SectionReference& reference : xref.xr_sectionReferences)
    if (reference.sr_section.s_index == key)
      return reference;
  throw std::runtime_error("no reference of that section");
}

// Reads a value that is worked out on demand and gives the message of its failure. A value that
// can be read yields "no failure", which no expected message equals; exceptions of other types
// pass through to the test.
std::string failureWhenRead(const auto& checked) {
  try {
    checked.value();
  } catch (const common::MyException& e) {
    return e.what();
  }
  return "no failure";
}

// Asking for the sections of an object that isn't there must give an empty result and not throw.
TEST(CrossReference, AnEmptyLinkGivesEmptyFields) {
  const XRef<NoReloc> xref = crossReference<NoReloc>({}, {}, {});
  EXPECT_TRUE(xref.xr_objects.empty());
  EXPECT_TRUE(xref.xr_objectsByIndex.empty());
  EXPECT_TRUE(xref.xr_objectSections(TUIndex{0}).empty());
  EXPECT_TRUE(xref.xr_sectionReferences.empty());
  EXPECT_TRUE(xref.xr_scatterStarts.empty());
}

// The definitions are entered as b, a, c and expected as c, b, a, so the lists run by descending
// name and not by reversed entry. Within the globals the weak and extern symbols come before the
// public ones: w, e, then c, b, a.
TEST(CrossReference, SymbolListsRunAgainstTheOrderOfTheDefinitions) {
  ELFObject o = object(1);
  addSection(o, 1, ELFSectionType::SHT_PROGBITS);
  for (const char* name : {"b", "a", "c"})
    define(o, symbol(name, Public{}, 1, 1));
  define(o, symbol("w", Weak{}, 1, 1));
  define(o, symbol("e", Extern{}, 1, 1));
  define(o, symbol("y", Local{}, 1, 1));
  define(o, symbol("x", Local{}, 1, 1));
  // Defined in section 2, which is not placed, so it must not show up under section 1.
  define(o, symbol("elsewhere", Public{}, 1, 2));
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({o}, {}, {holding("ROM", {fragment(".text", 1, 1)})});
  ASSERT_EQ(xref.xr_sectionReferences.size(), 1u);
  const SectionReference& reference = xref.xr_sectionReferences.front();
  EXPECT_EQ(names(reference.sr_globalSymbols), (std::vector<std::string>{"w", "e", "c", "b", "a"}));
  EXPECT_EQ(names(reference.sr_localSymbols), (std::vector<std::string>{"y", "x"}));
}

// Four objects share the name `g`: two refer to it, one defines it publicly and one has a local
// symbol so named. The match goes by name, as the reference from unit 2 carries section 0 and not
// the place of the definition.
TEST(CrossReference, ReferencesComeFromAllocatedSectionsToGlobalSymbols) {
  ELFObject caller = object(1);
  addSection(caller, 1, ELFSectionType::SHT_PROGBITS);
  addSection(caller, 2, ELFSectionType::SHT_PROGBITS, {});
  addSection(caller, 3, ELFSectionType::SHT_NOBITS,
             {SectionAttributeFlags::SHF_WRITE, SectionAttributeFlags::SHF_ALLOC});
  const ObjectSymbol g = symbol("g", Public{}, 3, 1);
  const ObjectSymbol local = symbol("l", Local{}, 1, 1);
  define(caller, local);
  relocate(caller, 1, g);
  relocate(caller, 1, g);
  relocate(caller, 1, local);
  relocate(caller, 2, g); // a debug section: no flags
  relocate(caller, 3, g);
  ELFObject other = object(2, "b.o");
  addSection(other, 1, ELFSectionType::SHT_PROGBITS);
  relocate(other, 1, symbol("g", Extern{}, 2, 0));
  ELFObject definer = object(3, "c.o");
  addSection(definer, 1, ELFSectionType::SHT_PROGBITS);
  define(definer, g);
  ELFObject namesake = object(4, "d.o");
  addSection(namesake, 1, ELFSectionType::SHT_PROGBITS);
  define(namesake, symbol("g", Local{}, 4, 1));

  const XRef<NoReloc> xref =
      crossReference<NoReloc>({caller, other, definer, namesake}, {},
                              {holding("ROM", {fragment(".text", 1, 1), fragment(".text", 2, 1),
                                               fragment(".text", 3, 1), fragment(".text", 4, 1)})});
  // The two relocations in section 1 of unit 1 count once, and its section 2 is absent because it
  // has no flags. Section 3 counts although it is zero-filled, since it is allocated.
  const FragmentSet expected{fragmentKey(1, 1), fragmentKey(1, 3), fragmentKey(2, 1)};
  const SectionReference& defining = referenceOf(xref, fragmentKey(3, 1));
  ASSERT_EQ(defining.sr_globalSymbols.size(), 1u);
  EXPECT_EQ(defining.sr_globalSymbols.front().ss_referencedFrom, expected);
  EXPECT_TRUE(defining.sr_references.empty());
  const SectionReference& calling = referenceOf(xref, fragmentKey(1, 1));
  // The same section also has a relocation to the local `l`, which is left out here and gives `l`
  // no referring section below.
  EXPECT_EQ(calling.sr_references, NameSet{"g"});
  ASSERT_EQ(calling.sr_localSymbols.size(), 1u);
  EXPECT_TRUE(calling.sr_localSymbols.front().ss_referencedFrom.empty());
  // A local symbol shows the references of the global one of its name.
  const SectionReference& local4 = referenceOf(xref, fragmentKey(4, 1));
  ASSERT_EQ(local4.sr_localSymbols.size(), 1u);
  EXPECT_EQ(local4.sr_localSymbols.front().ss_referencedFrom, expected);
}

// The empty name is treated differently in the two directions: it stays in the list of definitions
// and in the names a section refers to, but no referring sections are collected for it.
TEST(CrossReference, EmptyNamesReferFromNowhereButStayDefinitions) {
  ELFObject o = object(1);
  addSection(o, 1, ELFSectionType::SHT_PROGBITS);
  const ObjectSymbol unnamed = symbol("", Public{}, 1, 1);
  define(o, unnamed);
  relocate(o, 1, unnamed);
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({o}, {}, {holding("ROM", {fragment(".text", 1, 1)})});
  const SectionReference& reference = xref.xr_sectionReferences.front();
  EXPECT_EQ(names(reference.sr_globalSymbols), std::vector<std::string>{""});
  EXPECT_TRUE(reference.sr_globalSymbols.front().ss_referencedFrom.empty());
  // The names a section refers to take every global name as it is.
  EXPECT_EQ(reference.sr_references, NameSet{""});
  EXPECT_TRUE(symbolReferenceMap({o}).empty());
}

// An object files all its initializer relocations under one section number, while placement may
// split the initializers into several fragments. Each fragment therefore shows the full set of
// names.
TEST(CrossReference, InitializerSectionsTakeTheRelocationsFiledUnderFFF3) {
  ELFObject o = object(1);
  addSection(o, 1, ELFSectionType::SHT_PROGBITS);
  const ObjectSymbol target = symbol("init_target", Public{}, 1, 1);
  define(o, target);
  relocate(o, file::elf::initializerSectionNumber, target);
  relocate(o, 1, symbol("code_target", Extern{}, 1, 0));
  Section first = fragment(".init", 1, 0);
  // `fragment` builds a key with a plain section number, so the index is swapped for an
  // initializer index afterwards. The two fragments differ in nothing else.
  first.s_index.sip_index = SectionIndexInitializer{0};
  Section second = first;
  second.s_index.sip_index = SectionIndexInitializer{1};
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({o}, {}, {holding("ROM", {fragment(".text", 1, 1), first, second})});
  for (const Section& initializer : {first, second})
    EXPECT_EQ(referenceOf(xref, initializer.s_index).sr_references, NameSet{"init_target"});
  EXPECT_EQ(referenceOf(xref, fragmentKey(1, 1)).sr_references, NameSet{"code_target"});
  // Initializer relocations refer from no placed section of the object.
  EXPECT_TRUE(
      referenceOf(xref, fragmentKey(1, 1)).sr_globalSymbols.front().ss_referencedFrom.empty());
}

// The placed fragment belongs to unit 7, but the object list is empty. The section still gets its
// entry, with no names in it.
TEST(CrossReference, SectionsOfUnknownObjectsReferToNothing) {
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({}, {}, {holding("ROM", {fragment(".text", 7, 1)})});
  ASSERT_EQ(xref.xr_sectionReferences.size(), 1u);
  EXPECT_TRUE(xref.xr_sectionReferences.front().sr_references.empty());
  EXPECT_FALSE(xref.xr_sectionReferences.front().sr_scatterCopy);
}

// `tables.o` has nothing but a symbol table and is missing from the listed objects, yet the lookup
// by index must still find it. `bss.o` is listed though its section has no flags, so here the
// section type decides.
TEST(CrossReference, TheObjectTableHoldsObjectsWithProgramOrZeroFilledSections) {
  ELFObject code = object(0, "code.o");
  addSection(code, 1, ELFSectionType::SHT_PROGBITS);
  ELFObject tables = object(1, "tables.o");
  addSection(tables, 1, ELFSectionType::SHT_SYMTAB);
  ELFObject bss = object(2, "bss.o");
  bss.eo_archive = "lib.a";
  addSection(bss, 1, ELFSectionType::SHT_NOBITS, {});
  const ActiveList choice{{RTAttr{common::intern("double"), "32"}, RTbuiltInDefault{}}};
  // The active choices are keyed by object index: the one for index 2 ends up with `bss.o`, and
  // `code.o`, which has none, gets an empty optional.
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({code, tables, bss}, {{TUIndex{2}, choice}}, {});
  const std::vector<XRefObject> expected{
      {"code.o", std::nullopt, TUIndex{0}, std::nullopt},
      {"bss.o", "lib.a", TUIndex{2}, choice},
  };
  EXPECT_EQ(xref.xr_objects, expected);
  EXPECT_EQ(xref.xr_objectsByIndex.size(), 3u);
  EXPECT_EQ(xref.xr_objectsByIndex.at(TUIndex{1}).eo_filepath, "tables.o");
}

TEST(CrossReference, ALaterObjectReplacesOneOfTheSameIndex) {
  const ObjectsByIndex table = objectsByIndex({object(4, "first.o"), object(4, "second.o")});
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at(TUIndex{4}).eo_filepath, "second.o");
}

// Sections of one object are gathered across memories, those of "A" before those of "B". Four
// sections are placed but three references are expected, as the carrier gets none.
TEST(CrossReference, ObjectSectionsByNameKeepThePlacedOrder) {
  const Section inA = placedAt(fragment(".text", 1, 1), 0x10);
  const Section inB = placedAt(fragment(".text", 1, 2), 0x20);
  const XRef<NoReloc> xref = crossReference<NoReloc>(
      {}, {},
      {holding("A", {inA, fragment(".data", 2, 1)}), holding("B", {inB, carrierOf("A", 0x30)})});
  const SectionsByName& first = xref.xr_objectSections(TUIndex{1});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(namesAndKeys(first.at(".text")),
            (std::vector<std::pair<Bytes, SectionIndexPlus>>{{".text", fragmentKey(1, 1)},
                                                             {".text", fragmentKey(1, 2)}}));
  // The scatter copy is listed with its object but has no reference.
  EXPECT_EQ(first.at("COPY").size(), 1u);
  EXPECT_EQ(xref.xr_sectionReferences.size(), 3u);
  EXPECT_TRUE(xref.xr_objectSections(TUIndex{3}).empty());
}

// The copy address is the carrier's location plus the section's distance from the start of its
// memory: 0x9000 + (0x4010 - 0x4000) = 0x9010, and 0x9100 for the section at 0x4100. The highest
// section is put first so that taking the first one as the start would fail.
TEST(CrossReference, TheCopyOfAScatteredSectionLiesAtItsDistanceFromTheCarrier) {
  const Section high = placedAt(fragment(".a", 1, 1), 0x4100);
  const Section low = placedAt(fragment(".b", 1, 2), 0x4010);
  const Section lowToo = placedAt(fragment(".c", 1, 3), 0x4010);
  Mem copies = holding("DST", {carrierOf("SRC", 0x9000), fragment(".d", 1, 4)});
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({}, {}, {scattered({high, low, lowToo}), copies});

  EXPECT_EQ(referenceOf(xref, fragmentKey(1, 2)).sr_scatterCopy->value(),
            (ScatterCopy{0x9010, "DST"}));
  EXPECT_EQ(referenceOf(xref, fragmentKey(1, 1)).sr_scatterCopy->value(),
            (ScatterCopy{0x9100, "DST"}));
  // Lying in the same memory as a carrier does not make a section scattered; its own memory has to
  // be copied elsewhere.
  EXPECT_FALSE(referenceOf(xref, fragmentKey(1, 4)).sr_scatterCopy);

  ASSERT_EQ(xref.xr_scatterStarts.size(), 1u);
  const ScatterEntry<NoReloc>& start = xref.xr_scatterStarts.at(key("SRC"));
  EXPECT_EQ(start.se_section.s_index, fragmentKey(1, 2)); // the first of the two lowest
  EXPECT_EQ(start.se_address.value(), 0x9010u);
  EXPECT_EQ(memoryName(*start.se_memory), "SRC");
  EXPECT_EQ(memoryName(*start.se_scatterMemory.value()), "DST");
}

// The carrier sits at the largest 64-bit address, so adding the distance 0x10 overflows to 0xF.
// The sum is expected to wrap and not to be reported.
TEST(CrossReference, TheScatterAddressWrapsAround) {
  const Mem source = scattered({placedAt(fragment(".a", 1, 1), 0x4010)});
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({}, {}, {source, holding("DST", {carrierOf("SRC", top)})});
  EXPECT_EQ(referenceOf(xref, fragmentKey(1, 1)).sr_scatterCopy->value().first, 0xFu);
}

// Both no carrier and two carriers break the rule of exactly one. Building the table must still
// succeed, so that everything not depending on the carrier stays readable.
TEST(CrossReference, AMemoryWithoutOneScatterSectionFailsOnlyWhenItsCopyIsRead) {
  const struct {
    const char* name;
    std::vector<Section> carriers;
  } cases[] = {
      {"none", {}},
      {"two", {carrierOf("SRC", 0x9000, 8), carrierOf("SRC", 0xA000, 9)}},
  };
  const std::string failure =
      "internal error: expected exactly one scatter section for memory 'SRC'";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XRef<NoReloc> xref = crossReference<NoReloc>(
        {}, {}, {scattered({placedAt(fragment(".a", 1, 1), 0x4010)}), holding("DST", c.carriers)});
    const SectionReference& reference = referenceOf(xref, fragmentKey(1, 1));
    EXPECT_EQ(reference.sr_section.s_location, 0x4010u);
    // The copy is present because the memory is scattered; only reading its value fails.
    ASSERT_TRUE(reference.sr_scatterCopy);
    EXPECT_EQ(failureWhenRead(*reference.sr_scatterCopy), failure);
    const ScatterEntry<NoReloc>& start = xref.xr_scatterStarts.at(key("SRC"));
    EXPECT_EQ(memoryName(*start.se_memory), "SRC");
    EXPECT_EQ(failureWhenRead(start.se_address), failure);
    EXPECT_EQ(failureWhenRead(start.se_scatterMemory), failure);
  }
}

// The carrier can be found without the range, so the memory that holds the copy is still readable.
// The distance needs the range's first address, and both the start address and the section's copy
// report its absence.
TEST(CrossReference, AScatteredMemoryWithoutRangeFailsOnlyWhenItsAddressIsRead) {
  Mem source = scattered({placedAt(fragment(".a", 1, 1), 0x4010)});
  source.m_range.reset();
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({}, {}, {source, holding("DST", {carrierOf("SRC", 0x9000)})});
  const ScatterEntry<NoReloc>& start = xref.xr_scatterStarts.at(key("SRC"));
  EXPECT_EQ(memoryName(*start.se_scatterMemory.value()), "DST");
  const std::string failure =
      "internal error: memory 'SRC' holds placed sections but has no address range";
  EXPECT_EQ(failureWhenRead(start.se_address), failure);
  EXPECT_EQ(failureWhenRead(*referenceOf(xref, fragmentKey(1, 1)).sr_scatterCopy), failure);
}

// No carrier exists here, which would be a failure once read if the memory held a section. With
// none there is no start to record, so the missing carrier never matters.
TEST(CrossReference, AScatterMemoryWithoutSectionsNeedsNoScatterSection) {
  const XRef<NoReloc> xref =
      crossReference<NoReloc>({}, {}, {scattered({}), holding("ROM", {fragment(".text", 1, 1)})});
  EXPECT_TRUE(xref.xr_scatterStarts.empty());
  EXPECT_FALSE(xref.xr_sectionReferences.front().sr_scatterCopy);
}

} // namespace
} // namespace cross_reference_test
} // namespace vornale::translator::linker
