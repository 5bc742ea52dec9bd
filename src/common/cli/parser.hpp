#pragma once
// The command-line option parser: the elements of a command-line grammar
// (switches, options with an argument, positional arguments, information
// requests) and the ways to combine them (mapping, alternatives, optional
// and repeated elements, sequences).
//
// A `Parser<T>` yields a T once the whole command line has been read. Each
// element may match at most once: after a match it is no longer offered, so a
// second occurrence of a once-only option, or the second member of a pair of
// alternatives, is an invalid option. `many` and `some` offer their element
// again after every match. Running a grammar over the arguments, the help
// listing and the error texts are in common/cli/run.hpp.

#include <any>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::common::cli {

// Where an element shows: Visible in the usage line and the help listing,
// Hidden only in the help listing, Internal in neither (it is still accepted).
enum class Visibility : std::uint8_t { Internal, Hidden, Visible };

// Names and texts of one element. A long name is written "--name" on the
// command line, a short name "-c"; empty and '\0' mean none. `metavar` names
// the argument in the usage line and the listing; `help` is a paragraph whose
// words the listing fills into lines.
struct Mods {
  std::string longName{};
  char shortName = '\0';
  std::string metavar{};
  std::string help{};
  Visibility visibility = Visibility::Visible;
};

// Turns the text of an argument into a value, or into the error text that the
// parser reports after "option NAME: ".
template <typename T>
using Reader = std::function<std::expected<T, std::string>(const std::string&)>;

// An option update: a function from a record to the record with some fields
// changed. Every entry of a program's grammar yields one.
template <typename Record> using Update = std::function<Record(Record)>;
template <typename Record> class Parser;
template <typename Record> using Entry = Parser<Update<Record>>;

namespace detail {

using Value = std::any;
using ErasedReader = std::function<std::expected<Value, std::string>(const std::string&)>;

struct Node;
using NodePtr = std::shared_ptr<const Node>;

enum class LeafKind : std::uint8_t { Flag, Option, Argument, Info, Help };

// A single element of the command line.
struct Leaf {
  LeafKind kind;
  Mods mods;
  Value flagValue;      // Flag: the value yielded when given
  ErasedReader reader;  // Option, Argument: reads the argument text
  std::string infoText; // Info: the text shown when given
};
// Always yields its value and matches nothing.
struct Pure {
  Value value;
};
struct Map {
  NodePtr child;
  std::function<Value(Value)> f;
};
// Every child in turn; the values are combined in child order.
struct Seq {
  std::vector<NodePtr> children;
  std::function<Value(std::vector<Value>)> combine;
};
// The first side that matches replaces the whole choice.
struct Alt {
  NodePtr left;
  NodePtr right;
};
// The finished occurrences of a repetition: the first `size` values of a
// vector that the successive trees of one parse share, so that recording one
// more occurrence takes constant time instead of copying the earlier ones. A
// tree that records one more behind a shorter prefix than the vector holds
// (a branch off an earlier tree) copies its prefix first.
class Collected {
public:
  bool empty() const { return size_ == 0; }
  // These values and `v` after them.
  Collected appended(Value v) const;
  // The values in the order of the command line.
  std::vector<Value> values() const;

private:
  std::shared_ptr<std::vector<Value>> shared_;
  std::size_t size_ = 0;
};

// Zero (or, with atLeastOne, one) or more matches of `element`; `current` is
// the occurrence being read, `collected` the finished ones.
struct Many {
  NodePtr element;
  NodePtr current;
  Collected collected;
  bool atLeastOne;
  std::function<Value(std::vector<Value>)> combine;
};
struct Node {
  std::variant<Pure, Leaf, Map, Seq, Alt, Many> content;
};

template <typename V> NodePtr makeNode(V v) {
  return std::make_shared<const Node>(Node{std::move(v)});
}

template <typename T> std::vector<T> unboxAll(std::vector<Value> values) {
  std::vector<T> out;
  out.reserve(values.size());
  for (Value& v : values)
    out.push_back(std::any_cast<T>(std::move(v)));
  return out;
}

template <typename T> ErasedReader eraseReader(Reader<T> reader) {
  return
      [reader = std::move(reader)](const std::string& text) -> std::expected<Value, std::string> {
        auto result = reader(text);
        if (!result)
          return std::unexpected(std::move(result.error()));
        return Value(std::move(*result));
      };
}

} // namespace detail

