/*
 * Checks the table reading and the summary text against hand-built data. PageWords writes raw
 * words into a zeroed page, port and banked wrap such pages as plug-ins, and the layout tests
 * compare the whole result of xromLayout, entries or error texts, with an expected value. The
 * builder writes the encoding that the reader undoes, so a change of format must be made on both
 * sides. The summary tests use no ROM: they start from literal entry maps and compare the rendered
 * text exactly, padding included.
 */
#include "linker/nut/xrom_layout.hpp"

#include "common/util.hpp"
#include "translator/list/header.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace xrom_layout_test {
namespace {

using namespace target::nut::rpn;
using namespace file::nut;
namespace pretty = common::pretty;

// One page image under construction; offsets are from the page's base.
struct PageWords {
  // Words that a test leaves unset stay 0, which reads as no XROM number, no entries, no secondary
  // tables and the end of a header chain.
  PageImage w = PageImage(pageWords, 0);

  // Returns the object itself for chaining. On a temporary such as PageWords{} the result must be
  // copied within the same full expression, as the brace lists below do.
  PageWords& set(unsigned offset, std::uint16_t value) {
    w.at(offset) = value;
    return *this;
  }
  // The FAT entry at `at` pointing to `target`.
  PageWords& entry(unsigned at, unsigned target, bool rpn = false) {
    set(at, (rpn ? 0x200 : 0) | (target >> 8));
    // Splits the target into two bytes that readEntry joins again: 0x410 becomes the words 0x004
    // and 0x010, and an RPN entry has 0x200 added to the first.
    return set(at + 1, target & 0xFF);
  }
  PageWords& primary(unsigned i, unsigned target, bool rpn = false) {
    // Entries follow the XROM number and the count, two words each, so entry 1 starts at offset 4.
    // The count is not raised here; a test must set word 1 itself.
    return entry(2 + 2 * i, target, rpn);
  }
  // A machine-code name below `target` in display codes (ASCII letters and
  // digits), the last character marked.
  PageWords& mcode(unsigned target, std::string_view name) {
    // Writes downwards from the word below the target: "AB" at 0x100 puts 0x01 at 0x0FF and 0x82
    // at 0x0FE, the 0x80 marking the end.
    for (std::size_t n = 0; n < name.size(); ++n) {
      const unsigned c = static_cast<unsigned char>(name[n]);
      const unsigned d = c >= 0x40 ? c - 0x40 : c;
      set(target - 1 - n, d | (n + 1 == name.size() ? 0x80 : 0));
    }
    return *this;
  }
  // A global label of a program held one byte a word.
  PageWords& label(unsigned target, std::u32string_view name) {
    set(target + 2, 0xF1 + name.size());
    // The label word set above has the length plus one in its low nibble, 0xF4 for "SUM". A name
    // may therefore have at most 14 characters; a fifteenth would carry out of the nibble.
    for (std::size_t n = 0; n < name.size(); ++n)
      set(target + 4 + n, name[n]);
    return *this;
  }
  // A secondary FAT header at offset `h` (a multiple of 4).
  PageWords& header(unsigned h, unsigned link, unsigned count, unsigned launcher, unsigned first,
                    unsigned table, std::uint16_t switcher) {
    set(h, link / 4).set(h + 1, count).set(h + 2, launcher).set(h + 3, first);
    // The link and the table are passed as page offsets but stored divided by 4, so 0x810 is held
    // as 0x204. An offset that is not a multiple of 4 would be rounded down.
    return set(h + 4, table / 4).set(h + 5, switcher);
  }
  PageWords& secondaries(unsigned firstHeader) {
    set(0xFC2, firstHeader / 4);
    // One of the two bits that the reader accepts is enough to announce secondary tables.
    return set(0xFFE, 0x100);
  }
};

PageEntry pageEntry(std::int64_t index, const PageWords& words) {
  return PageEntry{index, words.w, {}};
}

ModFile titled(std::string title) {
  ModFile m;
  m.title = std::move(title);
  return m;
}

// A port module whose pages go on fixed page numbers.
Plugin port(std::vector<std::pair<std::int64_t, PageWords>> pages) {
  // The index only numbers the images from 1 in the order given; the page number in each pair
  // decides where the image goes. The vector allows one page twice, which the placement test
  // needs.
  PageGroup group;
  std::int64_t index = 1;
  for (const auto& [page, words] : pages)
    group.emplace_back(page, SingleImage{pageEntry(index++, words)});
  return PortModule{{group}, titled("TEST MODULE")};
}

// Puts several banks on one page. Bank 1 is not added by itself, so a test can leave it out to
// make placement fail.
Plugin banked(std::int64_t page, std::map<std::int64_t, PageWords> banks) {
  BankedImage image;
  std::int64_t index = 1;
  for (const auto& [bank, words] : banks)
    image.banks[bank] = pageEntry(index++, words);
  return PortModule{{{{page, image}}}, titled("BANKED")};
}

XROMKey mcodeKey(std::string name) { return {std::move(name), Language::MCODE}; }
XROMKey rpnKey(std::string name) { return {std::move(name), Language::RPN}; }

// `expected` is the full result, so a case also fails on a surplus entry or a wrong title, not
// just on a missing function.
struct LayoutCase {
  std::string what;
  Plugin plugin;
  bool noSecondaries;
  std::expected<XROMDef, std::vector<std::string>> expected;
};

std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  // Fits only plug-ins made by port, which share this title; the cases with other modules spell
  // out their XROMDef.
  const auto def = [](XROMEntries entries) { return XROMDef{"TEST MODULE", std::move(entries)}; };
  // The count and the entry are valid, so the XROM number alone must make the reader pass over the
  // page.
  cases.push_back({"XROM 0 gives the title and no functions",
                   port({{8, PageWords{}.set(0, 0).set(1, 1).primary(0, 0x100).mcode(0x100, "A")}}),
                   false, def({})});
  // 0x20 is 32, the first number above the accepted range.
  cases.push_back(
      {"XROM 32 counts as no FAT",
       port({{8, PageWords{}.set(0, 0x20).set(1, 1).primary(0, 0x100).mcode(0x100, "A")}}), false,
       def({})});
  // 0x305 & 0xFF is 5; the upper two bits must not push the number out of range.
  cases.push_back(
      {"only the low 8 bits are the XROM number",
       port({{8, PageWords{}.set(0, 0x305).set(1, 1).primary(0, 0x100).mcode(0x100, "AB")}}), false,
       def({{mcodeKey("AB"), {0x8100, PrimaryXROM{5, 0}}}})});
  cases.push_back({"the later of two entries of one name and kind wins",
                   port({{9, PageWords{}
                                 .set(0, 7)
                                 .set(1, 2)
                                 .primary(0, 0x100)
                                 .mcode(0x100, "X")
                                 .primary(1, 0x200)
                                 .mcode(0x200, "X")}}),
                   false, def({{mcodeKey("X"), {0x9200, PrimaryXROM{7, 1}}}})});
  // The kind is part of the key, so neither "SUM" replaces the other.
  cases.push_back({"an RPN and an MCODE namesake are two entries",
                   port({{8, PageWords{}
                                 .set(0, 3)
                                 .set(1, 2)
                                 .primary(0, 0x100)
                                 .mcode(0x100, "SUM")
                                 .primary(1, 0x200, true)
                                 .label(0x200, U"SUM")}}),
                   false,
                   def({{rpnKey("SUM"), {0x8200, PrimaryXROM{3, 1}}},
                        {mcodeKey("SUM"), {0x8100, PrimaryXROM{3, 0}}}})});
  // 0xF1 is the lowest label word accepted, and its length is 1 - 1 = 0.
  cases.push_back(
      {"the label word 0xF1 gives an empty RPN name",
       port({{8, PageWords{}.set(0, 3).set(1, 1).primary(0, 0x300, true).set(0x302, 0xF1)}}), false,
       def({{rpnKey(""), {0x8300, PrimaryXROM{3, 0}}}})});
  // The sigma is code point 0x3A3, which just fits in the 10 bits that word() keeps.
  cases.push_back(
      {"RPN names take the words as code points",
       port({{8, PageWords{}.set(0, 3).set(1, 1).primary(0, 0x300, true).label(0x300, U"Σ1")}}),
       false, def({{rpnKey("Σ1"), {0x8300, PrimaryXROM{3, 0}}}})});
  cases.push_back({"an MCODE name without an end mark has 12 characters",
                   port({{8,
                          [] {
                            PageWords p;
                            p.set(0, 4).set(1, 1).primary(0, 0x120);
                            // Thirteen letters without an end mark; the reader must stop after the
                            // twelfth.
                            for (unsigned n = 1; n <= 13; ++n)
                              p.set(0x120 - n, 0x01);
                            return p;
                          }()}}),
                   false, def({{mcodeKey("AAAAAAAAAAAA"), {0x8120, PrimaryXROM{4, 0}}}})});
  // Read downwards from 0x0FF: 0x4E gives the sigma, 0x4C the mu, 0x41 the small a, and 0xA0 is a
  // blank (0x20) with the end mark.
  cases.push_back({"display codes become calculator characters",
                   port({{8, PageWords{}
                                 .set(0, 4)
                                 .set(1, 1)
                                 .primary(0, 0x100)
                                 .set(0xFF, 0x4E)
                                 .set(0xFE, 0x4C)
                                 .set(0xFD, 0x41)
                                 .set(0xFC, 0x80 | 0x20)}}),
                   false, def({{mcodeKey("Σμa "), {0x8100, PrimaryXROM{4, 0}}}})});
  // 0xF0 is the highest word that is refused as a label, one below the empty name's 0xF1.
  cases.push_back(
      {"an RPN entry that misses its label is the page's error",
       port({{8, PageWords{}.set(0, 3).set(1, 1).primary(0, 0x300, true).set(0x302, 0xF0)}}), false,
       std::unexpected(std::vector<std::string>{"RPN FAT entry does not go to a text label"})});
  // Both pages fail, which shows that the first error does not stop the scan. The addresses are
  // base + header + 5, so 0x8000 + 0x800 + 5 is 0x8805, and 0x2 is padded to three digits.
  cases.push_back(
      {"a bad bank switcher instruction names itself and its address",
       port({{8, PageWords{}.set(0, 3).secondaries(0x800).header(0x800, 0, 0, 0, 0, 0, 0x1FF)},
             {10, PageWords{}.set(0, 4).secondaries(0xF00).header(0xF00, 0, 0, 0, 0, 0, 0x2)}}),
       false,
       std::unexpected(std::vector<std::string>{
           "bad bank switcher instruction 0x1ff in secondary FAT header at address 0x8805",
           "bad bank switcher instruction 0x002 in secondary FAT header at address 0xaf05"})});
  // The switcher is as bad as in the case before, and the page does announce secondary tables;
  // only the flag keeps the header from being read.
  cases.push_back({"without secondaries a bad header is never seen",
                   port({{8, PageWords{}
                                 .set(0, 3)
                                 .set(1, 1)
                                 .primary(0, 0x100)
                                 .mcode(0x100, "P")
                                 .secondaries(0x800)
                                 .header(0x800, 0, 0, 0, 0, 0, 0x1FF)}}),
                   true, def({{mcodeKey("P"), {0x8100, PrimaryXROM{3, 0}}}})});
  cases.push_back(
      {"a header that links to itself is an error, not a loop",
       port(
           {{8, PageWords{}.set(0, 3).secondaries(0x800).header(0x800, 0x800, 0, 0, 0, 0, 0x100)}}),
       false,
       std::unexpected(std::vector<std::string>{"secondary FAT chain loops at address 0x8800"})});
  // The error names the header met for the second time, 0x8800, and not the one at 0x8810 whose
  // link leads back to it.
  cases.push_back(
      {"a chain that returns to its first header is an error",
       port({{8, PageWords{}
                     .set(0, 3)
                     .secondaries(0x800)
                     .header(0x800, 0x810, 0, 0, 0, 0, 0x100)
                     .header(0x810, 0x800, 0, 0, 0, 0, 0x100)}}),
       false,
       std::unexpected(std::vector<std::string>{"secondary FAT chain loops at address 0x8800"})});
  // 0x180 asks for bank 2, while a page made from a single image has bank 1 only.
  cases.push_back(
      {"a bank the page lacks is an error",
       port(
           {{8, PageWords{}.set(0, 3).secondaries(0x800).header(0x800, 0, 1, 0, 0, 0x900, 0x180)}}),
       false,
       std::unexpected(std::vector<std::string>{
           "bank 2 does not exist in page 8 (bank switcher instruction 0x180 in secondary "
           "FAT header at address 0x8805)"})});
  // The first number 130 gives 130 and 131, while the index within the table runs 0 and 1; both
  // entries carry launcher 5.
  cases.push_back(
      {"a page with no primary entries still gives its secondaries, 0x3E0 reading bank 1",
       port({{8, PageWords{}
                     .set(0, 3)
                     .secondaries(0x800)
                     .header(0x800, 0, 2, 5, 130, 0x900, 0x3E0)
                     .entry(0x900, 0x400)
                     .mcode(0x400, "S1")
                     .entry(0x902, 0x410)
                     .mcode(0x410, "S2")}}),
       false,
       def({{mcodeKey("S1"), {0x8400, SecondaryXROM{3, 5, 0, 130, 1}}},
            {mcodeKey("S2"), {0x8410, SecondaryXROM{3, 5, 1, 131, 1}}}})});
  // "A" moves from the primary 0x8100 to the first table's 0x8200. "B" stays at 0x8210 although
  // the second table has one at 0x8310 - 0x10, and "C" is new, so its index 1 gives number 21.
  cases.push_back({"the first secondary table replaces primaries, later tables add only",
                   port({{8, PageWords{}
                                 .set(0, 3)
                                 .set(1, 1)
                                 .primary(0, 0x100)
                                 .mcode(0x100, "A")
                                 .secondaries(0x800)
                                 .header(0x800, 0x810, 2, 1, 10, 0x900, 0x100)
                                 .entry(0x900, 0x200)
                                 .mcode(0x200, "A")
                                 .entry(0x902, 0x210)
                                 .mcode(0x210, "B")
                                 .header(0x810, 0, 2, 2, 20, 0x980, 0x100)
                                 .entry(0x980, 0x300)
                                 .mcode(0x300, "B")
                                 .entry(0x982, 0x310)
                                 .mcode(0x310, "C")}}),
                   false,
                   def({{mcodeKey("A"), {0x8200, SecondaryXROM{3, 1, 0, 10, 1}}},
                        {mcodeKey("B"), {0x8210, SecondaryXROM{3, 1, 1, 11, 1}}},
                        {mcodeKey("C"), {0x8310, SecondaryXROM{3, 2, 1, 21, 1}}}})});
  // The opposite of the rule within a table: here the first entry read is kept.
  cases.push_back({"between pages the lower page in scan order wins",
                   port({{8, PageWords{}.set(0, 3).set(1, 1).primary(0, 0x100).mcode(0x100, "D")},
                         {9, PageWords{}.set(0, 4).set(1, 1).primary(0, 0x200).mcode(0x200, "D")}}),
                   false, def({{mcodeKey("D"), {0x8100, PrimaryXROM{3, 0}}}})});
  cases.push_back({"an extended-memory module has no pages", XMemoryModule{titled("X-MEM")}, false,
                   XROMDef{"X-MEM", {}}});
  // The title does not come from the module's own "OS", and a page with XROM number 0 adds no
  // entries.
  cases.push_back(
      {"a mainframe is titled Mainframe",
       Mainframe{{{{3, SingleImage{pageEntry(1, PageWords{}.set(0, 0))}}}}, titled("OS")}, false,
       XROMDef{"Mainframe", {}}});
  return cases;
}

