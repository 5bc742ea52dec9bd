#pragma once
// Parsers of characters and character runs.

#include "common/parse/core.hpp"
#include "common/unicode.hpp"

#include <string>
#include <string_view>

namespace vornale::common::parse {

// One character that `test` accepts. A failure consumes nothing and names
// the character found (or the end of the input) and `expected`.
template <typename F> struct CharTest {
  using Value = char32_t;
  F test;
  ItemSet expected;

  Reply<char32_t> operator()(const State& s) const {
    if (s.atEnd())
      return failureHere(s, expected);
    const Token t = s.peek();
    if (!test(t.value))
      return failureHere(s, expected);
    return Reply<char32_t>(true, t.value, s.after(t));
  }
};

// A character that `test` accepts; a failure expects nothing in particular.
template <typename F> CharTest<F> satisfy(F test) { return {std::move(test), {}}; }

// Exactly the character c; a failure expects c.
inline auto single(char32_t c) {
  return CharTest{[c](char32_t x) { return x == c; }, ItemSet{tokenItem(c)}};
}

inline auto anySingle() {
  return satisfy([](char32_t) { return true; });
}

inline auto anySingleBut(char32_t c) {
  return satisfy([c](char32_t x) { return x != c; });
}

inline auto oneOf(std::u32string chars) {
  return satisfy([chars = std::move(chars)](char32_t x) { return chars.find(x) != chars.npos; });
}

inline auto noneOf(std::u32string chars) {
  return satisfy([chars = std::move(chars)](char32_t x) { return chars.find(x) == chars.npos; });
}

// A fixed text, compared character by character (ignoring letter case:
// two characters match when their upper-case forms are equal). It yields
// the input as written. On a mismatch it consumes nothing; it expects the
// whole text, and names as unexpected the characters read up to and
// including the first that did not match, or the characters read when the
// input ended inside the text, or the end of the input when nothing was
// left. An empty text matches at once.
struct Chunk {
  using Value = std::string;
  std::u32string chars;
  bool ignoreCase;
  ItemSet expected; // the whole text

  Reply<std::string> operator()(const State& s) const {
    State at = s;
    std::u32string read;
    for (char32_t want : chars) {
      if (at.atEnd())
        return fail(s, read);
      const Token t = at.peek();
      read += t.value;
      const bool same =
          t.value == want || (ignoreCase && toUpperCase(t.value) == toUpperCase(want));
      if (!same)
        return fail(s, read);
      at = at.after(t);
    }
    return Reply<std::string>(!chars.empty(), std::string(at.textSince(s)), at);
  }

private:
  Failed fail(const State& s, std::u32string read) const {
    if (read.size() <= 1)
      return failureHere(s, expected);
    return emptyFailure(s, {Tokens{std::move(read)}}, expected);
  }
};

// `text` is UTF-8.
inline Chunk chunk(std::string_view text) {
  std::u32string chars = decodeUtf8(text);
  return {chars, false, {Tokens{chars}}};
}
inline Chunk chunkIgnoreCase(std::string_view text) {
  std::u32string chars = decodeUtf8(text);
  return {chars, true, {Tokens{chars}}};
}

// The longest run of characters that `test` accepts, as written in the
// input, possibly empty (takeWhile) or at least one character (takeWhile1,
// which otherwise fails like satisfy). With a label, the run's end leaves
// the label pending, and takeWhile1's failure expects it.
template <typename F> struct TakeWhile {
  using Value = std::string;
  F test;
  bool atLeastOne;
  ItemSet label;

  Reply<std::string> operator()(const State& s) const {
    State at = s;
    while (!at.atEnd()) {
      const Token t = at.peek();
      if (!test(t.value))
        break;
      at = at.after(t);
    }
    if (atLeastOne && at.pos.offset == s.pos.offset)
      return failureHere(s, label);
    return Reply<std::string>(at.pos.offset != s.pos.offset, std::string(at.textSince(s)), at,
                              label);
  }
};

template <typename F> TakeWhile<F> takeWhile(F test, std::string label = {}) {
  return {std::move(test), false, label.empty() ? ItemSet{} : ItemSet{Label{std::move(label)}}};
}
template <typename F> TakeWhile<F> takeWhile1(F test, std::string label = {}) {
  return {std::move(test), true, label.empty() ? ItemSet{} : ItemSet{Label{std::move(label)}}};
}

} // namespace vornale::common::parse
