#include "common/symbol.hpp"

#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vornale::common {

namespace {

// The names of a run. Each text is held once, in `texts`; the index finds
// a text's number by open addressing over the numbers themselves, with each
// name's hash kept beside it, so that a name costs its text and a few bytes
// of index instead of a node of a hash map holding a second view of it.
class InternTable {
public:
  // The number of the text, interning it first when it is new.
  std::uint32_t intern(std::string_view text, const std::string*& stored) {
    std::lock_guard guard(lock_);
    const std::uint32_t hash = hashOf(text);
    std::size_t slot = hash & mask();
    for (; slots_[slot] != freeSlot; slot = (slot + 1) & mask()) {
      const std::uint32_t number = slots_[slot];
      if (hashes_[number] == hash && texts_[number] == text) {
        stored = &texts_[number];
        return number;
      }
    }
    if (texts_.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
      throw std::length_error("Symbol: more names than a run can intern");
    const auto number = static_cast<std::uint32_t>(texts_.size());
    stored = &texts_.emplace_back(text);
    hashes_.push_back(hash);
    slots_[slot] = number;
    // At most half the slots are taken, so that probes stay short.
    if (2 * texts_.size() > slots_.size())
      grow();
    return number;
  }

private:
  static constexpr std::uint32_t freeSlot = std::numeric_limits<std::uint32_t>::max();

  static std::uint32_t hashOf(std::string_view text) {
    const std::size_t full = std::hash<std::string_view>{}(text);
    return static_cast<std::uint32_t>(full ^ (full >> 32));
  }

  std::size_t mask() const { return slots_.size() - 1; }

  void grow() {
    std::vector<std::uint32_t> larger(2 * slots_.size(), freeSlot);
    const std::size_t largerMask = larger.size() - 1;
    for (std::uint32_t number = 0; number < hashes_.size(); ++number) {
      std::size_t slot = hashes_[number] & largerMask;
      while (larger[slot] != freeSlot)
        slot = (slot + 1) & largerMask;
      larger[slot] = number;
    }
    slots_ = std::move(larger);
  }

  std::mutex lock_;
  std::deque<std::string> texts_; // stable addresses: elements never move
  std::vector<std::uint32_t> hashes_; // by number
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

Symbol::Symbol(std::string_view text) { number_ = table().intern(text, text_); }

} // namespace vornale::common
