/*
 * Compares rendered entries with complete strings, so that blanks and line breaks are checked
 * along with the content. Apart from the address ranges, the tests build on `Link`, a fixed link
 * of two objects that supplies the maps and the final symbols. A test places one section, adds the
 * symbols and references it needs and renders it through `entry`. Numbers are printed with four
 * hex digits, which makes the width of a line easy to count.
 */
#include "linker/list/cross_reference_listing.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace cross_reference_listing_test {
namespace {

using namespace testing;
using common::options::Verbosity;
using common::pretty::showPretty;
using file::elf::ELFObject;
using file::elf::ObjectSymbol;
using file::elf::TUIndex;

// Pads to four digits, so a size of 0x10 shows as 0010.
std::string hex4(std::uint64_t value) { return common::hex(4, value); }

ELFObject object(std::int64_t unit, std::string path) {
  ELFObject o;
  o.eo_tuIndex = TUIndex{unit};
  o.eo_filepath = std::move(path);
  return o;
}

// The symbol lies in section 1 of the given unit, whatever its name. Its value is the object's
// own, which may differ from the one in the link's final table.
ObjectSymbol symbolAt(const std::string& name, std::uint64_t value, std::int64_t unit = 1,
                      SymbolBinding binding = Public{}) {
  return {name, value, 0, binding, std::nullopt, fragmentKey(unit, 1), "a.o"};
}

// The objects, definitions and final symbols of a link of main.o (unit 1)
// and lib.o (unit 2).
struct Link {
  ObjectsByIndex objects{{TUIndex{1}, object(1, "main.o")}, {TUIndex{2}, object(2, "lib.o")}};
  // Shown as they are numbered, to tell them from section indexes.
  UnitNumbers units{{TUIndex{1}, 1}, {TUIndex{2}, 2}};
  // `exit` is missing here, so a reference to it shows the name alone, while `puts` is followed by
  // its object and section.
  DefinitionsByName definitions{{"main", symbolAt("main", 0, 1)}, {"puts", symbolAt("puts", 0, 2)}};
  // Gives section 1 of unit 2 a name: as a referrer it shows as "puts (lib.o ...)". Section 1 of
  // unit 1 has no entry and shows its origin alone.
  FirstSymbolBySection firstSymbols{{fragmentKey(2, 1), symbolAt("puts", 0, 2)}};
  // The link's symbols hold their offsets in their sections.
  LinkSymbolsByName symbols{{"main", LinkSymbolTableEntry{symbolAt("main", 0)}},
                            {"start", LinkSymbolTableEntry{symbolAt("start", 8)}},
                            {"puts", LinkSymbolTableEntry{symbolAt("puts", 0x100, 2)}}};
  Verbosity verbosity = Verbosity::NormalOutput;

