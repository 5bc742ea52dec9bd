#include "debugger/transaction.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <ranges>

namespace vornale::debugger {

namespace transaction_detail {

struct Waiter {
  // A condition variable of any lock, so that a stop request wakes its
  // waits.
  std::condition_variable_any changed;
  // Set by the commit that wakes it; guarded by the transaction mutex.
  bool woken = false;
};

} // namespace transaction_detail

namespace {

// Never destroyed: a thread of the debugger that still runs a transaction
// when the process exits (a display updater, an executor) must not find
// the mutex gone.
std::mutex& transactionMutex = *new std::mutex;

thread_local bool inTransaction = false;
// Each thread waits in one `retry` at a time, on its own condition
// variable: a commit notifies it under the mutex, so the thread cannot
// have ended meanwhile.
thread_local transaction_detail::Waiter waiter;

// What this thread's transaction records: the reads of an attempt that
// records them, and the changes of what other threads wait on.
thread_local std::vector<std::shared_ptr<transaction_detail::Watched>> recordedReads;
thread_local std::vector<transaction_detail::Watched*> awaitedChanges;

// Guarded by the mutex.
std::uint64_t channelWrites = 0;
// The threads waiting in `retry`; guarded by the mutex.
std::vector<transaction_detail::Waiter*> waiting;

void wake(transaction_detail::Waiter& other) {
  if (!std::exchange(other.woken, true))
    other.changed.notify_one();
}

} // namespace

std::uint64_t Transaction::nextWriteOrder() { return ++channelWrites; }

namespace transaction_detail {

void recordRead(std::shared_ptr<Watched> read) { recordedReads.push_back(std::move(read)); }

void forgetRecordedReads() { recordedReads.clear(); }

void recordAwaitedChange(Watched& changed) { awaitedChanges.push_back(&changed); }

namespace {

// Puts this thread among the waiters of everything that the attempt read,
// each once.
void enlist(std::vector<std::shared_ptr<Watched>>& reads) {
  std::ranges::sort(reads);
  reads.erase(std::ranges::unique(reads).begin(), reads.end());
  if (reads.empty())
    common::internalError("retry: the transaction read no variable or channel to wait on");
  waiter.woken = false;
  waiting.push_back(&waiter);
  for (const auto& read : reads)
    read->waiters.push_back(&waiter);
}

void leave(std::vector<std::shared_ptr<Watched>>& reads) {
  std::erase(waiting, &waiter);
  for (const auto& read : reads)
    std::erase(read->waiters, &waiter);
  reads.clear();
}

} // namespace

Session::Session() {
  if (inTransaction)
    common::internalError("atomically: a transaction cannot run inside another transaction");
  lock_ = std::unique_lock(transactionMutex);
  inTransaction = true;
}

Session::~Session() { inTransaction = false; }

void Session::commit(Transaction& tx) {
  // A transaction that changed nothing wakes no one.
  if (tx.undo_.empty())
    return;
  tx.undo_.clear();
  if (awaitedChanges.empty())
    return;
  for (Watched* changed : awaitedChanges)
    for (Waiter* other : changed->waiters)
      wake(*other);
  awaitedChanges.clear();
}

void Session::rollBack(Transaction& tx) noexcept {
  for (auto& undo : std::views::reverse(tx.undo_))
    undo();
  tx.undo_.clear();
  awaitedChanges.clear();
}

void Session::awaitChange() {
  enlist(recordedReads);
  waiter.changed.wait(lock_, [] { return waiter.woken; });
  leave(recordedReads);
}

bool Session::awaitChange(const std::stop_token& stop) {
  enlist(recordedReads);
  const bool woken = waiter.changed.wait(lock_, stop, [] { return waiter.woken; });
  leave(recordedReads);
  return woken;
}

} // namespace transaction_detail

void retry(Transaction&) { throw transaction_detail::RetryRequest{}; }

void wakeEveryWaiter() {
  if (inTransaction)
    common::internalError("wakeEveryWaiter: called inside a transaction");
  const std::lock_guard lock(transactionMutex);
  for (transaction_detail::Waiter* other : waiting)
    wake(*other);
}

} // namespace vornale::debugger
