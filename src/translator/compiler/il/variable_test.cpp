/*
 * Checks how variable records are relabelled, stored, looked up and printed, using small tables
 * built by hand. Two helpers serve these tests: one makes records that differ just in name,
 * storage and type, the other flattens a table into comparable pairs. Tables are treated as
 * values, so some tests keep an old table and check that an insertion left it alone. Failures are
 * checked together with their expected message text.
 */
#include "translator/compiler/il/variable.hpp"

#include "common/show.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il {
namespace {

using common::options::Qualifier;
using type_test::expectInternalError;
using type_test::intType;
using type_test::plain;

// Decides two fields of a made record: Automatic gives no symbol, Global a symbol, and StaticLocal
// a symbol plus the static-local flag.
enum class Storage { Automatic, Global, StaticLocal };

Variable variable(std::string name, Storage storage, QualType type = intType) {
  std::optional<common::Symbol> symbol;
  // The symbol has to be interned before the return moves `name` away. Its text is the plain name,
  // so two records made with the same name clash.
  if (storage != Storage::Automatic)
    symbol = common::intern(name);
  return Variable{std::move(name),
                  symbol,
                  std::move(type),
                  Local{},
                  storage == Storage::StaticLocal,
                  {},
                  common::Pos<>{"f.c", 3, 9}};
}

// The pairs follow the table's iteration order, so comparing the vectors checks order as well as
// content. A missing symbol becomes "-".
std::vector<std::pair<std::int64_t, std::string>> symbols(const VariableTable& table) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const auto& [ident, v] : table)
    out.emplace_back(ident.varKey, v.varSymbol ? v.varSymbol->text() : "-");
  return out;
}

TEST(RelabelStaticLocals, GivesClashingStaticLocalsNumberedSymbols) {
  using Symbols = std::vector<std::pair<std::int64_t, std::string>>;
  // `relabelled` expects just the entries whose symbol changed, `whole` the full table after the
  // change; an empty `relabelled` means that nothing clashed.
  struct Case {
    std::string what;
    std::vector<VariableEntry> entries;
    Symbols relabelled;
    Symbols whole;
  };
  // One counter runs across all names, taking names in descending order and identities ascending
  // within a name. In the second row "count" comes before "buf", so identities 4 and 9 get 1 and
  // 2, then 2 and 5 get 3 and 4. A global with the same symbol forces a lone static local to
  // change, but keeps its own symbol and uses up no number.
  const std::vector<Case> cases = {
      {"a global keeps its symbol",
       {{VarIdent{2}, variable("count", Storage::Global)},
        {VarIdent{7}, variable("count", Storage::StaticLocal)}},
       {{7, "??1count"}},
       {{2, "count"}, {7, "??1count"}}},
      {"names descending, identities ascending",
       {{VarIdent{9}, variable("count", Storage::StaticLocal)},
        {VarIdent{2}, variable("buf", Storage::StaticLocal)},
        {VarIdent{4}, variable("count", Storage::StaticLocal)},
        {VarIdent{5}, variable("buf", Storage::StaticLocal)}},
       {{2, "??3buf"}, {4, "??1count"}, {5, "??4buf"}, {9, "??2count"}},
       {{2, "??3buf"}, {4, "??1count"}, {5, "??4buf"}, {9, "??2count"}}},
      {"a lone static local keeps its symbol",
       {{VarIdent{1}, variable("flag", Storage::StaticLocal)}},
       {},
       {{1, "flag"}}},
      {"a variable without a symbol takes no part",
       {{VarIdent{1}, variable("flag", Storage::StaticLocal)},
        {VarIdent{3}, variable("flag", Storage::Automatic)}},
       {},
       {{1, "flag"}, {3, "-"}}},
      {"a name that is a prefix of another is smaller",
       {{VarIdent{1}, variable("ab", Storage::StaticLocal)},
        {VarIdent{2}, variable("a", Storage::StaticLocal)},
        {VarIdent{3}, variable("ab", Storage::StaticLocal)},
        {VarIdent{4}, variable("a", Storage::StaticLocal)}},
       {{1, "??1ab"}, {2, "??3a"}, {3, "??2ab"}, {4, "??4a"}},
       {{1, "??1ab"}, {2, "??3a"}, {3, "??2ab"}, {4, "??4a"}}},
  };
  for (const auto& c : cases) {
    // The entries pass through a table first, so the listing order in a row, such as 9 before 2,
    // has no bearing on the numbers.
    const auto [relabelled, whole] = relabelStaticLocals(variablesFromList(c.entries));
    EXPECT_EQ(symbols(relabelled), c.relabelled) << c.what;
    EXPECT_EQ(symbols(whole), c.whole) << c.what;
  }
}

