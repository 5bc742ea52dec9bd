/*
 * Reads, replaces and filters the auto-display table held in the driver's rendezvous. Insertion
 * opens its own transaction, while the other functions join the caller's, which can therefore
 * combine them into one atomic step.
 */
#include "debugger/target/display_expressions.hpp"

#include "debugger/target/rendezvous.hpp"

#include <utility>

namespace vornale::debugger::target {

std::int64_t insertDisplayExpression(const Driver& driver,
                                     std::shared_ptr<const expression::DisplayExpression> entry) {
  return atomically([&](Transaction& tx) {
    DisplayExpressionTable table = driver.rendezvous->displayExpressions.read(tx);
    // The map is ordered, so its last key is the highest: keys 1 and 4 give 5, and the gap is not
    // refilled.
    const std::int64_t number = table.empty() ? 1 : table.rbegin()->first + 1;
    table.emplace(number, entry);
    driver.rendezvous->displayExpressions.write(tx, std::move(table));
    return number;
  });
}

void updateDisplayExpressions(
    Transaction& tx, const Driver& driver,
    const std::function<DisplayExpressionTable(const DisplayExpressionTable&)>& update) {
  driver.rendezvous->displayExpressions.modify(tx, update);
}

DisplayExpressionTable allDisplayExpressions(Transaction& tx, const Driver& driver) {
  return driver.rendezvous->displayExpressions.read(tx);
}

DisplayExpressionTable activeDisplayExpressions(Transaction& tx, const Driver& driver) {
  DisplayExpressionTable active = allDisplayExpressions(tx, driver);
  // Filters the local table only; entries whose flag is true stay.
  std::erase_if(active, [](const auto& entry) { return !entry.second->deActive; });
  return active;
}

} // namespace vornale::debugger::target
