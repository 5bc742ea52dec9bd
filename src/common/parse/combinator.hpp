#pragma once
// The combinators of the parser kernel: what builds parsers from parsers.
// Every combinator takes, wherever a parser is wanted, a parser, a Rule
// (used by reference), a character (`single`) or a text (`chunk`).

#include "common/parse/char.hpp"
#include "common/parse/core.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::common::parse {

namespace detail {
template <typename T> struct IsRule : std::false_type {};
template <typename T> struct IsRule<Rule<T>> : std::true_type {};
} // namespace detail

// What stands for a parser in a combinator's arguments.
template <typename P>
concept ParserObject =
    IsParser<std::remove_cvref_t<P>> || detail::IsRule<std::remove_cvref_t<P>>::value;
template <typename P>
concept ParserArg = ParserObject<P> || std::same_as < std::remove_cvref_t<P>,
char > || std::same_as<std::remove_cvref_t<P>, char32_t> ||
    std::convertible_to<const std::remove_cvref_t<P>&, std::string_view>;

template <ParserArg P> auto asParser(P&& p) {
  using D = std::remove_cvref_t<P>;
  if constexpr (detail::IsRule<D>::value)
    return RuleRef<typename D::Value>{&p};
  else if constexpr (IsParser<D>)
    return D(std::forward<P>(p));
  else if constexpr (std::same_as<D, char>)
    return single(static_cast<unsigned char>(p));
  else if constexpr (std::same_as<D, char32_t>)
    return single(p);
  else
    return chunk(std::string_view(p));
}

template <typename P> using ParserOf = decltype(asParser(std::declval<P>()));

// ---- Success and failure ---------------------------------------------------

// Succeeds with v, consuming nothing.
template <typename T> auto pure(T v) {
  return primitive([v = std::move(v)](const State& s) { return Reply<T>(false, v, s); });
}

// Fails without consuming, naming nothing: the neutral element of choice.
template <typename T = Unit> auto empty() {
  return primitive([](const State& s) -> Reply<T> { return emptyFailure(s, {}); });
}

// Fails without consuming, with the message as an explicit failure.
template <typename T = Unit> auto fail(std::string message) {
  return primitive([message = std::move(message)](const State& s) -> Reply<T> {
    return Failed{false, Error{s.pos, {}, {}, {message}}};
  });
}

// Fails without consuming, with the given items.
template <typename T = Unit> auto failure(ItemSet unexpected, ItemSet expected) {
  return primitive(
      [=](const State& s) -> Reply<T> { return emptyFailure(s, unexpected, expected); });
}

template <typename T = Unit> auto unexpected(ErrorItem item) {
  return failure<T>({std::move(item)}, {});
}

// Succeeds at the end of the input; otherwise fails without consuming,
// naming the next character and expecting the end of input.
inline auto eof() {
  return primitive([](const State& s) -> Reply<Unit> {
    if (s.atEnd())
      return Reply<Unit>(false, Unit{}, s);
    return failureHere(s, {EndOfInput{}});
  });
}

// ---- Position ---------------------------------------------------------------

inline auto getPosition() {
  return primitive([](const State& s) { return Reply<Position>(false, s.pos, s); });
}
inline auto getSourcePos() {
  return primitive([](const State& s) { return Reply<SourcePos>(false, s.sourcePos(), s); });
}

// The run's environment, a `const T*` lent by the caller through the input,
// consuming nothing. An input that lends no T is a fault of the caller.
template <typename T> auto environment() {
  return primitive([](const State& s) {
    const auto* lent = std::any_cast<const T*>(&s.input->environment);
    if (lent == nullptr || *lent == nullptr)
      throw ProgramError("parse: the input lends no environment of the type a parser reads");
    return Reply<const T*>(false, *lent, s);
  });
}

// Moves the position to line `line`, column `column` of the source
// `sourceName`, consuming nothing: the rest of the input is counted from
// there.
inline auto setSourcePos(std::string sourceName, std::uint32_t line, std::uint32_t column) {
  return primitive([=](const State& s) {
    State moved = s;
    moved.pos.line = line;
    moved.pos.column = column;
    moved.pos.source = s.input->sourceNumber(sourceName);
    return Reply<Unit>(false, Unit{}, moved);
  });
}

// ---- Labels, backtracking, lookahead ----------------------------------------

template <IsParser P> struct Labelled {
  using Value = ValueOf<P>;
  P p;
  ItemSet name; // empty: hidden
  ItemSet rest;

  Reply<Value> operator()(const State& s) const {
    Reply<Value> r = p(s);
    if (r.ok()) {
      if (!r.hints.empty())
        r.hints = r.consumed ? rest : name;
    } else if (!r.consumed) {
      r.error.expected = name;
    }
    return r;
  }
};