// The missing symbol decides, not the static-local flag: a global has that flag false and still is
// not automatic.
TEST(VariableRecord, IsAutoExactlyWithoutSymbol) {
  EXPECT_TRUE(isAuto(variable("i", Storage::Automatic)));
  EXPECT_FALSE(isAuto(variable("g", Storage::Global)));
  EXPECT_FALSE(isAuto(variable("s", Storage::StaticLocal)));
}

// Duplicate identities resolve differently by operation: a list keeps its last entry, an insertion
// replaces, and a union keeps the entry of the earlier table.
TEST(VariableTable, KeepsTheEntryThatTheOperationSays) {
  const auto a = variable("a", Storage::Global);
  const auto b = variable("b", Storage::Global);
  EXPECT_EQ(
      lookupVariable(VarIdent{3}, variablesFromList({{VarIdent{3}, a}, {VarIdent{3}, b}})).varName,
      "b");
  const VariableTable first = insertVariable(VarIdent{3}, a, emptyVariables);
  const VariableTable second =
      insertVariable(VarIdent{4}, b, insertVariable(VarIdent{3}, b, emptyVariables));
  // Both tables hold identity 3, as "a" and as "b"; the union must show "a" for it while still
  // taking 4 from `second`.
  const VariableTable both = unionsVariables({first, second});
  EXPECT_EQ(lookupVariable(VarIdent{3}, both).varName, "a");
  EXPECT_EQ(lookupVariable(VarIdent{4}, both).varName, "b");
  EXPECT_EQ(insertVariable(VarIdent{3}, b, first).at(VarIdent{3}).varName, "b");
  // The insertion just above returned a new table, so `first` must still hold "a".
  EXPECT_EQ(first.at(VarIdent{3}).varName, "a");
}

// Negative identities must sort below positive ones. Compared as unsigned 64-bit values, -2 would
// come after 1, and -5 would be the maximum instead of 3.
TEST(VariableTable, OrdersBySignedIdentity) {
  const VariableTable table = variablesFromList({{VarIdent{1}, variable("p", Storage::Global)},
                                                 {VarIdent{-2}, variable("m", Storage::Global)}});
  const auto entries = assocsVariables(table);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, VarIdent{-2});
  EXPECT_EQ(entries[1].first, VarIdent{1});
  const VariableTable table2 = variablesFromList({{VarIdent{-5}, variable("m", Storage::Global)},
                                                  {VarIdent{3}, variable("p", Storage::Global)}});
  EXPECT_EQ(findMaxVariable(table2).first, VarIdent{3});
  EXPECT_EQ(findMaxVariable(table2).second.varName, "p");
}

TEST(VariableTable, FiltersAndTellsEmptiness) {
  const VariableTable table = variablesFromList({{VarIdent{1}, variable("i", Storage::Automatic)},
                                                 {VarIdent{2}, variable("g", Storage::Global)}});
  // Filtering keeps the original identities, so the automatic variable is still found under 1.
  const VariableTable autos = filterVariables(isAuto, table);
  ASSERT_EQ(autos.size(), 1u);
  EXPECT_EQ(autos.begin()->first, VarIdent{1});
  EXPECT_TRUE(nullVariables(emptyVariables));
  EXPECT_FALSE(nullVariables(table));
  EXPECT_EQ(safeLookupVariable(VarIdent{9}, table), std::nullopt);
  // This assertion ends the test if the entry is missing, before the next line dereferences the
  // result.
  ASSERT_TRUE(safeLookupVariable(VarIdent{2}, table));
  EXPECT_EQ(safeLookupVariable(VarIdent{2}, table)->varName, "g");
}

TEST(VariableTable, MissingEntriesAreInternalErrors) {
  expectInternalError([] { lookupVariable(VarIdent{3}, emptyVariables); },
                      "internal error: lookupVariable: no variable varIdent 3");
  expectInternalError([] { findMaxVariable(emptyVariables); },
                      "internal error: findMaxVariable: the variable table is empty");
}

