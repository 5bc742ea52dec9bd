#include "common/symbol.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace vornale::common {

namespace {

struct InternTable {
  std::mutex lock;
  std::deque<std::string> texts; // stable addresses: elements never move
  std::unordered_map<std::string_view, std::uint32_t> numbers;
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

Symbol::Symbol(std::string_view text) {
  InternTable& t = table();
  std::lock_guard guard(t.lock);
  if (auto it = t.numbers.find(text); it != t.numbers.end()) {
    number_ = it->second;
    text_ = &t.texts[number_];
    return;
  }
  number_ = static_cast<std::uint32_t>(t.texts.size());
  text_ = &t.texts.emplace_back(text);
  t.numbers.emplace(*text_, number_);
}

} // namespace vornale::common