TEST(XROMLayout, EdgeCasesOfTheFunctionTables) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xromLayout(c.noSecondaries, c.plugin), c.expected);
  }
}

// Both banks have a table at offset 0x900. The header in bank 1 switches to bank 2, so the entry
// must lead to "YES" at 0xA600; reading the table or the name in bank 1 would turn up "NO" or a
// wrong name.
TEST(XROMLayout, SecondaryTablesAreReadInTheirBank) {
  PageWords bank1;
  bank1.set(0, 6).secondaries(0x800).header(0x800, 0, 1, 4, 300, 0x900, 0x180).mcode(0x500, "NO");
  bank1.entry(0x900, 0x500);
  PageWords bank2;
  bank2.entry(0x900, 0x600).mcode(0x600, "YES");
  const XROMDef expected{"BANKED", {{mcodeKey("YES"), {0xA600, SecondaryXROM{6, 4, 0, 300, 2}}}}};
  EXPECT_EQ(xromLayout(false, banked(10, {{1, bank1}, {2, bank2}})), expected);
}

// Two pages claim page 8 in the first plug-in, and the second has bank 2 without bank 1. Each must
// give exactly one text, with no page errors added.
TEST(XROMLayout, PlacementFailuresAreTheOnlyError) {
  const Plugin twoOnOnePage = port({{8, PageWords{}}, {8, PageWords{}}});
  EXPECT_EQ(xromLayout(false, twoOnOnePage), std::unexpected(std::vector<std::string>{
                                                 "no room to load plugin module: TEST MODULE"}));
  EXPECT_EQ(xromLayout(false, banked(9, {{2, PageWords{}}})),
            std::unexpected(std::vector<std::string>{"Banked page 1 must exist"}));
}