  // The context refers to this object's `symbols`, so the `Link` must outlive it. As `entry` makes
  // a new context on each call, a changed `verbosity` takes effect with the next entry.
  XRefListingContext context() const {
    return {verbosity, hex4, symbols, ReferenceMaps{objects, units, definitions, firstSymbols}};
  }
  std::string entry(const SectionReference& reference) const {
    return showPretty(sectionEntry(context(), reference));
  }
};

// Starts without scatter copy, symbols or references; a test fills in just what it is about.
SectionReference placed(Section section, std::uint64_t location, std::uint64_t size) {
  return SectionReference{placedAt(std::move(section), location, size), std::nullopt, {}, {}, {}};
}

TEST(SectionAddressRange, ShowsOneAddressForAnEmptySectionAndWrapsAround) {
  EXPECT_EQ(sectionAddressRange(hex4, 0x4000, 0), "4000");
  EXPECT_EQ(sectionAddressRange(hex4, 0x4000, 1), "4000-4000");
  EXPECT_EQ(sectionAddressRange(hex4, 0x4000, 0x10), "4000-400f");
  const auto hex16 = [](std::uint64_t v) { return common::hex(16, v); };
  // The last address is 0xFFFFFFFFFFFFFFFF + 2 - 1, which wraps to 0 in 64 bits.
  EXPECT_EQ(sectionAddressRange(hex16, 0xFFFFFFFFFFFFFFFF, 2), "ffffffffffffffff-0000000000000000");
}

// Unit 7 is none of the link's objects, so its origin is "(linker generated)".
TEST(SectionEntry, ASectionWithoutSymbolsGivesItsLineAndAnEmptyLine) {
  const Link link;
  struct Case {
    SectionReference reference;
    std::string text;
  };
  // The scatter note stretches the middle piece to 71 columns. Neither 15 + 1 + 71 = 87 nor 71 + 1
  // + 31 = 103 fits, so both soft breaks are taken.
  SectionReference scattered = placed(fragment(".data", 1, 3), 0x4010, 0x10);
  scattered.sr_scatterCopy = CheckedValue<ScatterCopy>(ScatterCopy{0x9010, "ROM"});
  const std::vector<Case> cases{
      // The soft break before " placed" gives the second blank.
      {placed(fragment(".text", 7, 1), 0x4000, 0x10),
       "Section '.text'  placed at address 4000-400f of size 0010 (linker generated)\n\n"},
      {placed(fragment(".bss", 7, 2), 0x4000, 0),
       "Section '.bss'  placed at address 4000 of size 0000 (linker generated)\n\n"},
      {placed(fragment("odd\nname", 7, 1), 0x4000, 0),
       "Section 'odd\\x0aname'  placed at address 4000 of size 0000 (linker generated)\n\n"},
      // The origin does not fit: 57 + 1 + 31 columns.
      {placed(fragment(".text", 1, 1), 0x4000, 0x10),
       "Section '.text'  placed at address 4000-400f of size 0010\n"
       "(main.o unit 1 section index 1)\n\n"},
      // Neither piece fits after the one before it.
      {scattered, "Section '.data'\n"
                  " placed at address 4010-401f of size 0010 (scatter to 9010-901f in ROM)\n"
                  "(main.o unit 1 section index 3)\n\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(link.entry(c.reference), c.text);
}

TEST(SectionEntry, TheLineBreaksOnlyWhenItPassesColumn79) {
  const Link link;
  // 71 columns besides the name.
  const std::string eight = "." + std::string(7, 'n');
  // 71 + 8 = 79 columns, the widest line that stays whole.
  EXPECT_EQ(link.entry(placed(fragment(eight, 7, 1), 0x4000, 0x10)),
            "Section '" + eight +
                "'  placed at address 4000-400f of size 0010 (linker generated)\n\n");
  const std::string nine = "." + std::string(8, 'n');
  // 71 + 9 = 80 columns, one too many. Only the origin moves down, since the part before it takes
  // just 61.
  EXPECT_EQ(link.entry(placed(fragment(nine, 7, 1), 0x4000, 0x10)),
            "Section '" + nine +
                "'  placed at address 4000-400f of size 0010\n(linker generated)\n\n");
  // A name too long for any line is never split.
  const std::string longName = "." + std::string(99, 'n');
  // The name alone passes the width, so the first soft break is taken. The rest takes 41 + 1 + 18
  // = 60 columns, so the origin stays on that second line.
  EXPECT_EQ(link.entry(placed(fragment(longName, 7, 1), 0x4000, 0x10)),
            "Section '" + longName +
                "'\n placed at address 4000-400f of size 0010 (linker generated)\n\n");
}

// Covers all three lists at once, each with its own order. Definitions stay as given, start before
// main, with addresses 0x4000 + 8 and 0x4000 + 0. The references are given as puts, exit and
// listed as exit, puts. The referrers of `main` are given with unit 2 first and listed with unit 1
// first. The heading takes `main`, although `start` comes first in the list.
TEST(SectionEntry, DetailsListDefinitionsReferencesAndReferrersIndentedByFourAndEight) {
  Link link;
  SectionReference reference = placed(fragment(".text", 1, 1), 0x4000, 0x10);
  // Descending by name, as the cross reference keeps them.
  reference.sr_globalSymbols = {{symbolAt("start", 8), {}},
                                {symbolAt("main", 0), {fragmentKey(2, 1), fragmentKey(1, 1)}}};
  reference.sr_references = {"puts", "exit"};
  EXPECT_EQ(link.entry(reference),
            "main in section '.text'  placed at address 4000-400f of size 0010\n"
            "(main.o unit 1 section index 1)\n"
            "    Defines:\n"
            "        start = 4008\n"
            "        main = 4000\n"
            "    References:\n"
            "        exit\n"
            "        puts in (lib.o unit 2 section index 1)\n"
            "    Referenced from:\n"
            "        (main.o unit 1 section index 1)\n"
            "        puts (lib.o unit 2 section index 1)\n"
            "\n");
}

// Without defined symbols there is no name to label the section and nothing that others could
// refer to, so the line opens with "Section" and the two other titles are left out.
TEST(SectionEntry, OnlyReferencesShowTheirBlockAlone) {
  const Link link;
  SectionReference reference = placed(fragment(".text", 1, 1), 0x4000, 0x10);
  reference.sr_references = {"puts"};
  EXPECT_EQ(link.entry(reference), "Section '.text'  placed at address 4000-400f of size 0010\n"
                                   "(main.o unit 1 section index 1)\n"
                                   "    References:\n"
                                   "        puts in (lib.o unit 2 section index 1)\n"
                                   "\n");
}

// Both symbols are referenced from the same section, and the list names sections, not single
// references. The searched text runs on to the empty line after the item, so a second copy of the
// item would make the search fail.
TEST(SectionEntry, ASectionReferencedTwiceFromOneSectionListsItOnce) {
  const Link link;
  SectionReference reference = placed(fragment(".text", 1, 1), 0x4000, 0x10);
  reference.sr_globalSymbols = {{symbolAt("start", 8), {fragmentKey(2, 1)}},
                                {symbolAt("main", 0), {fragmentKey(2, 1)}}};
  const std::string text = link.entry(reference);
  EXPECT_NE(text.find("    Referenced from:\n        puts (lib.o unit 2 section index 1)\n\n"),
            std::string::npos)
      << text;
}

TEST(DefinitionItem, ShowsTheFinalValueOrTheNameAloneWhenTheLinkLacksIt) {
  const Link link;
  LinkSymbolsByName symbols = link.symbols;
  // This entry is found under its name but is a section operator, not a symbol with an offset, so
  // no address can be formed from it.
  symbols.insert_or_assign(
      "op", LinkSymbolTableEntry{file::elf::SectionOperatorEntry<Bytes>{
                SectionOperator<Bytes>{SectionOperatorKind::SectionStart, ".text"}}});
  const auto item = [&](const ObjectSymbol& symbol) {
    return showPretty(definitionItem(symbols, hex4, XRefSectionSymbol{symbol, {}}, 0xF004));
  };
  // The value is the final table's offset, not the object's own, plus where
  // the section lies: the linked address.
  EXPECT_EQ(item(symbolAt("main", 2)), "main = f004");
  // 0xF004 + 8 = 0xF00C; the 2 in the object's own symbol would have given f006.
  EXPECT_EQ(item(symbolAt("start", 2)), "start = f00c");
  EXPECT_EQ(item(symbolAt("gone", 2)), "gone");
  EXPECT_EQ(item(symbolAt("op", 2)), "op");
  // Also missing from the final table. The dot in the name calls for back-quotes, which are
  // applied even when no value follows.
  EXPECT_EQ(item(symbolAt("a.b", 2)), "`a.b`");
}

TEST(SectionEntry, ALongDefinesListIsShortenedUnlessVerbose) {
  Link link;
  // Unit 7 has the short origin, so the section line takes 71 + 5 = 76 columns and counts as a
  // single line below.
  SectionReference reference = placed(fragment(".text", 7, 1), 0x4000, 0x10);
  for (int i = 0; i < 13; ++i)
    reference.sr_globalSymbols.push_back({symbolAt("s" + std::to_string(i), 0), {}});
  // Renders anew on each call, so the second count sees the changed verbosity.
  const auto lines = [&] {
    const std::string text = link.entry(reference);
    return std::count(text.begin(), text.end(), '\n');
  };
  // Section line, title, eight items, the "5 more" line for the rest of the 13, and the empty
  // line.
  EXPECT_EQ(lines(), 1 + 1 + 8 + 1 + 1);
  EXPECT_NE(link.entry(reference).find("\n        ... 5 more\n"), std::string::npos);
  link.verbosity = Verbosity::Verbose;
  // Section line, title, all 13 items and the empty line, with no shortening line.
  EXPECT_EQ(lines(), 1 + 1 + 13 + 1);
}

// The global symbol has no entry in the final table and so cannot label the section; the local
// `start` has one and takes its place. The 24 characters compared are exactly the length of the
// expected opening.
TEST(SectionEntry, LabelsWithALocalSymbolWhenTheLinkHoldsNoGlobalOne) {
  const Link link;
  SectionReference reference = placed(fragment(".text", 1, 1), 0x4000, 0x10);
  reference.sr_globalSymbols = {{symbolAt("unlinked", 0), {}}};
  reference.sr_localSymbols = {{symbolAt("start", 8, 1, Local{}), {}}};
  EXPECT_EQ(link.entry(reference).substr(0, 24), "start in section '.text'");
}

// The failure is stored in the reference without being raised, and surfaces only when the entry
// reads the copy. That is why the reference is set up outside the `try`.
TEST(SectionEntry, AScatterCopyThatCouldNotBeFormedFailsWhenListed) {
  const Link link;
  SectionReference reference = placed(fragment(".data", 1, 3), 0x4010, 0x10);
  reference.sr_scatterCopy = CheckedValue<ScatterCopy>::failed(scatterSectionMismatch("RAM"));
  try {
    link.entry(reference);
    // Without this line, an entry that raised nothing would let the test pass.
    ADD_FAILURE() << "no failure";
  } catch (const common::MyException& e) {
    EXPECT_STREQ(e.what(), "internal error: expected exactly one scatter section for memory 'RAM'");
  }
}

// `.b` is given first and stays first, although both its index and its address are greater: the
// listing does not sort. A size of 1 still shows as a range, with both ends equal.
TEST(CrossReferenceListing, JoinsTheEntriesInOrderAndIsEmptyWithoutSections) {
  const Link link;
  EXPECT_EQ(showPretty(crossReferenceListing(link.context(), std::vector<SectionReference>{})), "");
  const std::vector<SectionReference> references{placed(fragment(".b", 7, 2), 0x10, 1),
                                                 placed(fragment(".a", 7, 1), 0x00, 1)};
  EXPECT_EQ(showPretty(crossReferenceListing(link.context(), references)),
            "Section '.b'  placed at address 0010-0010 of size 0001 (linker generated)\n\n"
            "Section '.a'  placed at address 0000-0000 of size 0001 (linker generated)\n\n");
}

} // namespace
} // namespace cross_reference_listing_test
} // namespace vornale::translator::linker