// Names what p accepts. When p fails without consuming, its expected items
// become the name; when it succeeds and leaves expected items pending, they
// become the name, or "the rest of " and the name when p consumed input.
// An empty name hides p: it then contributes no expected items.
template <ParserArg P> auto label(std::string name, P&& p) {
  Labelled<ParserOf<P>> l{asParser(std::forward<P>(p)), {}, {}};
  if (!name.empty()) {
    l.rest = {Label{"the rest of " + name}};
    l.name = {Label{std::move(name)}};
  }
  return l;
}
template <ParserArg P> auto hidden(P&& p) { return label({}, std::forward<P>(p)); }

// p, but a failure after consuming input counts as one without: the next
// alternative is then tried at the start.
template <ParserArg P> auto attempt(P&& p) {
  return primitive([p = asParser(std::forward<P>(p))](const State& s) {
    auto r = p(s);
    if (!r.ok())
      r.consumed = false;
    return r;
  });
}

// p's value without consuming anything; p's failure as it is.
template <ParserArg P> auto lookAhead(P&& p) {
  return primitive([p = asParser(std::forward<P>(p))](const State& s) {
    auto r = p(s);
    using R = decltype(r);
    if (!r.ok())
      return r;
    return R(false, std::move(*r.value), s);
  });
}

// Succeeds, consuming nothing, where p fails; where p succeeds, fails
// naming the next character (or the end of input).
template <ParserArg P> auto notFollowedBy(P&& p) {
  return primitive([p = asParser(std::forward<P>(p))](const State& s) -> Reply<Unit> {
    if (p(s).ok())
      return failureHere(s);
    return Reply<Unit>(false, Unit{}, s);
  });
}

// ---- Choice -----------------------------------------------------------------

template <IsParser... Ps> struct Choice {
  using Value = ValueOf<std::tuple_element_t<0, std::tuple<Ps...>>>;
  static_assert((std::same_as<ValueOf<Ps>, Value> && ...), "alternatives yield one type");
  std::tuple<Ps...> ps;

  Reply<Value> operator()(const State& s) const {
    Alternatives alts(s);
    return from<0>(s, alts);
  }

private:
  template <std::size_t I> Reply<Value> from(const State& s, Alternatives& alts) const {
    Reply<Value> r = std::get<I>(ps)(s);
    if (alts.decides(r))
      return r;
    if constexpr (I + 1 < sizeof...(Ps))
      return from<I + 1>(s, alts);
    else
      return alts.failure();
  }
};

// The alternatives in order: the next is tried only when the one before
// failed without consuming input. When all fail so, their errors merge.
template <ParserArg... Ps> auto choice(Ps&&... ps) {
  return Choice<ParserOf<Ps>...>{{asParser(std::forward<Ps>(ps))...}};
}

// The same over a list built at run time; no alternatives never succeed.
template <typename T> auto choice(std::vector<Parser<T>> alternatives) {
  return primitive([alternatives = std::move(alternatives)](const State& s) -> Reply<T> {
    Alternatives alts(s);
    for (const Parser<T>& p : alternatives) {
      Reply<T> r = p(s);
      if (alts.decides(r))
        return r;
    }
    return alts.failure();
  });
}

template <ParserArg A, ParserArg B>
requires(ParserObject<A> || ParserObject<B>) auto operator|(A&& a, B&& b) {
  return choice(std::forward<A>(a), std::forward<B>(b));
}

// ---- Sequence -----------------------------------------------------------------

template <typename F, IsParser... Ps> struct Lift {
  using Value = std::invoke_result_t<const F&, ValueOf<Ps>&&...>;
  F f;
  std::tuple<Ps...> ps;

  Reply<Value> operator()(const State& s) const { return run(s, std::index_sequence_for<Ps...>{}); }

private:
  template <std::size_t... I> Reply<Value> run(const State& s, std::index_sequence<I...>) const {
    Steps steps(s);
    std::tuple<std::optional<ValueOf<Ps>>...> vs;
    const bool ok =
        ((std::get<I>(vs) = steps(std::get<I>(ps)), std::get<I>(vs).has_value()) && ...);
    if (!ok)
      return steps.failure();
    return steps.success<Value>(std::invoke(f, std::move(*std::get<I>(vs))...));
  }
};

// Runs the parsers one after the other and applies f to their values.
template <typename F, ParserArg... Ps> auto lift(F f, Ps&&... ps) {
  return Lift<F, ParserOf<Ps>...>{std::move(f), {asParser(std::forward<Ps>(ps))...}};
}

// The values of the parsers run one after the other, as a tuple.
template <ParserArg... Ps> auto seq(Ps&&... ps) {
  return lift([](auto&&... vs) { return std::make_tuple(std::move(vs)...); },
              std::forward<Ps>(ps)...);
}