TEST(XROMLayout, OptionsPassTheNoSecondariesFlag) {
  common::options::Options<int> options;
  options._optNoSecondaries = true;
  // The header is bad on purpose: the call can succeed only if the option reaches the reader.
  const Plugin plugin =
      port({{8, PageWords{}.set(0, 3).secondaries(0x800).header(0x800, 0, 0, 0, 0, 0, 0x1FF)}});
  EXPECT_EQ(xromLayout(options, plugin), (XROMDef{"TEST MODULE", {}}));
}

// ---------------------------------------------------------------------------
// The summary

std::string hex4(std::uint64_t a) { return common::hex(4, a); }

// With w = 4 the address column (5) is narrower than its heading.
const std::string heading4 = "XROM      AddressKind        Function\n";
// The width 4 plus 39 makes 43 dashes.
const std::string rule43 = std::string(43, '-') + "\n";

// The marker keeps a missing section apart from one whose text is empty.
std::string render(const std::optional<ListSectionContent>& section) {
  return section ? pretty::showPretty(section->second) : "<none>";
}

TEST(XROMSummary, EmptyLayoutGivesNoSection) {
  EXPECT_FALSE(xromSummary(XROMEntries{}, hex4, 4).has_value());
}

// Numbers compare as numbers, so 8,120 comes after 8,4. "R" has the lowest secondary number, 129,
// but gets no row because it is RPN. "3:8400" is six characters in a column of five and so touches
// the next one. In the quoted name, 931 is the sigma's decimal code point, and the \& keeps the
// digit 1 from joining it.
TEST(XROMSummary, RowsInXROMOrderThenSecondariesByNumber) {
  const XROMEntries entries = {
      {rpnKey("Σ1"), {0x8200, PrimaryXROM{8, 120}}},
      {mcodeKey("ZED"), {0x8100, PrimaryXROM{5, 7}}},
      {rpnKey(""), {0x8300, PrimaryXROM{8, 3}}},
      {mcodeKey("B"), {0x8400, SecondaryXROM{8, 2, 1, 131, 3}}},
      {mcodeKey("A"), {0x8410, SecondaryXROM{8, 2, 0, 130, 1}}},
      {rpnKey("R"), {0x8420, SecondaryXROM{8, 2, 2, 129, 1}}},
      {mcodeKey("A_VERY_LONG_FUNCTION_NAME"), {0x8500, PrimaryXROM{8, 4}}},
  };
  const auto section = xromSummary(entries, hex4, 4);
  ASSERT_TRUE(section.has_value());
  EXPECT_EQ(render(section), heading4 + rule43 +
                                 "05,07     8100 MCODE       ZED\n"
                                 "08,03     8300 RPN         \"\"\n"
                                 "08,04     8500 MCODE       A_VERY_LONG_FUNCTION_NAME\n"
                                 "08,120    8200 RPN         \"\\931\\&1\"\n"
                                 "8,130     8410 SECONDARY   A\n"
                                 "8,131     3:8400SECONDARY   B\n");
  EXPECT_EQ(section->first.bytes(), list::textHeader(list::XROMHeader{}).bytes());
}

