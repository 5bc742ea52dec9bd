#pragma once
// Shared state between the debugger's threads: transactional variables and
// channels, read and changed only inside atomic transactions.
//
// Every transaction of the process runs under one mutex, so a transaction
// sees no other's half-done changes and its own become visible together when
// it commits. Each change is recorded in the transaction's undo log: a body
// that throws leaves no trace, and a body that calls `retry` is taken back,
// waits until another transaction commits a change to a variable or channel
// that the body read, and runs again. A body must therefore not block, must
// not take a `LockedCell`, must let the exception that `retry` raises pass,
// and must read through the variables and channels everything whose change
// it waits for.
//
// Reads are recorded only where they are needed: a body runs first without
// recording; one that asks to retry runs again at once recording what it
// reads, and waits on that (a body that retried the last time it ran on
// the thread records from its first attempt). A write looks only at
// whether anyone waits on its variable, so the transactions that do not
// wait (a step's, a stop's) pay nothing for it, and a commit wakes only
// the threads it concerns. A flag outside the variables that a waiting
// body reads is no change of them: whoever sets it wakes the waiters
// (`wakeEveryWaiter`).
//
// A *transaction step* takes the running `Transaction&`; an operation that
// runs transactions of its own takes none.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::debugger {

namespace transaction_detail {

class Session;

// A thread that waits in `retry`, woken once a commit changes what it read.
struct Waiter;

// What a transaction can read and write, with the threads waiting on it.
// Guarded by the transaction mutex.
struct Watched {
  std::vector<Waiter*> waiters;
};

// Notes a read of the attempt that records its reads, to wait on.
void recordRead(std::shared_ptr<Watched> read);
// Forgets the reads that an attempt before noted.
void forgetRecordedReads();
// Notes a change of something that threads wait on, to wake them when
// the transaction commits.
void recordAwaitedChange(Watched& changed);

// Out of line and apart from the reads that record nothing, which cost a
// test alone.
template <typename Read>
[[gnu::noinline, gnu::cold]] void recordReadOf(const std::shared_ptr<Read>& read) {
  recordRead(read);
}

} // namespace transaction_detail

// The transaction running on this thread; only `atomically` makes one.
class Transaction {
public:
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

private:
  explicit Transaction(bool recording) : recording_(recording) {}

  // Records how to take back one change; the log is undone newest first.
  void onRollback(std::move_only_function<void()> undo) { undo_.push_back(std::move(undo)); }

  // A read of `read`: kept while the attempt records, to wait on it.
  template <typename Read> void noteRead(const std::shared_ptr<Read>& read) const {
    if (recording_) [[unlikely]]
      transaction_detail::recordReadOf(read);
  }

  // A change of `changed`: the threads that wait on it are woken when the
  // transaction commits.
  static void noteWrite(transaction_detail::Watched& changed) {
    if (!changed.waiters.empty()) [[unlikely]]
      transaction_detail::recordAwaitedChange(changed);
  }

  // The place of a channel write among all channel writes of the process:
  // a number larger than any given before. Transactions run one at a time,
  // so the numbers follow the order in which readers see the writes.
  static std::uint64_t nextWriteOrder();

  std::vector<std::move_only_function<void()>> undo_;
  const bool recording_;

  friend class transaction_detail::Session;
  template <typename T> friend class TVar;
  template <typename T> friend class TChan;
};

namespace transaction_detail {

// What `retry` raises to abandon the attempt.
struct RetryRequest {};

// Holds the process-wide transaction mutex for one `atomically` of this
// thread. Raises the internal error when this thread already runs a
// transaction (it would wait for itself).
class Session {
public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // An attempt, recording its reads when `recording`.
  Transaction begin(bool recording) {
    if (recording) [[unlikely]]
      forgetRecordedReads();
    return Transaction{recording};
  }
  // Makes the changes final and wakes the transactions waiting in `retry`
  // on what they changed.
  void commit(Transaction& tx);
  void rollBack(Transaction& tx) noexcept;
  // Waits, with the mutex released, until another transaction commits a
  // change to something that the last attempt, which recorded its reads,
  // read.
  void awaitChange();
  // The same, or until a stop is requested; false for the stop.
  bool awaitChange(const std::stop_token& stop);

private:
  std::unique_lock<std::mutex> lock_;
};

// Whether the last `atomically` of the body `Body` on this thread asked to
// retry: one that waits again (a reader's loop) records its reads from its
// first attempt, sparing the attempt again that a retry costs.
template <typename Body> inline thread_local bool retriedLastTime = false;

} // namespace transaction_detail

