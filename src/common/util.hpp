#pragma once
// The toolbox every program links: fixed-width hexadecimal text,
// little-endian byte splitting, word-list joins for messages, list-file
// line ends (util.cpp); path texts, file search, the date-and-time text of
// list-file headers and a few generic computation patterns (util_path.cpp).

#include "common/bytes.hpp"
#include "common/integer.hpp"

#include <bit>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::common {

// ---------------------------------------------------------------------------
// Hexadecimal text

// `value` in lower-case hexadecimal, padded with zeros on the left to at
// least `width` digits; a longer value is written in full. A negative width
// pads with blanks on the right, as printf does.
std::string hex(int width, std::uint64_t value);

// The argument of the fixed-width forms: any integer, taken as its low 64
// bits in two's complement.
struct HexValue {
  std::uint64_t bits;
  template <std::integral T> HexValue(T v) : bits(static_cast<std::uint64_t>(v)) {}
  HexValue(const Integer& v) : bits(lowUint64(v)) {}
};

// Exactly N digits of the low 4·N bits; higher bits are dropped.
std::string hex1(HexValue v);
std::string hex2(HexValue v);
std::string hex3(HexValue v);
std::string hex4(HexValue v);
std::string hex5(HexValue v);
std::string hex6(HexValue v);
std::string hex8(HexValue v);

// The number of hexadecimal digits a field of `bits` bits needs.
int nibbleWidth(int bits);

// ---------------------------------------------------------------------------
// Little-endian bytes

// The `count` lowest bytes of `value`, least significant first, each as a
// signed byte (-128..127); bytes beyond the eighth repeat the sign.
std::vector<std::int64_t> splitBytesLE(int count, std::int64_t value);

// The `count` lowest bytes of `value`, least significant first (0..255);
// bytes beyond the eighth are 0.
std::vector<std::uint64_t> usplitBytesLE(int count, std::uint64_t value);

// Element i OR-ed in at bit 8·i; elements are not masked and only the
// first eight count.
std::int64_t combineBytesLE(const std::vector<std::int64_t>& bytes);

// Every bit from `width - 1` upwards set when bit `width - 1` of `value` is
// set; otherwise `value` unchanged (upper bits included). The width must be
// at least 1.
namespace util_detail {
[[noreturn]] void rejectSignExtendWidth(int width);
} // namespace util_detail
template <std::integral T> T signExtend(int width, T value) {
  if (width < 1)
    util_detail::rejectSignExtendWidth(width);
  using U = std::make_unsigned_t<T>;
  const auto u = static_cast<U>(value);
  const auto top =
      static_cast<U>(width - 1 < std::numeric_limits<U>::digits ? U{1} << (width - 1) : U{0});
  return static_cast<T>(static_cast<U>(~static_cast<U>(static_cast<U>(top & u) - U{1})) | u);
}

// The exponent when `value` is its own lowest set bit: 0 gives the bit
// size of the type, the most negative signed value that size minus one.
template <std::integral T> std::optional<int> powerOf2(T value) {
  using U = std::make_unsigned_t<T>;
  const auto u = static_cast<U>(value);
  if (u != static_cast<U>(u & static_cast<U>(~static_cast<U>(u - U{1}))))
    return std::nullopt;
  return std::countr_zero(u);
}

// ---------------------------------------------------------------------------
// Texts and lists

template <typename T> std::vector<T> surround(const T& delimiter, const std::vector<T>& items) {
  std::vector<T> out;
  out.reserve(items.size() + 2);
  out.push_back(delimiter);
  out.insert(out.end(), items.begin(), items.end());
  out.push_back(delimiter);
  return out;
}
std::string surround(char delimiter, std::string_view text);

// The text between single quotes.
std::string tickify(std::string_view text);

// `separator` between neighbours, `last` between the last two, as their own
// elements; no separator before `last`.
template <typename T>
std::vector<T> intersperse2(const std::pair<T, T>& separators, const std::vector<T>& items) {
  std::vector<T> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out.push_back(i + 1 == items.size() ? separators.second : separators.first);
    out.push_back(items[i]);
  }
  return out;
}