// The entries tie on 1,1 and are written here in another order than they come out: the map sorts
// by name, then by kind, and the stable sort must leave that order alone.
TEST(XROMSummary, EqualNumbersKeepKeyOrder) {
  const XROMEntries entries = {
      {rpnKey("N"), {0x10, PrimaryXROM{1, 1}}},
      {mcodeKey("N"), {0x20, PrimaryXROM{1, 1}}},
      {mcodeKey("M"), {0x30, PrimaryXROM{1, 1}}},
  };
  EXPECT_EQ(render(xromSummary(entries, hex4, 4)), heading4 + rule43 +
                                                       "01,01     0030 MCODE       M\n"
                                                       "01,01     0010 RPN         \"N\"\n"
                                                       "01,01     0020 MCODE       N\n");
}

// The width now comes from the context: 13 gives an address column of 14 and 13 + 39 = 52 dashes.
// Bank 1 adds no prefix to the address.
TEST(XROMSummary, OnlySecondariesAndTheContextWidth) {
  const XROMDef def{"T", {{mcodeKey("S"), {0x1234, SecondaryXROM{12, 0, 0, 7, 1}}}}};
  const auto context = pretty::pContext({}, [](std::uint64_t a) { return common::hex(6, a); });
  EXPECT_EQ(render(xromSummary(def, context)), "XROM      Address       Kind        Function\n" +
                                                   std::string(13 + 39, '-') +
                                                   "\n12,7      001234        SECONDARY   S\n");
}

