#include "common/symbol.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vornale::common {

namespace {

// The names of a run. Each text is held once, at its number: the texts sit
// in chunks of a fixed count that never move, found through groups of
// chunk pointers, so that a text is found from its number without the lock
// (a number reaches another thread only after its text was stored) and at
// most one chunk is partly empty. The index finds a text's number by open
// addressing over the numbers themselves, so that a name costs its text and
// a few bytes of index.
class InternTable {
public:
  // The number of the text, interning it first when it is new.
  std::uint32_t intern(std::string_view text) {
    std::lock_guard guard(lock_);
    std::size_t slot = hashOf(text) & mask();
    for (; slots_[slot] != freeSlot; slot = (slot + 1) & mask()) {
      const std::uint32_t number = slots_[slot];
      if (textOf(number) == text)
        return number;
    }
    if (count_ >= maximumNames)
      throw std::length_error("Symbol: more names than a run can intern");
    const std::uint32_t number = count_;
    std::construct_at(storeFor(number), text);
    ++count_;
    slots_[slot] = number;
    // At most three quarters of the slots are taken: probes stay short, and
    // the index does not stand three quarters empty after it doubles.
    if (4 * std::size_t{count_} > 3 * slots_.size())
      grow();
    return number;
  }

  const std::string& textOf(std::uint32_t number) const {
    const Group* group = groups_[number >> (chunkBits + groupBits)].load(std::memory_order_acquire);
    const std::string* chunk =
        group->chunks[(number >> chunkBits) & (groupSize - 1)].load(std::memory_order_acquire);
    return chunk[number & (chunkSize - 1)];
  }

private:
  static constexpr std::uint32_t freeSlot = std::numeric_limits<std::uint32_t>::max();
  // Every number but the one that marks a free slot names a text.
  static constexpr std::uint32_t maximumNames = freeSlot;
  static constexpr unsigned chunkBits = 12;
  static constexpr unsigned groupBits = 10;
  static constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;
  static constexpr std::size_t groupSize = std::size_t{1} << groupBits;
  static constexpr std::size_t groupCount = std::size_t{1} << (32 - chunkBits - groupBits);

  struct Group {
    std::array<std::atomic<std::string*>, groupSize> chunks{};
  };

  // The room for the text of a new number, its chunk (and group) made
  // when it is the first of them.
  std::string* storeFor(std::uint32_t number) {
    std::atomic<Group*>& groupAt = groups_[number >> (chunkBits + groupBits)];
    if (!groupAt.load(std::memory_order_relaxed))
      groupAt.store(new Group, std::memory_order_release);
    std::atomic<std::string*>& chunkAt =
        groupAt.load(std::memory_order_relaxed)->chunks[(number >> chunkBits) & (groupSize - 1)];
    if (!chunkAt.load(std::memory_order_relaxed))
      chunkAt.store(std::allocator<std::string>().allocate(chunkSize), std::memory_order_release);
    return chunkAt.load(std::memory_order_relaxed) + (number & (chunkSize - 1));
  }

  static std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

  std::size_t mask() const { return slots_.size() - 1; }

  void grow() {
    std::vector<std::uint32_t> larger(2 * slots_.size(), freeSlot);
    const std::size_t largerMask = larger.size() - 1;
    for (std::uint32_t number = 0; number < count_; ++number) {
      std::size_t slot = hashOf(textOf(number)) & largerMask;
      while (larger[slot] != freeSlot)
        slot = (slot + 1) & largerMask;
      larger[slot] = number;
    }
    slots_ = std::move(larger);
  }

  std::mutex lock_;
  std::array<std::atomic<Group*>, groupCount> groups_{};
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(1024, freeSlot);
};

// Never destroyed: names stay valid through every other destructor at exit,
// and a program that ends gives the table back to the system at once instead
// of freeing its names one by one.
InternTable& table() {
  static InternTable& instance = *new InternTable;
  return instance;
}

} // namespace

Symbol::Symbol() : Symbol(std::string_view{}) {}

Symbol::Symbol(std::string_view text) : number_(table().intern(text)) {}

const std::string& Symbol::text() const { return table().textOf(number_); }

} // namespace vornale::common
