/*
 * Checks how display numbers are given out, kept and filtered, with a new driver for each test.
 * Helpers wrap the calls that need a transaction, so one insertion, removal or listing commits
 * before the next begins. Entries are compared by pointer or by number, not by content.
 */
#include "debugger/target/display_expressions.hpp"

#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vornale::debugger::target {
namespace {

using test_support::newDriver;

// A new object on each call, so that pointer equality tells apart two entries with the same
// content.
std::shared_ptr<const expression::DisplayExpression> display(bool active = true) {
  return std::make_shared<const expression::DisplayExpression>(
      expression::DisplayExpression{active, expression::test::sym("x"), std::nullopt});
}

// The map iterates in ascending key order, so the expected lists are sorted whatever the order of
// insertion.
std::vector<std::int64_t> numbersOf(const DisplayExpressionTable& table) {
  std::vector<std::int64_t> numbers;
  for (const auto& [number, entry] : table)
    numbers.push_back(number);
  return numbers;
}

DisplayExpressionTable all(const Driver& driver) {
  return atomically([&](Transaction& tx) { return allDisplayExpressions(tx, driver); });
}

void remove(const Driver& driver, std::int64_t number) {
  atomically([&](Transaction& tx) {
    // Takes the table by value, erases from that copy and returns it as the new table; an absent
    // number changes nothing.
    updateDisplayExpressions(tx, driver, [&](DisplayExpressionTable table) {
      table.erase(number);
      return table;
    });
  });
}

TEST(DisplayExpressions, AreNumberedFromOneInOrderOfInsertion) {
  const Driver driver = newDriver();
  const auto first = display();
  const auto second = display();
  EXPECT_EQ(insertDisplayExpression(driver, first), 1);
  EXPECT_EQ(insertDisplayExpression(driver, second), 2);
  const DisplayExpressionTable table = all(driver);
  EXPECT_EQ(table.at(1), first);
  EXPECT_EQ(table.at(2), second);
}

TEST(DisplayExpressions, NewNumberFollowsTheHighestInUseAfterDeletions) {
  const Driver driver = newDriver();
  for (int i = 0; i < 3; ++i)
    insertDisplayExpression(driver, display());
  const auto third = all(driver).at(3);
  remove(driver, 1);
  // Keys 2 and 3 remain, so 4 follows. Counting entries would give 3 and clash with the kept
  // entry, whose pointer is therefore checked again.
  EXPECT_EQ(insertDisplayExpression(driver, display()), 4);
  EXPECT_EQ(all(driver).at(3), third);
  remove(driver, 4);
  remove(driver, 3);
  remove(driver, 2);
  // No counter outlives the entries: once the table is empty, numbering starts over at 1.
  EXPECT_EQ(insertDisplayExpression(driver, display()), 1);
}

TEST(DisplayExpressions, RemovingEntriesKeepsTheNumbersOfTheRest) {
  const Driver driver = newDriver();
  for (int i = 0; i < 4; ++i)
    insertDisplayExpression(driver, display());
  remove(driver, 2);
  remove(driver, 3);
  EXPECT_EQ(numbersOf(all(driver)), (std::vector<std::int64_t>{1, 4}));
}

TEST(DisplayExpressions, ActiveOnesKeepTheirNumbers) {
  const Driver driver = newDriver();
  insertDisplayExpression(driver, display(false));
  insertDisplayExpression(driver, display(true));
  insertDisplayExpression(driver, display(false));
  const auto active =
      atomically([&](Transaction& tx) { return activeDisplayExpressions(tx, driver); });
  // The one active entry keeps key 2 rather than being renumbered to 1.
  EXPECT_EQ(numbersOf(active), (std::vector<std::int64_t>{2}));
}

TEST(DisplayExpressions, NoneIsActiveWhenAllAreInactive) {
  const Driver driver = newDriver();
  insertDisplayExpression(driver, display(false));
  insertDisplayExpression(driver, display(false));
  EXPECT_TRUE(
      atomically([&](Transaction& tx) { return activeDisplayExpressions(tx, driver); }).empty());
}

} // namespace
} // namespace vornale::debugger::target