// With w = -40 the rule's length would be -1 and is clamped to 0, while the address column of -39
// pads nothing.
TEST(XROMSummary, RuleIsEmptyWhenTheWidthIsTooNegative) {
  const XROMEntries entries = {{mcodeKey("Q"), {1, PrimaryXROM{1, 2}}}};
  EXPECT_EQ(render(xromSummary(
                entries, [](std::uint64_t) { return std::string("@"); }, -40)),
            "XROM      AddressKind        Function\n"
            "\n"
            "01,02     @MCODE       Q\n");
}

// The calculator's own characters (here the append mark 0x7F) show as
// themselves, as the source writes them; other codes as escapes.
TEST(XROMSummary, RPNNamesAreQuotedWithEscapes) {
  // Code 0x0E prints as \SO; the \& after it keeps the letter H from making it read as \SOH, which
  // is how the final 0x01 prints.
  const XROMEntries entries = {{rpnKey("a\"\\\x0eH\x7f\x01"), {0, PrimaryXROM{1, 0}}}};
  EXPECT_EQ(render(xromSummary(entries, hex4, 4)),
            heading4 + rule43 + "01,00     0000 RPN         \"a\\\"\\\\\\SO\\&H\u251C\\SOH\"\n");
}

TEST(XROMSummary, RPNNamesShowTheCalculatorsCharacters) {
  // Here the sigma comes from calculator code 0x7E and shows as the character itself; a name that
  // already holds code point 0x3A3 prints as an escape, as in the row test above.
  const XROMEntries entries = {{rpnKey("~X"), {0, PrimaryXROM{1, 0}}},
                               {rpnKey("\x0c\x1d\x0d"), {0, PrimaryXROM{1, 1}}}};
  EXPECT_EQ(render(xromSummary(entries, hex4, 4)),
            heading4 + rule43 + "01,00     0000 RPN         \"\u03A3X\"\n" +
                "01,01     0000 RPN         \"\u03BC\u2260\u2280\"\n");
}

} // namespace
} // namespace xrom_layout_test
} // namespace vornale::translator::linker
