#pragma once
// The core of the parser kernel: input and state, the replies of parsers,
// the bookkeeping of errors and pending expected items, and the two
// holders of parsers, Parser<T> (any parser of T) and Rule<T> (a named,
// possibly recursive grammar rule). See parse.hpp for the model.

#include "common/enum.hpp"
#include "common/parse/error.hpp"
#include "common/utf8.hpp"

#include <algorithm>
#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::common::parse {

// The value of parsers that yield nothing of interest.
using Unit = std::monostate;

// How the bytes of an input become characters: UTF-8 decoded to code
// points (ill-formed sequences become U+FFFD), or one character per byte
// with the byte's value as its code.
enum class Encoding : std::uint8_t { Utf8, Bytes };

// The text one run parses. It must outlive the run.
//
// A parser may move the position to another source, as the line markers of
// preprocessed text do: positions then name their source by number, 0 for
// `sourceName` and n for the n-th name of `laterSources`. The names are
// added during the run (hence mutable) and never removed, so that every
// position keeps its name whichever alternative wins.
//
// `environment` is what the caller lends the run's parsers to read (see
// `environment<T>()`): empty, or a `const T*` to an object that outlives
// the run.
struct Input {
  std::string_view text;
  Encoding encoding = Encoding::Utf8;
  std::string sourceName;
  std::uint32_t tabWidth = 8;
  mutable std::vector<std::string> laterSources{};
  std::any environment{};

  // The number of the source `name`, added when new.
  std::uint32_t sourceNumber(std::string_view name) const {
    if (name == sourceName)
      return 0;
    auto known = std::find(laterSources.begin(), laterSources.end(), name);
    if (known == laterSources.end())
      known = laterSources.emplace(laterSources.end(), name);
    return static_cast<std::uint32_t>(known - laterSources.begin()) + 1;
  }
  const std::string& nameOfSource(std::uint32_t number) const {
    return number == 0 || number > laterSources.size() ? sourceName : laterSources[number - 1];
  }
};

// One character of the input and the number of bytes it takes there.
struct Token {
  char32_t value;
  std::uint32_t size;
};

// Where a parser stands: the input and the position in it.
struct State {
  const Input* input = nullptr;
  Position pos;

  bool atEnd() const { return pos.offset >= input->text.size(); }

  // The next character; only when not at the end.
  Token peek() const {
    const auto byte = static_cast<unsigned char>(input->text[pos.offset]);
    if (byte < 0x80 || input->encoding == Encoding::Bytes)
      return {byte, 1};
    std::size_t next = pos.offset;
    const char32_t c = decodeUtf8At(input->text, next);
    return {c, static_cast<std::uint32_t>(next - pos.offset)};
  }

  // The state after consuming `t`, the character that peek gave.
  State after(Token t) const {
    State s = *this;
    s.pos.offset += t.size;
    if (t.value == U'\n') {
      ++s.pos.line;
      s.pos.column = 1;
    } else if (t.value == U'\t') {
      const std::uint32_t width = std::max<std::uint32_t>(input->tabWidth, 1);
      s.pos.column += width - (s.pos.column - 1) % width;
    } else {
      ++s.pos.column;
    }
    return s;
  }

  // The input from here to its end, and the input consumed since `earlier`.
  std::string_view rest() const { return input->text.substr(pos.offset); }
  std::string_view textSince(const State& earlier) const {
    return input->text.substr(earlier.pos.offset, pos.offset - earlier.pos.offset);
  }

  SourcePos sourcePos() const { return {input->nameOfSource(pos.source), pos.line, pos.column}; }
};

// A failure as parsers pass it on: the position and the items. Most
// failures name the character at their position (or the end of the input)
// as unexpected; they only mark it, and the item is made when the error is
// reported.
struct Error {
  Position pos;
  ItemSet unexpected;
  ItemSet expected;
  MessageSet custom;
  bool unexpectedHere = false;
};

// Of two errors the one further on in the input stands; errors at one
// position unite their items.
inline Error mergeErrors(Error a, Error b) {
  if (a.pos.offset != b.pos.offset)
    return a.pos.offset > b.pos.offset ? std::move(a) : std::move(b);
  a.unexpected.merge(std::move(b.unexpected));
  a.expected.merge(std::move(b.expected));
  a.custom.merge(std::move(b.custom));
  a.unexpectedHere = a.unexpectedHere || b.unexpectedHere;
  return a;
}

// Expected items pending at `at` join an error raised at the same position,
// unless the error names nothing but explicit failure messages: a check that
// rejects what was read (a `fail`) speaks alone, without the items that
// could have continued the input before it.
inline void addHints(Error& error, const ItemSet& hints, const Position& at) {
  const bool messagesOnly = error.unexpected.empty() && !error.unexpectedHere &&
                            error.expected.empty() && !error.custom.empty();
  if (error.pos.offset == at.offset && !messagesOnly)
    error.expected.merge(hints);
}

// The next character as an unexpected item, or the end of the input.
inline ErrorItem itemAt(const State& s) {
  if (s.atEnd())
    return EndOfInput{};
  return tokenItem(s.peek().value);
}

inline ParseError toParseError(const Error& e, const Input& input) {
  ParseError out{SourcePos{input.nameOfSource(e.pos.source), e.pos.line, e.pos.column},
                 e.unexpected, e.expected, e.custom};
  if (e.unexpectedHere)
    out.unexpected.insert(itemAt(State{&input, e.pos}));
  return out;
}

// A failed reply of any value type.
struct Failed {
  bool consumed;
  Error error;
};

inline Failed emptyFailure(const State& s, ItemSet unexpected, ItemSet expected = {}) {
  return {false, Error{s.pos, std::move(unexpected), std::move(expected), {}}};
}

