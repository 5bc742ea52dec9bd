#pragma once
// The auto-display table of the rendezvous: the expressions shown after
// every stop, by display number. The kernel adds, lists and removes them;
// the stop announcement reads the active ones.

#include "debugger/expression/display/display_expression.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vornale::debugger::target {

// By display number, in ascending order.
using DisplayExpressionTable =
    std::map<std::int64_t, std::shared_ptr<const expression::DisplayExpression>>;

// Stores the expression under one more than the highest number in use (1
// in an empty table), so that it never replaces another, and yields that
// number. Runs its own transaction.
std::int64_t insertDisplayExpression(const Driver& driver,
                                     std::shared_ptr<const expression::DisplayExpression> entry);

// Replaces the table by update(table).
void updateDisplayExpressions(
    Transaction& tx, const Driver& driver,
    const std::function<DisplayExpressionTable(const DisplayExpressionTable&)>& update);

DisplayExpressionTable allDisplayExpressions(Transaction& tx, const Driver& driver);

// The entries that are active, with their numbers.
DisplayExpressionTable activeDisplayExpressions(Transaction& tx, const Driver& driver);

} // namespace vornale::debugger::target