// Runs `body(tx)` as one atomic transaction and returns its result.
template <typename F>
auto atomically(F&& body) -> std::decay_t<std::invoke_result_t<F&, Transaction&>> {
  using Result = std::decay_t<std::invoke_result_t<F&, Transaction&>>;
  bool& retriedLastTime = transaction_detail::retriedLastTime<std::decay_t<F>>;
  transaction_detail::Session session;
  bool recording = retriedLastTime;
  bool retried = false;
  for (;;) {
    Transaction tx = session.begin(recording);
    try {
      if constexpr (std::is_void_v<Result>) {
        body(tx);
        session.commit(tx);
        if (retriedLastTime != retried) [[unlikely]]
          retriedLastTime = retried;
        return;
      } else {
        Result result = body(tx);
        session.commit(tx);
        if (retriedLastTime != retried) [[unlikely]]
          retriedLastTime = retried;
        return result;
      }
    } catch (const transaction_detail::RetryRequest&) {
      session.rollBack(tx);
      retried = true;
      if (std::exchange(recording, true))
        session.awaitChange();
    } catch (...) {
      session.rollBack(tx);
      throw;
    }
  }
}

// Runs `body(tx)` as `atomically` does, or gives nothing once a stop is
// requested on `stop` while the body waits in `retry` (or before it runs).
template <typename F>
auto atomically(const std::stop_token& stop, F&& body)
    -> std::optional<std::decay_t<std::invoke_result_t<F&, Transaction&>>> {
  using Result = std::decay_t<std::invoke_result_t<F&, Transaction&>>;
  static_assert(!std::is_void_v<Result>, "a stoppable transaction yields a value");
  bool& retriedLastTime = transaction_detail::retriedLastTime<std::decay_t<F>>;
  transaction_detail::Session session;
  bool recording = retriedLastTime;
  bool retried = false;
  while (!stop.stop_requested()) {
    Transaction tx = session.begin(recording);
    try {
      Result result = body(tx);
      session.commit(tx);
      if (retriedLastTime != retried) [[unlikely]]
        retriedLastTime = retried;
      return result;
    } catch (const transaction_detail::RetryRequest&) {
      session.rollBack(tx);
      retried = true;
      if (std::exchange(recording, true) && !session.awaitChange(stop))
        return std::nullopt;
    } catch (...) {
      session.rollBack(tx);
      throw;
    }
  }
  return std::nullopt;
}

// Abandons the transaction and runs it again once another one has changed
// a variable or channel that it read: for waiting until the variables it
// read hold what it needs.
[[noreturn]] void retry(Transaction& tx);

// Wakes every body that waits in `retry`, to look again: for a flag set
// outside the transactions that a waiting body reads besides its variables
// (a script's stop flag), which no commit would wake it for.
void wakeEveryWaiter();