// Fails without consuming, naming the character at s (or the end of the
// input) as unexpected.
inline Failed failureHere(const State& s, ItemSet expected = {}) {
  return {false, Error{s.pos, {}, std::move(expected), {}, true}};
}

// What a parser run gives: success or failure, having consumed input or
// not. A success carries its value, the state after it, and the expected
// items still pending there (the hints: what would have let the parse go on
// at that position). A failure carries its error.
template <typename T> struct Reply {
  using ValueType = T;

  bool consumed = false;
  std::optional<T> value;
  State state;
  ItemSet hints;
  Error error;

  Reply(bool consumed, T v, const State& after, ItemSet pending = {})
      : consumed(consumed), value(std::move(v)), state(after), hints(std::move(pending)) {}
  Reply(Failed&& f) : consumed(f.consumed), error(std::move(f.error)) {}

  bool ok() const { return value.has_value(); }
  Failed failed() && { return {consumed, std::move(error)}; }
};

// A parser is a value with a `Value` type and `Reply<Value> operator()(const
// State&) const`. It keeps no state of its own and may run any number of
// times.
template <typename P>
concept IsParser = requires(const P& p, const State& s) {
  typename P::Value;
  { p(s) } -> std::same_as<Reply<typename P::Value>>;
};

template <typename P> using ValueOf = typename std::remove_cvref_t<P>::Value;

// A parser written by hand as a function from the state to a reply.
template <typename F> struct Primitive {
  using Value = typename std::invoke_result_t<const F&, const State&>::ValueType;
  F run;
  Reply<Value> operator()(const State& s) const { return run(s); }
};
template <typename F> Primitive<F> primitive(F run) { return {std::move(run)}; }

// The sequencing of parsers, step by step: each step runs at the state the
// previous one left. Once a step has consumed input, the sequence has; the
// expected items pending after a step join an error that the next step
// raises at that position, and the hints of steps that consumed nothing add
// up. After a failed step the sequence ends with `failure()`.
class Steps {
public:
  explicit Steps(const State& start) : state_(start) {}

  template <IsParser P> std::optional<ValueOf<P>> operator()(const P& p) { return take(p(state_)); }

  // Takes the reply of a parser that ran at state().
  template <typename T> std::optional<T> take(Reply<T>&& r) {
    if (r.ok()) {
      if (r.consumed) {
        consumed_ = true;
        hints_ = std::move(r.hints);
      } else {
        hints_.merge(std::move(r.hints));
      }
      state_ = r.state;
      return std::move(r.value);
    }
    if (r.consumed)
      consumed_ = true;
    else
      addHints(r.error, hints_, state_.pos);
    error_ = std::move(r.error);
    return std::nullopt;
  }

  const State& state() const { return state_; }
  bool consumed() const { return consumed_; }

  template <typename T> Reply<T> success(T value) {
    return Reply<T>(consumed_, std::move(value), state_, std::move(hints_));
  }
  Failed failure() {
    if (!error_)
      throw ProgramError("parse: a sequence failed without a failed step");
    return {consumed_, std::move(*error_)};
  }

private:
  State state_;
  bool consumed_ = false;
  ItemSet hints_;
  std::optional<Error> error_;
};

// The bookkeeping of an ordered choice: the errors of the alternatives that
// failed without consuming input, merged. An alternative that succeeds
// without consuming input takes them as hints; one that fails after
// consuming input merges them into its error.
class Alternatives {
public:
  explicit Alternatives(const State& start) : error_{start.pos, {}, {}, {}} {}

  // Whether `r` decides the choice; otherwise the next alternative is tried.
  template <typename T> bool decides(Reply<T>& r) {
    if (r.ok()) {
      if (!r.consumed && error_.pos.offset == r.state.pos.offset)
        r.hints.merge(error_.expected);
      return true;
    }
    if (r.consumed) {
      r.error = mergeErrors(std::move(r.error), std::move(error_));
      return true;
    }
    error_ = mergeErrors(std::move(r.error), std::move(error_));
    return false;
  }

  // When every alternative failed without consuming input.
  Failed failure() { return {false, std::move(error_)}; }

private:
  Error error_;
};

// Any parser of T, behind one type: for grammars kept in variables,
// members and containers. Copies share the parser.
template <typename T> class Parser {
public:
  using Value = T;

  Parser() = default;
  template <IsParser P>
  requires(std::same_as<ValueOf<P>, T> && !std::same_as<std::remove_cvref_t<P>, Parser>) Parser(P p)
      : impl_(std::make_shared<const P>(std::move(p))), run_(&invoke<P>) {}

  Reply<T> operator()(const State& s) const {
    if (!run_)
      throw ProgramError("parse: running a parser that was never given a definition");
    return run_(impl_.get(), s);
  }

private:
  template <typename P> static Reply<T> invoke(const void* p, const State& s) {
    return (*static_cast<const P*>(p))(s);
  }

  std::shared_ptr<const void> impl_;
  Reply<T> (*run_)(const void*, const State&) = nullptr;
};

// A grammar rule: defined once, used by reference, so that rules can refer
// to each other and to themselves. A rule is neither copied nor moved, and
// it must outlive every parser that uses it; grammars keep their rules as
// members of an object that lives as long as they are used.
template <typename T> class Rule {
public:
  using Value = T;

  Rule() = default;
  Rule(const Rule&) = delete;
  Rule& operator=(const Rule&) = delete;

  template <IsParser P> void define(P p) { definition_ = Parser<T>(std::move(p)); }

  Reply<T> operator()(const State& s) const { return definition_(s); }

private:
  Parser<T> definition_;
};

template <typename T> struct RuleRef {
  using Value = T;
  const Rule<T>* rule;
  Reply<T> operator()(const State& s) const { return (*rule)(s); }
};

} // namespace vornale::common::parse