// "a", ", ", "b", " and ", "c" (and with " or ").
std::vector<std::string> intersperseCommaAnd(const std::vector<std::string>& words);
std::vector<std::string> intersperseCommaOr(const std::vector<std::string>& words);

// "a, b and c" (and "a, b or c").
std::string intercalateCommaAnd(const std::vector<std::string>& words);
std::string intercalateCommaOr(const std::vector<std::string>& words);

// Cuts one piece per length off the front of `items` (a length of 0 or less
// cuts nothing, a short rest gives what is left) and returns the pieces and
// what follows the last cut. Works on vectors and strings.
template <typename Seq>
std::pair<std::vector<Seq>, Seq> multisplit(const std::vector<int>& lengths, const Seq& items) {
  std::vector<Seq> pieces;
  auto at = items.begin();
  for (int n : lengths) {
    const auto take = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0,
                                            static_cast<std::size_t>(items.end() - at));
    pieces.emplace_back(at, at + static_cast<std::ptrdiff_t>(take));
    at += static_cast<std::ptrdiff_t>(take);
  }
  return {std::move(pieces), Seq(at, items.end())};
}

// Ends a list-file line: appends the single byte 0x0A.
ByteBuilder& newline(ByteBuilder& out);

template <typename A, typename B> std::pair<B, A> swap(const std::pair<A, B>& p) {
  return {p.second, p.first};
}

template <typename F, typename A, typename B, typename C>
decltype(auto) uncurry3(F&& f, const std::tuple<A, B, C>& args) {
  return std::apply(std::forward<F>(f), args);
}

// ---------------------------------------------------------------------------
// Paths (POSIX: the separator is '/', absolute paths begin with it). Pure
// text operations: nothing here looks at the file system but searchFile.

// `name` when it is absolute or `dir` is empty; `dir` when `name` is empty;
// otherwise the two with one "/" between them.
std::string joinPath(std::string_view dir, std::string_view name);

// "~/rest" becomes `home` joined with rest; every other path is unchanged.
std::string expandHomePath(std::string_view home, std::string_view path);

// One absolute form of `path`: home expanded, made absolute against `cwd`,
// separators collapsed, "." and ".." removed. Links are not resolved.
std::string canonicalize(std::string_view cwd, std::string_view home, std::string_view path);

// The name with every '/' replaced by '_', usable as one file name.
std::string makeValidFilename(std::string_view name);

// File names are case-sensitive here: the path comes back unchanged.
std::string normalizeCaseMapFilePath(std::string_view path);

// The first directory joined with `name` that names an existing entry that
// is not a directory (links followed); an entry that cannot be examined
// counts as absent.
std::optional<std::string> searchFile(const std::vector<std::string>& dirs, std::string_view name);

// ---------------------------------------------------------------------------
// Date and time of list-file headers

// The local date and time "07/Mar/2026  09:05:03" (day/English month/year,
// two blanks, 24-hour time), whatever locale the process has set.
std::string datetimeText();
std::string datetimeTextAt(std::time_t when);

// ---------------------------------------------------------------------------
// Computation patterns

// Applies `step` (value -> pair of changed flag and value) until it reports
// no change; the result is the value returned with that report.
template <typename T, typename Step> T fixpointp(Step step, T value) {
  for (;;) {
    auto [changed, next] = step(std::move(value));
    if (!changed)
      return next;
    value = std::move(next);
  }
}

namespace util_detail {
template <typename T> struct IsExpected : std::false_type {};
template <typename T, typename E> struct IsExpected<std::expected<T, E>> : std::true_type {};
} // namespace util_detail

