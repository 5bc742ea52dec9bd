/*
 * Exercises bare locations, the step point decision and the classification of file names. Two
 * kinds of location feed the tests: one with an address alone, and ones built with a position and,
 * if wanted, a source window. The decision and the classification are tables of rows, and every
 * failure prints the row's label or file name. The step table covers missing positions first, then
 * positions, languages and windows.
 */
#include "debugger/location.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger {
namespace {

const FullAddress code5{Address{5}, MemoryKind::Code, Bank{1}};

// A location at the line and column of the named file (not found on the
// host), with an optional source window on another file name.
Location at(const std::string& file, std::int64_t line, std::int64_t column = 1,
            std::uint64_t address = 5, std::optional<std::string> window = std::nullopt) {
  Location location = basicLocation(FullAddress{Address{address}, MemoryKind::Code, {}});
  location.locPos = common::Pos<info::SourceFileInfo>{
      info::SourceFileInfo{file, std::nullopt, false, ""}, line, column};
  // The window may name another file than the position does, which lets a row show which of the
  // two decides the language.
  if (window)
    location.locSourceDesc = SourceContextRange{*window, line - 2, line + 2, line};
  return location;
}

// Built from code5, which must stay above it: globals of one source file are initialised in order
// of definition.
const Location none = basicLocation(code5);

TEST(BasicLocation, HoldsTheAddressAloneAndShowsIt) {
  EXPECT_EQ(none.locAdr, code5);
  EXPECT_FALSE(none.locPos || none.locFunction || none.locSourceDesc);
  EXPECT_TRUE(none.locDisassembly.empty() && none.locSource.empty());
  EXPECT_FALSE(locationHasStepPoint(none));
  EXPECT_TRUE(locationHasStepPoint(at("main.c", 10)));
  const std::string form = "location with FullAddress {_address = Address {_unAddress = 5}, "
                           "_memory = code, _bank = Just (Bank {unBank = 1})}";
  EXPECT_EQ(common::show(none), form);
  // The same text even at application precedence, where a record form would normally be
  // parenthesised.
  EXPECT_EQ(common::showPrec(common::appPrec, none), form);
  EXPECT_EQ(common::show(std::vector{none, none}), "[" + form + "," + form + "]");
}

TEST(DifferentStepPoint, DecidesByPositionFileAndLanguage) {
  // Same name and line as at("a.c", 3), but with a rooted name, so only the comparison of whole
  // file records can tell them apart.
  info::SourceFileInfo rooted{"a.c", "/r/a.c", false, ""};
  Location rootedA = at("a.c", 3);
  rootedA.locPos->posFile = rooted;
  struct Row {
    std::string what;
    Location from;
    Location to;
    bool different;
  };
  // Two rows turn on the window. From main.c to x.s with window x.c, the end counts as C, so the
  // step ends. From x.s with window m.c to y.s, the start counts as C, so the step runs on through
  // assembly. The .hpp row ends at once because that extension has no language, so its start is
  // not C.
  const std::vector<Row> rows = {
      {"none to none", none, none, false},
      {"none to a position", none, at("main.c", 10), true},
      {"a position to none", at("main.c", 10), none, false},
      {"same line, another address", at("main.c", 10), at("main.c", 10, 1, 9), false},
      {"same line, another column", at("main.c", 10), at("main.c", 10, 7), false},
      {"C to .s", at("main.c", 10), at("startup.s", 3), false},
      {"C to .asm", at("main.c", 10), at("lib.asm", 7), false},
      {"C to .S", at("main.c", 10), at("x.S", 10), false},
      {"C to .ASM", at("main.c", 10), at("X.ASM", 10), false},
      {"C to the next line", at("main.c", 10), at("main.c", 11), true},
      {"assembly to the next line", at("crt0.s", 5), at("crt0.s", 6), true},
      {"C to RPN", at("main.c", 10), at("prog.rpn", 1), true},
      {".hpp to assembly", at("main.hpp", 10), at("x.s", 1), true},
      {".cpp to assembly", at("main.cpp", 10), at("x.s", 1), false},
      {".C to assembly", at("main.C", 10), at("x.s", 1), false},
      {"C to assembly whose window names C", at("main.c", 10), at("x.s", 1, 1, 5, "x.c"), true},
      {"the window decides the start's language", at("x.s", 1, 1, 5, "m.c"), at("y.s", 2), false},
      {"same line, records differ by rooted name", at("a.c", 3), rootedA, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(differentStepPoint(row.from, row.to), row.different) << row.what;
}

TEST(FileToLanguage, ClassifiesByTheLastComponentsExtension) {
  using common::Language;
  struct Row {
    std::string name;
    std::optional<Language> language;
  };
  // The edge rows are "a.", whose extension is a lone dot, "dir.c/file", where the dot belongs to
  // the directory, and ".c", where the whole name is the extension and still counts as C.
  const std::vector<Row> rows = {
      {"a.asm", Language::Assembly}, {"a.s", Language::Assembly},
      {"d/A.S", Language::Assembly}, {"a.h", Language::C},
      {"a.c", Language::C},          {"a.cxx", Language::C},
      {"a.Cpp", Language::C},        {"a.hpp", std::nullopt},
      {"a.rpn", std::nullopt},       {"Makefile", std::nullopt},
      {"dir.c/file", std::nullopt},  {"a.", std::nullopt},
      {".c", Language::C},           {"a.tar.s", Language::Assembly},
  };
  for (const Row& row : rows)
    EXPECT_EQ(fileToLanguage(row.name), row.language) << row.name;
}

} // namespace
} // namespace vornale::debugger
