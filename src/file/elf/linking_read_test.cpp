// Prunability, object pruning, line-program pruning and shared weak data.

#include "file/elf/linking_read.hpp"

#include "common/exception.hpp"
#include "file/dwarf/line_number_prune.hpp"

#include <gtest/gtest.h>

namespace vornale::file::elf {
namespace {

using dwarf::DW_LANG;
using dwarf::DW_Tag;
using translator::clang::Endian;

// Names a section of one translation unit. Two indices are reserved by ELF and belong to no
// section: 0 for undefined and 0xFFF1 for absolute symbols.
SectionIndexPlus in(std::int64_t tu, std::uint16_t section) {
  return {TUIndex{tu}, SectionIndexNumber{section}};
}

ObjectSymbol sym(std::string name, SectionIndexPlus section,
                 translator::SymbolBinding bind = translator::Public{}) {
  return {std::move(name), 0, 0, bind, std::nullopt, section, "p.o"};
}

ReadRelocation<SectionIndexPlus> reloc(std::uint64_t offset, ObjectSymbol target) {
  return {offset, std::move(target), translator::RelID{1}, 0};
}

// The size is taken from the data before the data is moved into the header, so the two agree. A
// header made without data, such as the one for bss, has size 0.
NamedSectionHeader header(std::string name, ELFSectionType type, std::string data = "",
                          std::vector<SectionAttributeFlags> flags = {}) {
  const std::uint64_t size = data.size();
  return {std::move(name),     type, std::move(flags), 0, 0, size, 0, 0,
          translator::noAlign, 0,    std::move(data)};
}

// A missing lineOffsets leaves out the line-program entry altogether, while an empty list makes an
// entry without offsets; the corruption tests need both. The keys 10 and 20 just have to differ,
// and tests add a further entry under 30.
dwarf::VendorInfo vendor(std::optional<DW_LANG::Name> language,
                         std::optional<std::vector<std::uint64_t>> lineOffsets = std::nullopt) {
  dwarf::VendorInfo v;
  dwarf::DIE_InfoRoot root{};
  if (language)
    root._infoRoot_language = DW_LANG(*language);
  v[DW_Tag::DW_TAG_vendor_info_root][10] = root;
  if (lineOffsets)
    v[DW_Tag::DW_TAG_fragment_line_program][20] = dwarf::DIE_FragmentLineProgram{lineOffsets};
  return v;
}

// A .debug_line section of one unit of `size` bytes, little endian.
std::string lineSection(std::size_t size) {
  std::string s(size, '\0');
  // The length field does not count its own four bytes: a section of 400 bytes stores 396, 0x18C,
  // as 8C 01 00 00.
  const auto length = static_cast<std::uint32_t>(size - 4);
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(length >> (8 * i));
  // The pattern repeats after 251 bytes, so fragments 100 bytes apart hold different bytes and a
  // cut in the wrong place shows up in a comparison.
  for (std::size_t i = 4; i < size; ++i)
    s[i] = static_cast<char>(i % 251);
  return s;
}

// Sections 2 and 3 of code, 4 the line program (fragments at 100, 200
// and 300), 5 uninitialised data, 6 .debug_info; definitions in 2, 3, 5
// and an absolute one.
ELFObject object() {
  using enum ELFSectionType;
  const auto x = [](SectionAttributeFlags f) { return std::vector{f}; };
  ELFObject o{};
  o.eo_filepath = "p.o";
  o.eo_shMap[1] = {{2, header("a", SHT_PROGBITS, "aa", x(SectionAttributeFlags::SHF_EXECINSTR))},
                   {3, header("b", SHT_PROGBITS, "bb")},
                   {4, header(".debug_line", SHT_PROGBITS, lineSection(400))},
                   {6, header(".debug_info", SHT_PROGBITS, "info")}};
  o.eo_shMap[8] = {{5, header("bss", SHT_NOBITS)}};
  o.eo_shMap[2] = {{7, header(".symtab", SHT_SYMTAB)}};
  o.eo_defs = {{"a", sym("a", in(0, 2))},
               {"abs", sym("abs", in(0, 0xFFF1))},
               {"b", sym("b", in(0, 3))},
               {"z", sym("z", in(0, 5))}};
  // Each line fragment has one relocation, four bytes after its start, and its target decides the
  // fragment's fate: keeping section 2 but not 3 drops the middle fragment alone.
  o.eo_relas[4] = {reloc(104, sym("a", in(0, 2))), reloc(204, sym("b", in(0, 3))),
                   reloc(304, sym("a", in(0, 2)))};
  // Section 3 gets a relocation and a shadow of its own, to show that both go when the section
  // does.
  o.eo_relas[3] = {reloc(0, sym("a", in(0, 2)))};
  o.eo_shadows[3] = {reloc(1, sym("a", in(0, 2)))};
  o.eo_vendorInfo = vendor(DW_LANG::DW_LANG_ASSEMBLY, std::vector<std::uint64_t>{100, 200, 300});
  return o;
}

// Lists the section indices under one ELF section type, in stored order. The lookup throws if the
// type has no entry, so a type whose sections were all dropped must still have its empty list.
std::vector<std::int64_t> indices(const ELFObject& o, std::int64_t type) {
  std::vector<std::int64_t> out;
  for (const auto& [i, h] : o.eo_shMap.at(type))
    out.push_back(i);
  return out;
}

std::vector<std::uint64_t> offsets(const std::vector<ReadRelocation<SectionIndexPlus>>& list) {
  std::vector<std::uint64_t> out;
  for (const auto& r : list)
    out.push_back(r.r_offset);
  return out;
}

// Runs the action and turns its outcome into text, so that one string comparison tells a fatal
// error, another alternative of MyException and no failure apart. Exceptions of other types pass
// through and fail the test.
std::string fatalText(const auto& action) {
  try {
    action();
  } catch (const common::MyException& e) {
    if (const auto* f = std::get_if<common::FatalError>(&e.alternative()))
      return f->message;
    return std::string("other: ") + e.what();
  }
  return "(no failure)";
}

TEST(PrunableObject, DecidedByTheRecordedLanguageAndTheOption) {
  using L = DW_LANG::Name;
  // The option matters for C99 alone among these cases: assembler objects are prunable with and
  // without it, and objects in RPN or without a recorded language are not prunable even when it is
  // off.
  const struct {
    std::optional<dwarf::VendorInfo> info;
    bool noTreeShake;
    Prunability expected;
  } cases[] = {
      {std::nullopt, false, {false, std::nullopt}},
      {vendor(L::DW_LANG_ASSEMBLY), false, {true, DW_LANG(L::DW_LANG_ASSEMBLY)}},
      // no-tree-shaking leaves assembler objects prunable.
      {vendor(L::DW_LANG_ASSEMBLY), true, {true, DW_LANG(L::DW_LANG_ASSEMBLY)}},
      {vendor(L::DW_LANG_RPN), false, {false, std::nullopt}},
      {vendor(L::DW_LANG_C99), false, {true, DW_LANG(L::DW_LANG_C99)}},
      {vendor(L::Unknown_DW_LANG), false, {true, DW_LANG(L::Unknown_DW_LANG)}},
      {vendor(L::DW_LANG_C99), true, {false, std::nullopt}},
      {vendor(std::nullopt), false, {false, std::nullopt}},
      {dwarf::VendorInfo{}, false, {false, std::nullopt}},
  };
  for (const auto& c : cases) {
    ELFObject o{};
    o.eo_vendorInfo = c.info;
    EXPECT_EQ(prunableObject(c.noTreeShake, o), c.expected);
  }
  // Two roots leave no single recorded language, so the object is not prunable, although its first
  // root alone would make it so.
  ELFObject two{};
  two.eo_vendorInfo = vendor(L::DW_LANG_ASSEMBLY);
  (*two.eo_vendorInfo)[DW_Tag::DW_TAG_vendor_info_root][30] = dwarf::DIE_InfoRoot{};
  EXPECT_FALSE(prunableObject(false, two).prunable);
  // The tag is that of a root, but the entry stored under it is of another kind and so gives no
  // language.
  ELFObject otherKind{};
  otherKind.eo_vendorInfo =
      dwarf::VendorInfo{{DW_Tag::DW_TAG_vendor_info_root, {{10, dwarf::DIE_Fragment{}}}}};
  EXPECT_FALSE(prunableObject(false, otherKind).prunable);
}

TEST(PruneELFObject, UnprunableObjectsComeBackAsTheyAre) {
  ELFObject rpn = object();
  rpn.eo_vendorInfo = vendor(DW_LANG::DW_LANG_RPN);
  ELFObject bare = object();
  bare.eo_vendorInfo.reset();
  // The set of kept sections is empty, so pruning would drop nearly everything; getting an equal
  // object back shows that it did not run.
  for (const auto& o : {rpn, bare})
    EXPECT_EQ(pruneELFObject(false, Endian::LittleEndian, {}, o), o);
  ELFObject c = object();
  c.eo_vendorInfo = vendor(DW_LANG::DW_LANG_C99);
  EXPECT_EQ(pruneELFObject(true, Endian::LittleEndian, {}, c), c);
}

TEST(PruneELFObject, AssemblerObjectsArePrunedEvenWithoutTreeShaking) {
  // The first check guards the second: without it, two calls that both returned the object
  // unchanged would pass as equal.
  const ELFObject p = pruneELFObject(true, Endian::LittleEndian, {in(0, 2)}, object());
  EXPECT_NE(p, object());
  EXPECT_EQ(p, pruneELFObject(false, Endian::LittleEndian, {in(0, 2)}, object()));
}

TEST(PruneELFObject, DropsUnkeptSectionsTheirDefinitionsAndLineFragments) {
  const ELFObject o = object();
  const ELFObject p = pruneELFObject(false, Endian::LittleEndian, {in(0, 2)}, o);
  // Section 3 is dropped because it is not in the kept set. Sections 4 and 6 are not in it either,
  // but debug sections stay as long as some section of the object is kept.
  EXPECT_EQ(indices(p, 1), (std::vector<std::int64_t>{2, 4, 6}));
  EXPECT_TRUE(p.eo_shMap.at(8).empty());
  EXPECT_EQ(indices(p, 2), (std::vector<std::int64_t>{7}));
  // This is a position in the list, not a section index: with section 3 gone, the line program in
  // section 4 comes second.
  const auto& line = p.eo_shMap.at(1)[1].second;
  const std::string old = lineSection(400);
  EXPECT_EQ(line.sh_size, 300u);
  // Bytes 200 to 299 are cut out and the length is rewritten: 300 - 4 = 296, 0x128, stored as 28
  // 01 00 00. The 196 bytes after the length field reach up to the cut at 200.
  EXPECT_EQ(line.sh_data, std::string("\x28\x01\0\0", 4) + old.substr(4, 196) + old.substr(300));
  // The fragment at 200 is gone: 104 stays, 204 goes, 304 moves to 204.
  EXPECT_EQ(offsets(p.eo_relas.at(4)), (std::vector<std::uint64_t>{104, 204}));
  EXPECT_FALSE(p.eo_relas.contains(3));
  EXPECT_FALSE(p.eo_shadows.contains(3));
  // An absolute symbol lies in no section, so dropping sections cannot remove it. The definitions
  // of dropped sections move to eo_defs_pruned and are not lost.
  EXPECT_EQ(p.eo_defs.size(), 2u);
  EXPECT_TRUE(p.eo_defs.contains("a") && p.eo_defs.contains("abs"));
  EXPECT_EQ(p.eo_defs_pruned.size(), 2u);
  EXPECT_TRUE(p.eo_defs_pruned.contains("b") && p.eo_defs_pruned.contains("z"));
  EXPECT_EQ(p.eo_refs, o.eo_refs);
  EXPECT_EQ(p.eo_vendorInfo, o.eo_vendorInfo);
}

// The last fragment has no following start to end it, so it runs to the end of the section. The
// relocations at 104 and 204 lie before the cut and keep their offsets.
TEST(PruneELFObject, DroppedLastFragmentTakesItsRelocations) {
  ELFObject o = object();
  o.eo_relas[4] = {reloc(104, sym("a", in(0, 2))), reloc(204, sym("a", in(0, 2))),
                   reloc(304, sym("b", in(0, 3)))};
  const ELFObject p = pruneELFObject(false, Endian::LittleEndian, {in(0, 2)}, o);
  EXPECT_EQ(offsets(p.eo_relas.at(4)), (std::vector<std::uint64_t>{104, 204}));
  EXPECT_EQ(p.eo_shMap.at(1)[1].second.sh_size, 300u);
}

// Section 5 is dropped here, but no line fragment refers to it. With each fragment kept, the
// section and its relocations must come out unchanged.
TEST(PruneELFObject, KeptLineProgramStaysByteForByte) {
  const ELFObject o = object();
  const ELFObject p = pruneELFObject(false, Endian::LittleEndian, {in(0, 2), in(0, 3)}, o);
  EXPECT_EQ(p.eo_shMap.at(1), o.eo_shMap.at(1));
  EXPECT_EQ(p.eo_relas.at(4), o.eo_relas.at(4));
}

TEST(PruneELFObject, NothingKeptDropsDebugSectionsToo) {
  // The kept section belongs to unit 1, so none of this object's sections match, although the
  // section number 2 occurs in it as well.
  const ELFObject p = pruneELFObject(false, Endian::LittleEndian, {in(1, 2)}, object());
  EXPECT_TRUE(p.eo_shMap.at(1).empty());
  EXPECT_EQ(indices(p, 2), (std::vector<std::int64_t>{7}));
  EXPECT_EQ(p.eo_defs.size(), 1u); // the absolute symbol
}

TEST(PruneELFObject, CorruptLineProgramsAreFatalErrorsNamingTheObject) {
  const auto prune = [](ELFObject o) {
    return fatalText([&] { pruneELFObject(false, Endian::LittleEndian, {in(0, 2)}, o); });
  };
  // Section index 0 marks an undefined symbol. Like the absolute one below, it ties the line
  // fragment to no section, so whether to keep the fragment cannot be decided.
  ELFObject undefinedTarget = object();
  undefinedTarget.eo_relas[4].push_back(reloc(110, sym("u", in(0, 0))));
  ELFObject absoluteTarget = object();
  absoluteTarget.eo_relas[4].push_back(reloc(110, sym("abs", in(0, 0xFFF1))));
  // The offsets must come from exactly one line-program entry with at least one offset; the next
  // three objects have no entry, an empty one and two.
  ELFObject noFragments = object();
  noFragments.eo_vendorInfo = vendor(DW_LANG::DW_LANG_ASSEMBLY);
  ELFObject emptyOffsets = object();
  emptyOffsets.eo_vendorInfo = vendor(DW_LANG::DW_LANG_ASSEMBLY, std::vector<std::uint64_t>{});
  ELFObject twoPrograms = object();
  (*twoPrograms.eo_vendorInfo)[DW_Tag::DW_TAG_fragment_line_program][30] =
      dwarf::DIE_FragmentLineProgram{std::vector<std::uint64_t>{8}};
  // The first fragment starts at 100, so a relocation at 3 belongs to none of them.
  ELFObject belowFirst = object();
  belowFirst.eo_relas[4].push_back(reloc(3, sym("b", in(0, 3))));
  // A relocation below the first fragment in a kept section: checked only
  // when the section loses a fragment.
  ELFObject keptBelowFirst = object();
  keptBelowFirst.eo_relas[4].push_back(reloc(3, sym("a", in(0, 2))));
  ELFObject twoUnits = object();
  auto& line = twoUnits.eo_shMap[1][2].second;
  // Changes the stored length from 0x18C to 0x110, 272. The unit then ends at byte 276 of 400, so
  // it no longer fills the section.
  line.sh_data[0] = 0x10;

  EXPECT_EQ(prune(undefinedTarget), "corrupt line program, not section relocation: p.o");
  EXPECT_EQ(prune(absoluteTarget), "corrupt line program, not section relocation: p.o");
  EXPECT_EQ(prune(noFragments), "no line program fragments, corrupt object file: p.o");
  EXPECT_EQ(prune(emptyOffsets), "no line program fragments, corrupt object file: p.o");
  EXPECT_EQ(prune(twoPrograms), "no line program fragments, corrupt object file: p.o");
  EXPECT_EQ(prune(belowFirst), "corrupt line program, bad offsets: p.o");
  EXPECT_EQ(prune(keptBelowFirst), "corrupt line program, bad offsets: p.o");
  EXPECT_EQ(prune(twoUnits), "corrupt line program, not a single unit: p.o");
  // A line section without relocations is never examined.
  ELFObject quiet = noFragments;
  quiet.eo_relas.erase(4);
  EXPECT_EQ(fatalText([&] { pruneELFObject(false, Endian::LittleEndian, {in(0, 2)}, quiet); }),
            "(no failure)");
}

TEST(PruneLineProgram, KeepsTheHeaderAndTheKeptFragmentsInOrder) {
  // Length, 5 header bytes, five fragments of 2 bytes at 9, 11, ... 17.
  std::string unit = std::string("\0\0\0\x0F", 4) + "HHHHH" + "aabbccddee";
  const std::vector<std::pair<std::uint64_t, bool>> fragments = {
      {9, true}, {11, false}, {13, true}, {15, false}, {17, true}};
  // Two of the five fragments go, so the length falls by 4, from 15 to 11.
  EXPECT_EQ(dwarf::pruneLineProgram(Endian::BigEndian, fragments, unit),
            std::string("\0\0\0\x0B", 4) + "HHHHH" + "aaccee");
  // Without fragments the contents come back before their length is examined; this text would not
  // pass as a single unit.
  EXPECT_EQ(dwarf::pruneLineProgram(Endian::BigEndian, {}, "anything"), "anything");
  // With no fragment kept, what precedes the first one still stays: the length field and 5 header
  // bytes.
  const std::vector<std::pair<std::uint64_t, bool>> none = {{9, false}, {13, false}};
  EXPECT_EQ(dwarf::pruneLineProgram(Endian::BigEndian, none, unit),
            std::string("\0\0\0\x05", 4) + "HHHHH");

  // The length is 295 - 4 = 291, 0x123. It needs two bytes, so reading or writing it in the wrong
  // byte order would show.
  std::string big(295, 'x');
  big.replace(0, 4, std::string("\0\0\x01\x23", 4));
  std::string little = big;
  little.replace(0, 4, std::string("\x23\x01\0\0", 4));
  EXPECT_EQ(dwarf::pruneLineProgram(Endian::BigEndian, {{4, true}}, big), big);
  EXPECT_EQ(dwarf::pruneLineProgram(Endian::LittleEndian, {{4, true}}, little), little);
}

TEST(PruneLineProgram, RefusesOffsetsOutsideTheUnitAndSeveralUnits) {
  using enum dwarf::LinePruneFault;
  // The unit is 10 bytes long, so fragment starts must lie from 4, just after the length field, up
  // to its end: 2 falls inside that field and 11 past the end.
  const std::string unit = std::string("\0\0\0\x06", 4) + "HHaabb";
  const struct {
    std::vector<std::pair<std::uint64_t, bool>> fragments;
    std::string contents;
    dwarf::LinePruneFault fault;
  } cases[] = {
      // Starting at 0 would copy the old length as a second one.
      {{{0, true}, {6, false}}, unit, BadOffsets},  {{{2, true}, {6, false}}, unit, BadOffsets},
      {{{6, true}, {11, false}}, unit, BadOffsets}, {{{6, false}}, unit + unit, SeveralUnits},
      {{{6, false}}, "\0\0", SeveralUnits},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dwarf::pruneLineProgram(Endian::BigEndian, c.fragments, c.contents).error(), c.fault);
}

// Object t with data section 2 holding only the weak symbol w.
ELFObject weakHolder(std::int64_t t) {
  ELFObject o{};
  o.eo_tuIndex = TUIndex{t};
  o.eo_shMap[1] = {{2, header("d", ELFSectionType::SHT_PROGBITS, "w")},
                   {3, header("e", ELFSectionType::SHT_PROGBITS, "x")}};
  o.eo_defs = {{"w", sym("w", in(t, 2), translator::Weak{})}, {"x", sym("x", in(t, 3))}};
  // The relocation lies in the weak symbol's section but refers to x in section 3, so it is no
  // self-reference and does not stop the section from being shared.
  o.eo_relas[2] = {reloc(0, sym("x", in(t, 3)))};
  return o;
}

TEST(PruneSharedWeaks, KeepsTheFirstCopyOnly) {
  const std::vector<ELFObject> objects = {weakHolder(0), weakHolder(1), weakHolder(2)};
  const auto pruned = pruneSharedWeaks(objects);
  ASSERT_EQ(pruned.size(), 3u);
  // The order of the input decides which copy survives: the first object comes back unchanged, and
  // the later ones lose the section, the definition and the relocations.
  EXPECT_EQ(pruned[0], objects[0]);
  for (std::size_t k = 1; k < 3; ++k) {
    EXPECT_EQ(indices(pruned[k], 1), (std::vector<std::int64_t>{3}));
    EXPECT_FALSE(pruned[k].eo_defs.contains("w"));
    EXPECT_TRUE(pruned[k].eo_defs.contains("x"));
    // The removed copy's relocations go with it.
    EXPECT_FALSE(pruned[k].eo_relas.contains(2));
  }
  EXPECT_TRUE(pruneSharedWeaks({}).empty());
  EXPECT_EQ(pruneSharedWeaks({weakHolder(0)}), std::vector{weakHolder(0)});
}

TEST(SharedWeakDataSection, OnlyDataSectionsHoldingOneWeakSymbolAndNoSelfReference) {
  const ELFObject o = weakHolder(0);
  // The variants below are copies of o, so this reference stays valid and still describes their
  // section 2.
  const auto& d = o.eo_shMap.at(1)[0];
  EXPECT_EQ(sharedWeakDataSection(o, d), (std::pair{in(0, 2), std::string("w")}));
  EXPECT_EQ(sharedWeakDataSection(o, o.eo_shMap.at(1)[1]), std::nullopt); // x is not weak
  ELFObject code = o;
  code.eo_shMap[1][0].second.sh_flags = {SectionAttributeFlags::SHF_EXECINSTR};
  EXPECT_EQ(sharedWeakDataSection(code, code.eo_shMap[1][0]), std::nullopt);
  ELFObject second = o;
  // With a second symbol in the section, dropping the section for w would take v along too.
  second.eo_defs.emplace("v", sym("v", in(0, 2), translator::Weak{}));
  EXPECT_EQ(sharedWeakDataSection(second, d), std::nullopt);
  ELFObject selfReference = o;
  // The reference is recorded among the shadows, not the relocations, and it counts all the same.
  selfReference.eo_shadows[2] = {reloc(0, sym("w", in(0, 2)))};
  EXPECT_EQ(sharedWeakDataSection(selfReference, d), std::nullopt);
}

} // namespace
} // namespace vornale::file::elf
