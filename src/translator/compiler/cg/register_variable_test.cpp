/*
 * Checks the table of register variables as an immutable map with signed keys, and the initial
 * state and fields of the back-off record. Tables grow by chained inserts, each returning a new
 * table, and are read through the membership test, the lookup, the ordered list and the key set.
 * Looking up an absent key is an internal error, so the membership test has to come first where a
 * key may be missing. A randomized test holds the same operations against std::map.
 */
#include "translator/compiler/cg/register_variable.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test {
namespace {

using Table = RegisterVariables<std::string>;
using Entries = std::vector<std::pair<std::int64_t, std::string>>;

const std::string missingText = "internal error: Translator/Compiler/CG/RegisterVariable:77:7-33: "
                                "Irrefutable pattern failed for pattern Just r";

// Checks both sides of the rule for an absent key: the membership test answers false, and the
// lookup raises the error instead of returning a default.
void expectMissing(std::int64_t key, const Table& table) {
  EXPECT_FALSE(isRegisterVariable(key, table)) << key;
  type_test::expectInternalError([&] { (void)lookupRegisterVariable(key, table); }, missingText);
}

TEST(RegisterVariables, TheNewTableHasNoVariables) {
  const Table table = newRegisterVariables<std::string>();
  // Covers both ends of the 64-bit range and the values around zero, since keys are signed and
  // none is reserved.
  for (const std::int64_t key :
       {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0},
        std::int64_t{5}, std::numeric_limits<std::int64_t>::max()})
    expectMissing(key, table);
  EXPECT_EQ(registerVariableList(table), Entries{});
}

TEST(RegisterVariables, ASecondInsertOfAKeyReplacesItsValue) {
  // The inner call runs first, so "second" overwrites "first"; the list of one entry shows that no
  // duplicate remains.
  const Table table = insertRegisterVariable(
      5, std::string("second"),
      insertRegisterVariable(5, std::string("first"), newRegisterVariables<std::string>()));
  EXPECT_TRUE(isRegisterVariable(5, table));
  EXPECT_EQ(lookupRegisterVariable(5, table), "second");
  EXPECT_EQ(registerVariableList(table), (Entries{{5, "second"}}));
}

TEST(RegisterVariables, ListsTheKeysInAscendingSignedOrder) {
  Table table = newRegisterVariables<std::string>();
  for (const auto& [key, value] : Entries{{3, "c"}, {-2, "a"}, {0, "b"}})
    table = insertRegisterVariable(key, value, table);
  EXPECT_EQ(registerVariableList(table), (Entries{{-2, "a"}, {0, "b"}, {3, "c"}}));
}

// Tries both kinds of insert on the same table, a new key (4) and a replacement (3), because
// either could alter the original.
TEST(RegisterVariables, AnInsertLeavesTheOldTableAsItWas) {
  const Table old =
      insertRegisterVariable(3, std::string("c"), newRegisterVariables<std::string>());
  const Table grown = insertRegisterVariable(4, std::string("d"), old);
  const Table replaced = insertRegisterVariable(3, std::string("x"), old);
  EXPECT_EQ(lookupRegisterVariable(4, grown), "d");
  EXPECT_EQ(lookupRegisterVariable(3, replaced), "x");
  expectMissing(4, old);
  EXPECT_EQ(lookupRegisterVariable(3, old), "c");
  EXPECT_EQ(registerVariableList(old), (Entries{{3, "c"}}));
}

// Random inserts and reads against std::map, every earlier table checked
// again after each insert.
TEST(RegisterVariables, AgreesWithAnOrderedMapOnRandomInserts) {
  // The fixed seed repeats the same generator sequence in each run, so a failure can be
  // reproduced.
  std::mt19937 random(4177);
  // Only 41 keys for 300 rounds, so replacements and successful probes are frequent.
  std::uniform_int_distribution<std::int64_t> keys(-20, 20);
  // Starts with one pair of empty maps, so the first round has a version to extend and the index
  // range is never empty.
  std::vector<std::pair<Table, std::map<std::int64_t, std::string>>> versions(1);
  for (int round = 0; round < 300; ++round) {
    // A copy: the versions grow below.
    const auto [table, model] =
        versions[std::uniform_int_distribution<std::size_t>(0, versions.size() - 1)(random)];
    const std::int64_t key = keys(random);
    const std::string value = "v" + std::to_string(round);
    auto newModel = model;
    newModel[key] = value;
    versions.emplace_back(insertRegisterVariable(key, value, table), std::move(newModel));
    // Rereading the old versions exposes an insert that changes data shared with an earlier table.
    // Round 0 checks 2 versions, round 299 checks 301.
    for (const auto& [t, m] : versions) {
      const std::int64_t probe = keys(random);
      EXPECT_EQ(isRegisterVariable(probe, t), m.contains(probe));
      if (m.contains(probe)) {
        EXPECT_EQ(lookupRegisterVariable(probe, t), m.at(probe));
      }
      // std::map iterates in ascending key order, so its range is the expected list as it stands.
      EXPECT_EQ(registerVariableList(t), Entries(m.begin(), m.end()));
    }
  }
}

// Table a adds -7 and then 4, table b the reverse, and their values differ; equal sets show that
// neither insertion order nor values matter.
TEST(RegisterVariableSet, HoldsTheKeysInAscendingOrderWhateverTheValues) {
  EXPECT_TRUE(registerVariableSet(newRegisterVariables<std::string>()).empty());
  const Table a = insertRegisterVariable(
      4, std::string("a"), insertRegisterVariable(-7, std::string("b"), Table{{0, "c"}}));
  const Table b = insertRegisterVariable(
      -7, std::string("x"), insertRegisterVariable(4, std::string("y"), Table{{0, "z"}}));
  const IntSet keys = registerVariableSet(a);
  EXPECT_EQ(std::vector<std::int64_t>(keys.begin(), keys.end()),
            (std::vector<std::int64_t>{-7, 0, 4}));
  EXPECT_EQ(keys, registerVariableSet(b));
}

TEST(RegVarLocations, StartsAtGenerationZeroWithoutOptionsAndReadsBackItsFields) {
  const auto initial = newRegVarLocations<std::string>();
  EXPECT_EQ(initial._boGeneration, 0);
  EXPECT_TRUE(initial._boState.empty());
  // Key 5 has an empty list, which must remain an entry: the selection reads it as no class left,
  // unlike an absent key.
  const IntMap<std::vector<std::string>> state{{-3, {"a", "b"}}, {5, {}}};
  const RegVarLocations<std::string> record{state, 7};
  EXPECT_EQ(record._boState, state);
  EXPECT_EQ(record._boGeneration, 7);
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_variable_test