template <ParserArg P, typename F> auto map(P&& p, F f) {
  return lift(std::move(f), std::forward<P>(p));
}

template <ParserArg P, typename T> auto withValue(P&& p, T v) {
  return map(std::forward<P>(p), [v = std::move(v)](auto&&) { return v; });
}

template <ParserArg P> auto discard(P&& p) {
  return map(std::forward<P>(p), [](auto&&) { return Unit{}; });
}

// p, then the parser that f makes of p's value.
template <ParserArg P, typename F> auto andThen(P&& p, F f) {
  using First = ParserOf<P>;
  using Next = ParserOf<std::invoke_result_t<const F&, ValueOf<First>&&>>;
  return primitive(
      [p = asParser(std::forward<P>(p)), f = std::move(f)](const State& s) -> Reply<ValueOf<Next>> {
        Steps steps(s);
        auto v = steps(p);
        if (!v)
          return steps.failure();
        auto w = steps(asParser(f(std::move(*v))));
        if (!w)
          return steps.failure();
        return steps.success(std::move(*w));
      });
}

// A sequence written as a function of the steps: `body(steps)` runs each
// parser with `steps(p)`, returns nothing as soon as a step fails, and
// otherwise the value.
//   sequence([=](Steps& st) -> std::optional<Pair> {
//     auto a = st(name);
//     if (!a || !st(single('='))) return {};
//     auto b = st(value);
//     if (!b) return {};
//     return Pair{*a, *b};
//   })
template <typename F> auto sequence(F body) {
  using T = typename std::invoke_result_t<const F&, Steps&>::value_type;
  return primitive([body = std::move(body)](const State& s) -> Reply<T> {
    Steps steps(s);
    std::optional<T> v = body(steps);
    if (!v)
      return steps.failure();
    return steps.success(std::move(*v));
  });
}

// a >> b: both, b's value; a << b: both, a's value.
template <ParserArg A, ParserArg B>
requires(ParserObject<A> || ParserObject<B>) auto operator>>(A&& a, B&& b) {
  return lift([](auto&&, auto&& y) { return std::move(y); }, std::forward<A>(a),
              std::forward<B>(b));
}
template <ParserArg A, ParserArg B>
requires(ParserObject<A> || ParserObject<B>) auto operator<<(A&& a, B&& b) {
  return lift([](auto&& x, auto&&) { return std::move(x); }, std::forward<A>(a),
              std::forward<B>(b));
}

template <ParserArg O, ParserArg C, ParserArg P> auto between(O&& open, C&& close, P&& p) {
  return std::forward<O>(open) >> asParser(std::forward<P>(p)) << std::forward<C>(close);
}

// ---- Optional parts -----------------------------------------------------------

// p's value, or v when p fails without consuming.
template <ParserArg P, typename T> auto option(T v, P&& p) {
  return choice(std::forward<P>(p), pure(ValueOf<ParserOf<P>>(std::move(v))));
}

// p's value, or nothing when p fails without consuming.
template <ParserArg P> auto maybe(P&& p) {
  using T = ValueOf<ParserOf<P>>;
  return choice(map(std::forward<P>(p), [](T v) { return std::optional<T>(std::move(v)); }),
                pure(std::optional<T>()));
}

// ---- Repetition ---------------------------------------------------------------

// p as often as it succeeds. The repetition ends at the first attempt that
// fails without consuming input, whose expected items stay pending; an
// attempt that fails after consuming input fails the whole. The whole has
// consumed input when one of its attempts has. A p that succeeds without
// moving on in the input would repeat forever: that is a fault of the
// grammar. One that moves on without counting it as consumed input (a
// parser that takes the rest of the input at once) repeats like any other.
template <IsParser P, bool Keep> struct Repeat {
  using Item = ValueOf<P>;
  using Value = std::conditional_t<Keep, std::vector<Item>, Unit>;
  P p;
  bool atLeastOne;

  Reply<Value> operator()(const State& s) const {
    Value out{};
    State at = s;
    std::size_t count = 0;
    bool consumed = false;
    ItemSet firstHints;
    for (;;) {
      Reply<Item> r = p(at);
      if (!r.ok()) {
        if (r.consumed || (atLeastOne && count == 0))
          return Failed{r.consumed || consumed, std::move(r.error)};
        ItemSet hints = count == 1 && atLeastOne ? std::move(firstHints) : ItemSet{};
        if (r.error.pos.offset == at.pos.offset)
          hints.merge(std::move(r.error.expected));
        return Reply<Value>(consumed, std::move(out), at, std::move(hints));
      }
      if (r.state.pos.offset == at.pos.offset)
        throw ProgramError("parse: a repeated parser succeeded without consuming input");
      consumed = consumed || r.consumed;
      if constexpr (Keep)
        out.push_back(std::move(*r.value));
      if (count == 0)
        firstHints = std::move(r.hints);
      at = r.state;
      ++count;
    }
  }
};

