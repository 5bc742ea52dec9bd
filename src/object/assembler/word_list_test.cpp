#include "object/assembler/word_list.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {
namespace {

using expr::Expr;

// Words of both kinds: shared small values and nodes of their own.
std::vector<Expr> sampleWords(std::size_t count) {
  std::vector<Expr> words;
  for (std::size_t i = 0; i < count; ++i)
    words.push_back(i % 2 == 0 ? Expr(expr::Value{static_cast<std::int64_t>(i)})
                               : Expr(expr::Value{1'000'000 + static_cast<std::int64_t>(i)}));
  return words;
}

// Every way of filling, copying, moving and assigning a list keeps its
// words in order, whether they sit in place (one) or in a block (more).
TEST(WordList, KeepsItsWordsInOrderThroughCopiesMovesAndAssignments) {
  for (const std::size_t count : {0u, 1u, 2u, 3u, 9u}) {
    const std::vector<Expr> expected = sampleWords(count);
    WordList pushed;
    for (const Expr& word : expected)
      pushed.push_back(word);
    EXPECT_EQ(pushed, expected) << count;
    // A block reserved ahead holds even a single word, or none.
    WordList reserved;
    reserved.reserve(4);
    for (const Expr& word : expected)
      reserved.push_back(word);
    EXPECT_EQ(reserved, expected) << count;
    EXPECT_EQ(WordList(reserved), expected) << count;
    EXPECT_EQ(WordList(expected), expected) << count;
    EXPECT_EQ(WordList(std::vector<Expr>(expected)), expected) << count;
    EXPECT_EQ(WordList(expected.begin(), expected.end()), expected) << count;
    EXPECT_EQ(std::vector<Expr>(pushed), expected) << count;

    WordList copied(pushed);
    EXPECT_EQ(copied, pushed) << count;
    WordList moved(std::move(copied));
    EXPECT_EQ(moved, expected) << count;
    EXPECT_TRUE(copied.empty()) << count;

    // Assignments over lists of every other length, in place or in a block.
    for (const std::size_t before : {0u, 1u, 4u}) {
      WordList target(sampleWords(before));
      target = pushed;
      EXPECT_EQ(target, expected) << count << " over " << before;
      WordList source(pushed);
      WordList other(sampleWords(before));
      other = std::move(source);
      EXPECT_EQ(other, expected) << count << " over " << before;
      EXPECT_TRUE(source.empty());
    }
    WordList self(pushed);
    const WordList& same = self;
    self = same;
    EXPECT_EQ(self, expected) << count;
  }
}

// A word appended from the list itself survives the move of the list into
// a larger block.
TEST(WordList, AppendsOneOfItsOwnWordsWhileItGrows) {
  WordList words{Expr(expr::Value{2'000'000})};
  for (int i = 0; i < 4; ++i)
    words.push_back(words[0]);
  EXPECT_EQ(words, std::vector<Expr>(5, Expr(expr::Value{2'000'000})));
}

// A list tells a word held in place from a block by the lowest bit of its
// room's first word, which begins every expression: the address of its
// node, or zero for a plain value, never with that bit set. Each kind of
// expression is held in place and read back as itself.
TEST(WordList, AWordInPlaceNeverLooksLikeABlock) {
  const Expr moved = Expr(expr::Identifier{common::intern("moved")});
  Expr movedFrom = moved;
  const Expr taken = std::move(movedFrom);
  for (const Expr& word :
       {Expr(expr::Value{0}), Expr(expr::Value{-1}), Expr(expr::Identifier{common::intern("x")}),
        Expr(expr::Reloc{SectionID{1}, FragmentID{2}, 3}), movedFrom, taken}) {
    std::uintptr_t first = 0;
    std::memcpy(&first, static_cast<const void*>(&word), sizeof first);
    const auto node = word.is<expr::Value>() ? std::uintptr_t{0}
                                             : reinterpret_cast<std::uintptr_t>(&word.node());
    EXPECT_EQ(first, node) << common::show(word);
    EXPECT_EQ(first & 1, 0u) << common::show(word);
    const WordList held{word};
    ASSERT_EQ(held.size(), 1u) << common::show(word);
    EXPECT_TRUE(identical(held.front(), word)) << common::show(word);
  }
}

// A count beyond what the list can hold is refused before anything is
// allocated, never wrapped to a smaller block.
TEST(WordList, RefusesMoreWordsThanItCounts) {
  WordList words{Expr(expr::Value{1})};
  EXPECT_THROW(words.reserve(std::size_t{1} << 32), std::length_error);
  EXPECT_EQ(words, std::vector<Expr>{Expr(expr::Value{1})});
}

} // namespace
} // namespace vornale::translator::assembler
