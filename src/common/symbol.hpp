#pragma once
// Interned names. The first interning of a text in a run takes the next
// number; later internings of an equal text return the same name. Names
// compare by that number, so maps keyed by names iterate in order of first
// interning, which reaches output files: batch tools intern names in the
// order their input presents them.

#include "common/show.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vornale::common {

class Symbol {
public:
  // The name of the empty text.
  Symbol();
  explicit Symbol(std::string_view text);

  const std::string& text() const;
  std::uint32_t number() const { return number_; }

  friend bool operator==(const Symbol& a, const Symbol& b) { return a.number_ == b.number_; }
  friend std::strong_ordering operator<=>(const Symbol& a, const Symbol& b) {
    return a.number_ <=> b.number_;
  }

private:
  // Names fill maps, keys and expressions by the ten thousand: a name is its
  // number alone, and its text is found in the table by that number.
  std::uint32_t number_;
};

inline Symbol intern(std::string_view text) { return Symbol(text); }

// A name shows as the quoted literal of its text.
inline void showsPrec(std::string& out, int, const Symbol& s) { showStringLiteral(out, s.text()); }

} // namespace vornale::common

template <> struct std::hash<vornale::common::Symbol> {
  std::size_t operator()(const vornale::common::Symbol& s) const noexcept { return s.number(); }
};