// Threads an accumulator through `step` (accumulator, element -> pair of
// accumulator and new element) over the elements in order; returns the last
// accumulator and the new elements. A step that may fail returns a
// std::expected of the pair: the first failure ends the walk and is the
// result. Exceptions of a step pass through.
template <typename Acc, typename Range, typename Step>
auto mapAccumM(Step step, Acc acc, const Range& items) {
  using Elem = decltype(*std::begin(items));
  using R = std::invoke_result_t<Step&, Acc, Elem>;
  if constexpr (util_detail::IsExpected<R>::value) {
    using New = typename R::value_type::second_type;
    using Result = std::expected<std::pair<Acc, std::vector<New>>, typename R::error_type>;
    std::vector<New> out;
    for (const auto& x : items) {
      R r = step(std::move(acc), x);
      if (!r)
        return Result(std::unexpect, std::move(r).error());
      acc = std::move(r->first);
      out.push_back(std::move(r->second));
    }
    return Result(std::in_place, std::move(acc), std::move(out));
  } else {
    using New = typename R::second_type;
    std::vector<New> out;
    for (const auto& x : items) {
      auto r = step(std::move(acc), x);
      acc = std::move(r.first);
      out.push_back(std::move(r.second));
    }
    return std::pair<Acc, std::vector<New>>(std::move(acc), std::move(out));
  }
}

// A state-passing computation: from a state to the pair (new state, value).
// Effects and failures of the steps are those of plain C++ calls.
template <typename S, typename A> struct StateM { std::function<std::pair<S, A>(S)> run; };

template <typename S, typename A> std::pair<S, A> runStateM(const StateM<S, A>& m, S start) {
  return m.run(std::move(start));
}

// The state unchanged, with the given value.
template <typename S, typename A> StateM<S, A> pureStateM(A value) {
  return {[value = std::move(value)](S s) { return std::pair<S, A>(std::move(s), value); }};
}

// The value mapped by `f`, the state kept.
template <typename S, typename A, typename F>
auto mapStateM(F f, StateM<S, A> m) -> StateM<S, std::invoke_result_t<F&, A>> {
  using B = std::invoke_result_t<F&, A>;
  return {[f = std::move(f), m = std::move(m)](S s) {
    auto [s1, a] = m.run(std::move(s));
    return std::pair<S, B>(std::move(s1), f(std::move(a)));
  }};
}

// Runs `ma`, then `mb` on the state `ma` left, and combines their values
// with `f`; the other sequencing forms derive from it.
template <typename S, typename A, typename B, typename F>
auto liftA2StateM(F f, StateM<S, A> ma, StateM<S, B> mb)
    -> StateM<S, std::invoke_result_t<F&, A, B>> {
  using C = std::invoke_result_t<F&, A, B>;
  return {[f = std::move(f), ma = std::move(ma), mb = std::move(mb)](S s) {
    auto [s1, a] = ma.run(std::move(s));
    auto [s2, b] = mb.run(std::move(s1));
    return std::pair<S, C>(std::move(s2), f(std::move(a), std::move(b)));
  }};
}

// The function of `mf` applied to the value of `ma`.
template <typename S, typename F, typename A> auto apStateM(StateM<S, F> mf, StateM<S, A> ma) {
  return liftA2StateM([](F f, A a) { return f(std::move(a)); }, std::move(mf), std::move(ma));
}

// Both in order; the value of the first.
template <typename S, typename A, typename B>
StateM<S, A> thenFirstStateM(StateM<S, A> ma, StateM<S, B> mb) {
  return liftA2StateM([](A a, B) { return a; }, std::move(ma), std::move(mb));
}

// Both in order; the value of the second.
template <typename S, typename A, typename B>
StateM<S, B> thenSecondStateM(StateM<S, A> ma, StateM<S, B> mb) {
  return liftA2StateM([](A, B b) { return b; }, std::move(ma), std::move(mb));
}

// An error unchanged; a success value v becomes f(v).
template <typename T, typename E, typename F>
auto liftEither(F&& f, const std::expected<T, E>& e)
    -> std::expected<std::invoke_result_t<F&, const T&>, E> {
  if (!e)
    return std::unexpected(e.error());
  return std::invoke(f, *e);
}

// Right fold whose combining function also sees the elements after the
// current one: f(x, rest, result for rest).
template <typename T, typename R, typename F> R para(F f, R empty, std::span<const T> items) {
  R result = std::move(empty);
  for (std::size_t i = items.size(); i-- > 0;)
    result = f(items[i], items.subspan(i + 1), std::move(result));
  return result;
}
template <typename T, typename R, typename F> R para(F f, R empty, const std::vector<T>& items) {
  return para<T, R, F>(std::move(f), std::move(empty), std::span<const T>(items));
}

} // namespace vornale::common
