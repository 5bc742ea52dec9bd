#include "debugger/transaction.hpp"

#include "common/exception.hpp"

#include <condition_variable>
#include <cstdint>
#include <ranges>

namespace vornale::debugger {

namespace {

// Never destroyed: a thread of the debugger that still waits in `retry`
// when the process exits (a display updater, an executor) must not make
// the exit wait for it, as destroying a condition variable with waiters
// does.
std::mutex& transactionMutex = *new std::mutex;
// Signalled at every commit that changed something; guarded by the mutex.
// A condition variable of any lock, so that a stop request wakes its waits.
std::condition_variable_any& committed = *new std::condition_variable_any;
std::uint64_t commitCount = 0;

thread_local bool inTransaction = false;

// Guarded by the mutex.
std::uint64_t channelWrites = 0;

} // namespace

std::uint64_t Transaction::nextWriteOrder() { return ++channelWrites; }

namespace transaction_detail {

Session::Session() {
  if (inTransaction)
    common::internalError("atomically: a transaction cannot run inside another transaction");
  lock_ = std::unique_lock(transactionMutex);
  inTransaction = true;
}

Session::~Session() { inTransaction = false; }

void Session::commit(Transaction& tx) {
  if (tx.undo_.empty())
    return;
  tx.undo_.clear();
  ++commitCount;
  committed.notify_all();
}

void Session::rollBack(Transaction& tx) noexcept {
  for (auto& undo : std::views::reverse(tx.undo_))
    undo();
  tx.undo_.clear();
}

void Session::awaitCommit() {
  const std::uint64_t seen = commitCount;
  committed.wait(lock_, [seen] { return commitCount != seen; });
}

bool Session::awaitCommit(const std::stop_token& stop) {
  const std::uint64_t seen = commitCount;
  return committed.wait(lock_, stop, [seen] { return commitCount != seen; });
}

} // namespace transaction_detail

void retry(Transaction&) { throw transaction_detail::RetryRequest{}; }

} // namespace vornale::debugger
