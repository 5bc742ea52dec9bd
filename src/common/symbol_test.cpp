/*
 * Exercises the table of interned names through Symbol: numbering, texts that stay in place and
 * use from several threads. The table lasts for the whole process and is shared by the tests, so
 * they use texts of their own and compare numbers with each other, not with fixed values.
 */
#include "common/symbol.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vornale::common {
namespace {

TEST(Symbol, NumbersFollowFirstInterning) {
  // Interned against alphabetical order, so that a comparison by text would fail here and in the
  // map below.
  const Symbol late("symbol-test-zeta");
  const Symbol early("symbol-test-alpha");
  EXPECT_LT(late, early);
  EXPECT_EQ(Symbol("symbol-test-zeta"), late);
  EXPECT_EQ(late.text(), "symbol-test-zeta");
  std::map<Symbol, int> byName{{early, 1}, {late, 2}};
  EXPECT_EQ(byName.begin()->first, late);
  EXPECT_EQ(show(late), "\"symbol-test-zeta\"");
}

TEST(Symbol, ManyNamesKeepTheirNumbersAndTextsAsTheTableGrows) {
  // Enough names to make the index grow several times over.
  std::vector<Symbol> first;
  // The index starts with 1024 slots and doubles once more than three quarters are taken, so 20000
  // names need at least 32768 slots. At 4096 texts a chunk they also span several chunks.
  for (int i = 0; i < 20000; ++i)
    first.emplace_back("symbol-test-many-" + std::to_string(i));
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::string text = "symbol-test-many-" + std::to_string(i);
    const Symbol again(text);
    EXPECT_EQ(again, first[i]);
    // Equal addresses show that the text is held once and that growth did not move it.
    EXPECT_EQ(&again.text(), &first[i].text());
    EXPECT_EQ(again.text(), text);
    if (i > 0) {
      // Holds because nothing else interns a name during the first loop; a text that was already
      // in the table would break the run of numbers.
      EXPECT_EQ(first[i].number(), first[i - 1].number() + 1);
    }
  }
  EXPECT_EQ(Symbol(""), Symbol());
  // The length 19 takes in the null byte after the 18 visible characters, which makes it a
  // different name.
  EXPECT_NE(Symbol(std::string_view("symbol-test-many-1\0", 19)), first[1]);
}

TEST(Symbol, ConcurrentInterningAgrees) {
  std::vector<std::uint32_t> seen(8);
  {
    // The threads join when this block closes, so the results are read only after every write;
    // each thread writes its own element.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&seen, i] { seen[i] = Symbol("symbol-test-shared").number(); });
  }
  for (auto n : seen)
    EXPECT_EQ(n, seen.front());
}

// Texts are read without the lock while other threads add names, and the
// chunks that hold the texts are added as the names grow.
TEST(Symbol, TextsReadBesideConcurrentInterning) {
  // One counter for each thread, so that counting needs no lock.
  std::vector<int> wrong(4, 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t)
      threads.emplace_back([&wrong, t] {
        std::vector<Symbol> mine;
        for (int k = 0; k < 3000; ++k) {
          const std::string text = "symbol-test-thread-" + std::to_string(t) + "-" + std::to_string(k);
          mine.emplace_back(text);
          wrong[t] += mine.back().text() != text;
        }
        // Reads the early texts again after this thread has added all its names, when further
        // chunks may have been made.
        for (int k = 0; k < 3000; ++k)
          wrong[t] += mine[static_cast<std::size_t>(k)].text() !=
                      "symbol-test-thread-" + std::to_string(t) + "-" + std::to_string(k);
      });
  }
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
} // namespace vornale::common