template <typename T> class Parser {
public:
  using ValueType = T;

  explicit Parser(detail::NodePtr node) : node_(std::move(node)) {}

  const detail::NodePtr& node() const { return node_; }

  // The parser that yields f of this parser's value.
  template <typename F> Parser<std::invoke_result_t<F, T>> map(F f) const {
    using U = std::invoke_result_t<F, T>;
    return Parser<U>(
        detail::makeNode(detail::Map{node_, [f = std::move(f)](detail::Value v) -> detail::Value {
                                       return detail::Value(U(f(std::any_cast<T>(std::move(v)))));
                                     }}));
  }

private:
  detail::NodePtr node_;
};

// Matches nothing and yields `value`.
template <typename T> Parser<T> pure(T value) {
  return Parser<T>(detail::makeNode(detail::Pure{detail::Value(std::move(value))}));
}

// `a` or `b`, at most one of them: the first whose element matches stays,
// the other is no longer offered. With neither given, `a` decides if it can
// yield a value without a match, otherwise `b`.
template <typename T> Parser<T> alt(Parser<T> a, Parser<T> b) {
  return Parser<T>(detail::makeNode(detail::Alt{a.node(), b.node()}));
}
template <typename T> Parser<T> operator|(Parser<T> a, Parser<T> b) {
  return alt(std::move(a), std::move(b));
}

// The value of `p` when it matched, nothing otherwise.
template <typename T> Parser<std::optional<T>> optional(Parser<T> p) {
  return alt(p.map([](T v) { return std::optional<T>(std::move(v)); }), pure(std::optional<T>()));
}

// All matches of `p` in command-line order, none included.
template <typename T> Parser<std::vector<T>> many(Parser<T> p) {
  return Parser<std::vector<T>>(detail::makeNode(detail::Many{
      p.node(), nullptr, {}, false, [](std::vector<detail::Value> values) -> detail::Value {
        return detail::Value(detail::unboxAll<T>(std::move(values)));
      }}));
}

// All matches of `p` in command-line order; at least one is required.
template <typename T> Parser<std::vector<T>> some(Parser<T> p) {
  return Parser<std::vector<T>>(detail::makeNode(detail::Many{
      p.node(), nullptr, {}, true, [](std::vector<detail::Value> values) -> detail::Value {
        return detail::Value(detail::unboxAll<T>(std::move(values)));
      }}));
}

// Every parser of the list; their values in list order.
template <typename T> Parser<std::vector<T>> sequence(const std::vector<Parser<T>>& parsers) {
  std::vector<detail::NodePtr> children;
  children.reserve(parsers.size());
  for (const Parser<T>& p : parsers)
    children.push_back(p.node());
  return Parser<std::vector<T>>(detail::makeNode(
      detail::Seq{std::move(children), [](std::vector<detail::Value> values) -> detail::Value {
                    return detail::Value(detail::unboxAll<T>(std::move(values)));
                  }}));
}

// A switch that yields `value` when given and is required otherwise; wrap it
// in `optional`, `alt` with `pure`, or `many` to make it optional.
template <typename T> Parser<T> flag(T value, Mods mods) {
  return Parser<T>(detail::makeNode(detail::Leaf{
      detail::LeafKind::Flag, std::move(mods), detail::Value(std::move(value)), {}, {}}));
}

// A switch: true when given, false when absent.
Parser<bool> switchFlag(Mods mods);

// An option with an argument, read by `reader`; required unless wrapped.
template <typename T> Parser<T> option(Reader<T> reader, Mods mods) {
  return Parser<T>(detail::makeNode(detail::Leaf{
      detail::LeafKind::Option, std::move(mods), {}, detail::eraseReader(std::move(reader)), {}}));
}

// A positional argument, read by `reader`; required unless wrapped.
template <typename T> Parser<T> argument(Reader<T> reader, Mods mods) {
  return Parser<T>(detail::makeNode(detail::Leaf{detail::LeafKind::Argument,
                                                 std::move(mods),
                                                 {},
                                                 detail::eraseReader(std::move(reader)),
                                                 {}}));
}

// The argument text unchanged.
Reader<std::string> str();

// A decimal integer with an optional leading minus sign, within 64 bits;
// anything else is "cannot parse value `TEXT'".
Reader<std::int64_t> integer();

Parser<std::string> strOption(Mods mods);
Parser<std::string> strArgument(Mods mods);

// An information request: when given, parsing ends and `text` is shown
// (the version request). Absent, it yields nothing of interest.
Parser<std::monostate> infoOption(std::string text, Mods mods);

// The help request --help / -h, "Show this help text": listed in the help,
// left out of the usage line.
Parser<std::monostate> helpOption();

// `p` followed by the help request.
template <typename T> Parser<T> withHelp(Parser<T> p) {
  return Parser<T>(detail::makeNode(detail::Seq{
      {p.node(), helpOption().node()}, [](std::vector<detail::Value> values) -> detail::Value {
        return std::move(values.front());
      }}));
}

} // namespace vornale::common::cli