// A lookup goes in two steps, from version to variable identity and from there to the record:
// version 10 leads to identity 1 and then to "x". The safe forms report an unknown version as
// nullopt, while the plain one raises an internal error.
TEST(VariablesSSA, MapsVersionsToTheirVariables) {
  const VariableTable table = variablesFromList({{VarIdent{1}, variable("x", Storage::Automatic)}});
  const VariablesSSA ssa = newVariablesSSA(table, {{VarIdentSSA{10}, VarIdent{1}}});
  EXPECT_EQ(safeLookupSSAIdent(VarIdentSSA{10}, ssa), std::optional{VarIdent{1}});
  EXPECT_EQ(lookupSSAVariable(VarIdentSSA{10}, ssa).second.varName, "x");
  EXPECT_EQ(safeLookupSSAIdent(VarIdentSSA{11}, ssa), std::nullopt);
  EXPECT_EQ(safeLookupSSAVariable(VarIdentSSA{11}, ssa), std::nullopt);
  expectInternalError([&] { lookupSSAVariable(VarIdentSSA{11}, ssa); },
                      "internal error: lookupSSAVariable: no variable varIdentSSA #11");

  // One insertion adds both version 11 and its variable 2, so the plain table can be asked for 2
  // afterwards.
  const VariablesSSA more =
      insertSSAVariable(VarIdentSSA{11}, VarIdent{2}, variable("y", Storage::Automatic), ssa);
  EXPECT_EQ(lookupVariable(VarIdent{2}, more.plainVariables).varName, "y");
  ASSERT_TRUE(safeLookupSSAVariable(VarIdentSSA{11}, more));
  EXPECT_EQ(safeLookupSSAVariable(VarIdentSSA{11}, more)->first, VarIdent{2});
  EXPECT_EQ(safeLookupSSAIdent(VarIdentSSA{11}, ssa), std::nullopt);
}

// Version 4 names identity 3, which the empty table lacks, so construction itself fails rather
// than a later lookup.
TEST(VariablesSSA, RefusesAVersionOfAnUnknownVariable) {
  expectInternalError(
      [] {
        newVariablesSSA(emptyVariables, {{VarIdentSSA{4}, VarIdent{3}}});
      },
      "internal error: newVariablesSSA: no variable varIdent 3 for varIdentSSA #4");
}

TEST(VariableMemory, IsTheOneMemoryQualifierOfTheResolvedType) {
  EXPECT_EQ(varMemory(variable("i", Storage::Automatic)), std::nullopt);
  // The qualifier sits beneath the alias, so it is found only when the type is resolved first.
  const QualType nearInt = type_test::alias("nint", plain(type_test::intPart, {Qualifier::Near}));
  EXPECT_EQ(varMemory(variable("n", Storage::Global, nearInt)), std::optional{Qualifier::Near});
  const QualType both = plain(type_test::intPart, {Qualifier::Near, Qualifier::Far});
  expectInternalError([&] { varMemory(variable("b", Storage::Global, both)); },
                      "internal error: multiple memory qualifiers: __near and __far");
}

TEST(VariableText, PrintsTheFieldsInOrder) {
  Variable v = variable("count", Storage::StaticLocal);
  v.varLinkage = Public{};
  const std::string text =
      "Variable {varName = \"count\", varSymbol = Just \"count\", varType = int, varLinkage = "
      "Public, varStaticLocal = True, varAttributes = [], varLocation = Pos {posFile = \"f.c\", "
      "posLine = 3, posCol = 9}}";
  EXPECT_EQ(common::show(v), text);
  // At precedence 11, that of a constructor's argument, the record is wrapped in parentheses;
  // `show` gives the bare text.
  EXPECT_EQ(common::showPrec(11, v), "(" + text + ")");
  // A missing symbol prints as Nothing; searching for a fragment leaves the later fields out of
  // this check.
  EXPECT_NE(common::show(variable("i", Storage::Automatic))
                .find("{varName = \"i\", varSymbol = Nothing, varType = int, "),
            std::string::npos);
}

// The distinct identities 1, 2 and 3 would expose two fields printed in swapped order.
TEST(VLAText, PrintsTheThreeIdentities) {
  const VLA vla{VarIdent{1}, VarIdent{2}, VarIdent{3}};
  const std::string text =
      "VLA {vlaAddress = varIdent 1, vlaSize = varIdent 2, vlaAllocSize = varIdent 3}";
  EXPECT_EQ(common::show(vla), text);
  EXPECT_EQ(common::showPrec(11, vla), "(" + text + ")");
}

} // namespace
} // namespace vornale::translator::compiler::il
