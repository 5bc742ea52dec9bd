/*
 * Fixes the exact wording of symbol names and duplicate-symbol errors by comparing the linker's
 * strings with literals. Two helpers build table entries, one carrying a file path and one
 * carrying none. The duplicate tests pass lists of them through reportDuplicateSymbols and compare
 * the error list of the returned PlacementState in order.
 */
#include "linker/core/symbol_names.hpp"

#include "file/elf/names.hpp"
#include "object/special_symbol.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace symbol_names_test {
namespace {

using ::testing::ElementsAre;

using Entry = file::elf::SymbolTableEntry<Bytes, std::uint16_t>;
using Duplicates = std::map<Bytes, std::vector<Entry>>;

Entry definedIn(const std::string& path) {
  file::elf::SymbolEntry<Bytes, std::uint16_t> entry{};
  entry.st_filepath = path;
  return entry;
}

Entry sectionOperator() { return file::elf::SectionOperatorEntry<Bytes>{}; }

// Appears as _O\003 in the quoted texts below, so it ends in a control byte and a name that starts
// with it is back-quoted.
const std::string special(specialSymbolPrefix);

TEST(SymbolNames, ShowSymbolNameQuotesWhatIsNoIdentifier) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"main", "main"},
      {"_start1", "_start1"},
      {"gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
      {"my.label", "`my.label`"},
      {"a`b", "`a\\`b`"},
      {"bad\xff", "`bad\xef\xbf\xbd`"},
  };
  for (const auto& [name, shown] : cases)
    EXPECT_EQ(showSymbolName(name), shown) << name;
}

TEST(SymbolNames, ShownNamesHoldNoControlBytes) {
  for (const std::string& name : {std::string("a\nb"), std::string("x\x7fy"), special + "q"}) {
    const std::string shown = showSymbolName(name);
    EXPECT_EQ(shown.front(), '`') << shown;
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](char c) {
      // Without the cast, UTF-8 bytes are negative where char is signed and would count as less
      // than 0x20.
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    })) << shown;
  }
}

TEST(SymbolNames, DescribeSymbol) {
  // After the special prefix, an underscore parts directive from argument: d.x_a.b gives d.x and
  // a.b, and just the argument is back-quoted. With no underscore the whole name, prefix included,
  // takes the plain symbol form.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(file::elf::relocSpecialSymbol), "local symbol"},
      {"foo", "symbol 'foo'"},
      {"a.b", "symbol '`a.b`'"},
      {special + ".dir_sym", "directive '.dir(sym)'"},
      {special + "d.x_a.b", "directive 'd.x(`a.b`)'"},
      {special + "d\n_s", "directive 'd\\x0a(s)'"},
      {special + "nounderscore", "symbol '`_O\\003nounderscore`'"},
  };
  for (const auto& [name, described] : cases)
    EXPECT_EQ(describeSymbol(name), described) << name;
}

TEST(SymbolNames, DuplicateSymbolMessages) {
  struct Case {
    Bytes name;
    std::vector<Entry> definitions;
    std::string expected;
  };
  // Section operators add no path, so four entries can list three files, and two operators leave
  // the text ending after "in ". The name _O lacks the control byte of the prefix and counts as
  // ordinary. Paths write a line feed as \x0a, quoted names as \n.
  const std::vector<Case> cases = {
      {"foo", {definedIn("a.o"), definedIn("b.o")}, "duplicate symbol foo defined in a.o and b.o"},
      {"foo",
       {definedIn("a.o"), sectionOperator(), definedIn("b.o"), definedIn("c.o")},
       "duplicate symbol foo defined in a.o, b.o and c.o"},
      {"foo", {sectionOperator(), sectionOperator()}, "duplicate symbol foo defined in "},
      {special + "x",
       {definedIn("a.o"), definedIn("b.o")},
       "redefinition of internal symbol `_O\\003x` defined in a.o and b.o"},
      {"_O", {definedIn("a.o"), definedIn("b.o")}, "duplicate symbol _O defined in a.o and b.o"},
      {"a\nb\x7f",
       {definedIn("x\n.o"), definedIn("lib.a(\x7f.o)")},
       "duplicate symbol `a\\nb\\177` defined in x\\x0a.o and lib.a(\\x7f.o)"},
  };
  for (const Case& c : cases)
    EXPECT_THAT(reportDuplicateSymbols(Duplicates{{c.name, c.definitions}}, {}).ps_errors,
                ElementsAre(c.expected))
        << c.name;
}

TEST(SymbolNames, DuplicatesGoInFrontInReverseByteOrder) {
  const Duplicates duplicates = {
      {"a", {definedIn("1.o"), definedIn("2.o")}},
      {"B", {definedIn("3.o"), definedIn("4.o")}},
      {"\xc3\xa9", {definedIn("5.o"), definedIn("6.o")}},
  };
  // The map yields B (0x42), a (0x61), then the name starting with 0xc3. Each error goes in front,
  // so the last one visited leads and "old" ends the list.
  const PlacementState state = reportDuplicateSymbols(duplicates, PlacementState{{"w"}, {"old"}});
  EXPECT_THAT(state.ps_warnings, ElementsAre("w"));
  EXPECT_THAT(state.ps_errors, ElementsAre("duplicate symbol \xc3\xa9 defined in 5.o and 6.o",
                                           "duplicate symbol a defined in 1.o and 2.o",
                                           "duplicate symbol B defined in 3.o and 4.o", "old"));
  EXPECT_EQ(reportDuplicateSymbols(Duplicates{}, state), state);
}

TEST(SymbolNames, BaseAddressEntries) {
  using translator::BaseAddress;
  for (const auto& [kind, text] : {std::pair{BaseAddress::NearBaseAddress, "_NearBaseAddress"},
                                   std::pair{BaseAddress::DirectPageStart, "_DirectPageStart"}}) {
    const auto [key, value] = baseAddressEntry(kind);
    EXPECT_EQ(key, text);
    EXPECT_EQ(value.first, kind);
    EXPECT_EQ(value.second, baseAddressSymbol(kind));
    EXPECT_EQ(value.second.text(), key);
  }
}

} // namespace
} // namespace symbol_names_test
} // namespace vornale::translator::linker
