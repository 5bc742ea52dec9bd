#pragma once
// The text-form kit ("show"): the notation in which values appear in dumps,
// in messages that embed a value, and in the list files.
//
// A type gets a text form by declaring, in its own namespace,
//   void showsPrec(std::string& out, int prec, const T& v);
// which appends the form at the surrounding precedence `prec` (0 at the top,
// 11 as the argument of a constructor). To show a part of a value, call
// common::shows(out, prec, part): it finds the part's own showsPrec by
// argument-dependent lookup and serves numbers, texts, enumerations,
// optional values, lists, pairs, maps and sets itself.

#include "common/enum.hpp"
#include "common/integer.hpp"

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::common {

// Precedence at which the arguments of a constructor are shown.
inline constexpr int appPrec = 11;

// The quoted literal of a text (UTF-8, decoded to characters) and of a
// character: quotes and backslashes escaped, control characters by name,
// codes above 127 in decimal, "\&" where the next character would otherwise
// continue the escape.
void showStringLiteral(std::string& out, std::string_view utf8);
// The literal's text between its quotes; every character for which
// `plain` holds, other than the double quote and the backslash, is written
// as itself.
void showStringLiteralBody(std::string& out, std::string_view utf8,
                           bool (*plain)(char32_t) = nullptr);
// A text for people to read where a stray control code would act on the
// terminal or the file: as it stands when `plain` holds for each of its
// characters and it is well-formed UTF-8, else as the body of its literal
// (see showStringLiteralBody).
std::string readableText(std::string_view utf8, bool (*plain)(char32_t));
void showCodePointsLiteral(std::string& out, const std::u32string& text);
void showCharLiteral(std::string& out, char32_t c);

// The same for a byte string: every byte is one character of code 0 to 255.
void showBytesLiteral(std::string& out, std::string_view bytes);

// Appends `text`, in parentheses when `parens` holds.
void showParen(std::string& out, bool parens, std::string_view text);

namespace show_detail {

template <std::signed_integral T> void showsPrec(std::string& out, int prec, T v) {
  const bool parens = v < 0 && prec > 6;
  if (parens)
    out += '(';
  out += std::to_string(v);
  if (parens)
    out += ')';
}
template <std::unsigned_integral T> void showsPrec(std::string& out, int, T v) {
  out += std::to_string(v);
}
inline void showsPrec(std::string& out, int, bool v) { out += v ? "True" : "False"; }
inline void showsPrec(std::string& out, int, char v) {
  showCharLiteral(out, static_cast<unsigned char>(v));
}
inline void showsPrec(std::string& out, int, char32_t v) { showCharLiteral(out, v); }
inline void showsPrec(std::string& out, int, const std::string& v) { showStringLiteral(out, v); }
inline void showsPrec(std::string& out, int, std::string_view v) { showStringLiteral(out, v); }
inline void showsPrec(std::string& out, int, const char* v) { showStringLiteral(out, v); }
void showsPrec(std::string& out, int prec, const Integer& v);

template <Enumeration T>
requires(hasTextForm<T>()) void showsPrec(std::string& out, int, T v) { out += enumName(v); }

template <typename T> void showsPrec(std::string& out, int prec, const std::optional<T>& v);
template <typename T> void showsPrec(std::string& out, int prec, const std::vector<T>& v);
template <typename A, typename B>
void showsPrec(std::string& out, int prec, const std::pair<A, B>& v);
template <typename... Ts> void showsPrec(std::string& out, int prec, const std::tuple<Ts...>& v);
template <typename K, typename V, typename C>
void showsPrec(std::string& out, int prec, const std::map<K, V, C>& v);
template <typename T, typename C>
void showsPrec(std::string& out, int prec, const std::set<T, C>& v);

struct ShowFn {
  template <typename T> void operator()(std::string& out, int prec, const T& v) const {
    showsPrec(out, prec, v);
  }
};

} // namespace show_detail

// shows(out, prec, v): append v's text form at precedence prec.
inline constexpr show_detail::ShowFn shows{};

template <typename T> std::string showPrec(int prec, const T& v) {
  std::string out;
  shows(out, prec, v);
  return out;
}

template <typename T> std::string show(const T& v) { return showPrec(0, v); }

// "[a,b,c]" from a range of values.
template <typename Range> void showList(std::string& out, const Range& items) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first)
      out += ',';
    first = false;
    shows(out, 0, item);
  }
  out += ']';
}

// One field of a record's text form: name and value.
template <typename T> struct Field {
  std::string_view name;
  const T& value;
};
template <typename T> Field<T> field(std::string_view name, const T& value) {
  return {name, value};
}

// "Name {f1 = v1, f2 = v2}", parenthesised at precedence 11 and above.
template <typename... Ts>
void showRecord(std::string& out, int prec, std::string_view name, const Field<Ts>&... fields) {
  const bool parens = prec >= appPrec;
  if (parens)
    out += '(';
  out += name;
  out += " {";
  bool first = true;
  ((out += first ? "" : ", ", first = false, out += fields.name, out += " = ",
    shows(out, 0, fields.value)),
   ...);
  out += '}';
  if (parens)
    out += ')';
}

// "Name a1 a2", each argument at precedence 11, the whole parenthesised at
// precedence 11 and above when there are arguments.
template <typename... Ts>
void showConstructor(std::string& out, int prec, std::string_view name, const Ts&... args) {
  const bool parens = sizeof...(Ts) > 0 && prec >= appPrec;
  if (parens)
    out += '(';
  out += name;
  ((out += ' ', shows(out, appPrec, args)), ...);
  if (parens)
    out += ')';
}

namespace show_detail {

template <typename T> void showsPrec(std::string& out, int prec, const std::optional<T>& v) {
  if (v)
    showConstructor(out, prec, "Just", *v);
  else
    out += "Nothing";
}

template <typename T> void showsPrec(std::string& out, int, const std::vector<T>& v) {
  showList(out, v);
}

template <typename A, typename B> void showsPrec(std::string& out, int, const std::pair<A, B>& v) {
  out += '(';
  shows(out, 0, v.first);
  out += ',';
  shows(out, 0, v.second);
  out += ')';
}

template <typename... Ts> void showsPrec(std::string& out, int, const std::tuple<Ts...>& v) {
  out += '(';
  std::apply(
      [&](const auto&... xs) {
        bool first = true;
        ((out += first ? "" : ",", first = false, shows(out, 0, xs)), ...);
      },
      v);
  out += ')';
}

template <typename K, typename V, typename C>
void showsPrec(std::string& out, int prec, const std::map<K, V, C>& v) {
  if (prec >= appPrec)
    out += '(';
  out += "fromList ";
  showList(out, v);
  if (prec >= appPrec)
    out += ')';
}

template <typename T, typename C>
void showsPrec(std::string& out, int prec, const std::set<T, C>& v) {
  if (prec >= appPrec)
    out += '(';
  out += "fromList ";
  showList(out, v);
  if (prec >= appPrec)
    out += ')';
}

} // namespace show_detail
} // namespace vornale::common
