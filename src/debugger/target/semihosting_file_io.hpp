#pragma once
// The semihosting requests that use the host file table: repositioning a
// host file, writing the program's memory to a descriptor (descriptor 1 is
// the program's output: its terminal, or the debugger's console) and
// reading a descriptor into the program's memory. Every request reads its
// arguments first and then holds the state's cell for the lookup, the host
// operation and the store of its result, so that no open or close changes
// the table in between.

#include "debugger/locked_cell.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/semihosting_handler.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace vornale::debugger::target {

// The most units one read or write request moves.
inline constexpr std::int64_t maxSemiHostedTransfer = 65536;

// Runs the body with the state lent and gives its outcome; the state is
// left as it was.
template <typename F> auto withFileTable(LockedCell<SemiHostingState>& cell, F&& body) {
  return cell.with(std::forward<F>(body));
}
// Replaces the state by the body's; when the body throws, the old state
// stays.
template <typename F> void updateSemiHostingState(LockedCell<SemiHostingState>& cell, F&& body) {
  cell.modify(std::forward<F>(body));
}

// Stores the value into the request's result field: the store's failure,
// or the program runs on.
std::expected<SemiAction, std::string> storeResult(const SemiHostingService& service,
                                                   const Core& core,
                                                   const PreparedExpression& result,
                                                   const SemiValue& value);

// The services of the actions lseek (5), read (6) and write (7).
std::expected<SemiAction, std::string> seekService(const SemiHostingService& service,
                                                   const Core& core, std::int64_t code,
                                                   const std::vector<PreparedExpression>& fields);
std::expected<SemiAction, std::string> readService(const SemiHostingService& service,
                                                   const Core& core, std::int64_t code,
                                                   const std::vector<PreparedExpression>& fields);
std::expected<SemiAction, std::string> writeService(const SemiHostingService& service,
                                                    const Core& core, std::int64_t code,
                                                    const std::vector<PreparedExpression>& fields);

// The open request whose path is no pointer: one update of the state that
// stores -14 into the result and keeps the state as it was.
std::expected<SemiAction, std::string> badPathInTable(const SemiHostingService& service,
                                                      const Core& core,
                                                      const PreparedExpression& result);

} // namespace vornale::debugger::target