template <ParserArg P> auto many(P&& p) {
  return Repeat<ParserOf<P>, true>{asParser(std::forward<P>(p)), false};
}
template <ParserArg P> auto some(P&& p) {
  return Repeat<ParserOf<P>, true>{asParser(std::forward<P>(p)), true};
}
template <ParserArg P> auto skipMany(P&& p) {
  return Repeat<ParserOf<P>, false>{asParser(std::forward<P>(p)), false};
}
template <ParserArg P> auto skipSome(P&& p) {
  return Repeat<ParserOf<P>, false>{asParser(std::forward<P>(p)), true};
}

// One or more (sepBy1), or zero or more (sepBy), p separated by sep.
template <ParserArg P, ParserArg S> auto sepBy1(P&& p, S&& sep) {
  auto item = asParser(std::forward<P>(p));
  using T = ValueOf<decltype(item)>;
  return lift(
      [](T first, std::vector<T> rest) {
        rest.insert(rest.begin(), std::move(first));
        return rest;
      },
      item, many(std::forward<S>(sep) >> item));
}
template <ParserArg P, ParserArg S> auto sepBy(P&& p, S&& sep) {
  using T = ValueOf<ParserOf<P>>;
  return option(std::vector<T>(), sepBy1(std::forward<P>(p), std::forward<S>(sep)));
}

// Exactly n times p.
template <ParserArg P> auto count(std::size_t n, P&& p) {
  using T = ValueOf<ParserOf<P>>;
  return primitive([n, p = asParser(std::forward<P>(p))](const State& s) -> Reply<std::vector<T>> {
    Steps steps(s);
    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto v = steps(p);
      if (!v)
        return steps.failure();
      out.push_back(std::move(*v));
    }
    return steps.success(std::move(out));
  });
}

// One or more p separated by op, folded from the left: op yields the
// function that joins the value so far with the next p's value. The fold
// ends where op fails without consuming input; op followed by a failing p
// fails the whole.
template <ParserArg P, ParserArg O> auto chainl1(P&& p, O&& op) {
  auto item = asParser(std::forward<P>(p));
  using T = ValueOf<decltype(item)>;
  return primitive([item, next = seq(std::forward<O>(op), item)](const State& s) -> Reply<T> {
    Steps steps(s);
    std::optional<T> acc = steps(item);
    if (!acc)
      return steps.failure();
    for (;;) {
      auto r = next(steps.state());
      if (!r.ok() && !r.consumed) {
        // The fold ends here, with what op expected pending.
        ItemSet pending;
        if (r.error.pos.offset == steps.state().pos.offset)
          pending = std::move(r.error.expected);
        steps.take(Reply<Unit>(false, Unit{}, steps.state(), std::move(pending)));
        return steps.success(std::move(*acc));
      }
      auto joined = steps.take(std::move(r));
      if (!joined)
        return steps.failure();
      acc = std::invoke(std::get<0>(*joined), std::move(*acc), std::move(std::get<1>(*joined)));
    }
  });
}

// ---- Consumed text ------------------------------------------------------------

// p's value together with the input it consumed, as written.
template <ParserArg P> auto match(P&& p) {
  using T = ValueOf<ParserOf<P>>;
  return primitive(
      [p = asParser(std::forward<P>(p))](const State& s) -> Reply<std::pair<std::string, T>> {
        Reply<T> r = p(s);
        if (!r.ok())
          return std::move(r).failed();
        return Reply<std::pair<std::string, T>>(
            r.consumed, {std::string(r.state.textSince(s)), std::move(*r.value)}, r.state,
            std::move(r.hints));
      });
}

// ---- Character classes ----------------------------------------------------------

inline auto digitChar() { return label("digit", satisfy(isAsciiDigit)); }
inline auto hexDigitChar() { return label("hexadecimal digit", satisfy(isHexDigit)); }
inline auto octDigitChar() { return label("octal digit", satisfy(isOctDigit)); }
inline auto letterChar() { return label("letter", satisfy(isLetter)); }
inline auto alphaNumChar() { return label("alphanumeric character", satisfy(isAlphaNumeric)); }
inline auto upperChar() { return label("uppercase letter", satisfy(isUpperCase)); }
inline auto lowerChar() { return label("lowercase letter", satisfy(isLowerCase)); }
inline auto spaceChar() { return label("white space", satisfy(isSpaceChar)); }
inline auto newline() { return single(U'\n'); }
inline auto tab() { return single(U'\t'); }
// A line feed, or a carriage return and a line feed.
inline auto eol() { return label("end of line", choice(chunk("\n"), chunk("\r\n"))); }
// Zero or more white-space characters.
inline auto space() { return skipMany(spaceChar()); }

} // namespace vornale::common::parse