// A variable shared between threads. The value lives on the heap, shared
// with the undo entries, so that a transaction that creates a variable and
// then fails can still take back what it wrote to it.
template <typename T> class TVar {
public:
  explicit TVar(T initial) : cell_(std::make_shared<Cell>(std::move(initial))) {}
  TVar(const TVar&) = delete;
  TVar& operator=(const TVar&) = delete;

  T read(Transaction& tx) const {
    tx.noteRead(cell_);
    return cell_->value;
  }

  // The value itself, for a look at a large value that copies nothing:
  // good inside the transaction only, until it writes the variable.
  const T& look(Transaction& tx) const {
    tx.noteRead(cell_);
    return cell_->value;
  }

  // How many times the value was written or a write of it taken back: what
  // was derived from the value holds while the count stays the same.
  std::uint64_t changes(Transaction& tx) const {
    tx.noteRead(cell_);
    return cell_->changes;
  }

  void write(Transaction& tx, T value) {
    tx.onRollback([cell = cell_, old = std::move(cell_->value)]() mutable {
      cell->value = std::move(old);
      ++cell->changes;
    });
    cell_->value = std::move(value);
    ++cell_->changes;
    tx.noteWrite(*cell_);
  }

  // Replaces the value by f(value).
  template <typename F> void modify(Transaction& tx, F&& f) {
    tx.noteRead(cell_);
    write(tx, std::invoke(std::forward<F>(f), std::as_const(cell_->value)));
  }

  // Changes a small part of a large value where it lies: `change(value)`
  // makes the change and yields how to take it back, a function of the
  // value that a transaction taken back runs. Counts as a write.
  template <typename F> void amend(Transaction& tx, F&& change) {
    tx.noteRead(cell_);
    auto undo = std::invoke(std::forward<F>(change), cell_->value);
    tx.onRollback([cell = cell_, undo = std::move(undo)]() mutable {
      undo(cell->value);
      ++cell->changes;
    });
    ++cell_->changes;
    tx.noteWrite(*cell_);
  }

private:
  struct Cell : transaction_detail::Watched {
    explicit Cell(T initial) : value(std::move(initial)) {}
    T value;
    std::uint64_t changes = 0;
  };
  std::shared_ptr<Cell> cell_;
};

// An unbounded first-in first-out queue shared between threads: a variable
// holding a queue, so that appends compose with the transaction's other
// changes. Readers see elements in the order of the committing transactions,
// those of one transaction together and in the order appended. Each element
// keeps its write order (`Transaction::nextWriteOrder`), so that the readers
// of two channels can tell which of two elements was written first.
template <typename T> class TChan {
public:
  TChan() : queue_(std::make_shared<Queue>()) {}
  TChan(const TChan&) = delete;
  TChan& operator=(const TChan&) = delete;

  void write(Transaction& tx, T value) {
    queue_->push_back({std::move(value), Transaction::nextWriteOrder()});
    tx.onRollback([queue = queue_] { queue->pop_back(); });
    tx.noteWrite(*queue_);
  }

  // Takes the front element; retries while the channel is empty.
  T read(Transaction& tx) {
    std::optional<T> front = tryRead(tx);
    if (!front)
      retry(tx);
    return std::move(*front);
  }

  // Takes the front element, or none when the channel is empty.
  std::optional<T> tryRead(Transaction& tx) {
    tx.noteRead(queue_);
    if (queue_->empty())
      return std::nullopt;
    T front = queue_->front().value;
    tx.onRollback([queue = queue_, entry = std::move(queue_->front())]() mutable {
      queue->push_front(std::move(entry));
    });
    queue_->pop_front();
    // A reader of another channel may wait for this one's front to go.
    tx.noteWrite(*queue_);
    return front;
  }

  // The write order of the front element; none when the channel is empty.
  std::optional<std::uint64_t> frontWriteOrder(Transaction& tx) const {
    tx.noteRead(queue_);
    if (queue_->empty())
      return std::nullopt;
    return queue_->front().order;
  }

  // Whether `wanted` accepts an element waiting in the channel; takes none.
  template <typename Wanted> bool holds(Transaction& tx, const Wanted& wanted) const {
    tx.noteRead(queue_);
    return std::any_of(queue_->begin(), queue_->end(),
                       [&](const Entry& entry) { return wanted(entry.value); });
  }

  // Takes the front element only when there is one and `wanted` accepts it;
  // never waits.
  template <typename Wanted> std::optional<T> readIf(Transaction& tx, const Wanted& wanted) {
    tx.noteRead(queue_);
    if (queue_->empty() || !wanted(queue_->front().value))
      return std::nullopt;
    return read(tx);
  }

private:
  struct Entry {
    T value;
    std::uint64_t order;
  };
  struct Queue : std::deque<Entry>, transaction_detail::Watched {};

  std::shared_ptr<Queue> queue_;
};

} // namespace vornale::debugger
