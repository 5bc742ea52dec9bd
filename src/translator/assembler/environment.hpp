#pragma once
// The symbol environment of one assembly: every named symbol and local label
// with its value, binding, kind and position; the scopes of local labels
// (the last ordinary label, and the unique contexts that macro expansions
// open); the definitions of anonymous "+"/"-" labels; and the target's table
// of names that get a hint when they are used undefined. An environment is a
// value: every operation returns a new one and leaves its argument as it was.

#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "object/expr/expr.hpp"
#include "object/symbol.hpp"
#include "translator/assembler/context.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

// Where a symbol was defined or declared: the innermost position of the
// defining line's stack, which it shares with the line's items (a line of
// the main file shares its entry of the line table), so that a symbol does
// not carry a copy of its position. Compares by the position.
class SymbolPosition {
public:
  SymbolPosition() = default;
  // A position of its own, held once for every copy.
  SymbolPosition(const common::SourcePos& position) : stack_({position}) {}
  // The first entry of the stack (an empty stack gives the empty position).
  SymbolPosition(PositionStack stack) : stack_(std::move(stack)) {}

  // The position; a default one is empty.
  common::SourcePos get() const { return stack_.empty() ? common::SourcePos{} : stack_.front(); }
  operator common::SourcePos() const { return get(); }
  // The stack it reads the position from.
  const PositionStack& stack() const { return stack_; }

  friend bool operator==(const SymbolPosition& a, const SymbolPosition& b) {
    return a.get() == b.get();
  }
  friend bool operator==(const SymbolPosition& a, const common::SourcePos& b) {
    return a.get() == b;
  }

private:
  PositionStack stack_;
};

// ---- The parts of a symbol's value, packed --------------------------------------
// The symbol map holds a value for every symbol, tens of thousands of them.
// A std::optional or a std::variant pads its one-byte mark to a word of its
// own, which made a value 72 bytes; the parts below keep their marks in
// single bytes side by side instead, and a value takes 48.

// An expression that may be absent, used like std::optional. Its mark is
// its last byte, so that the packed parts after it in a SymbolValue take the
// room behind it.
class OptionalExpr {
public:
  OptionalExpr() = default;
  OptionalExpr(std::nullopt_t) {}
  template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, OptionalExpr> &&
             std::constructible_from<expr::Expr, T &&>)
  OptionalExpr(T&& value) : value_(std::forward<T>(value)), present_(true) {}
  OptionalExpr(std::optional<expr::Expr> value) : present_(value.has_value()) {
    if (value)
      value_ = std::move(*value);
  }

  bool has_value() const { return present_; }
  explicit operator bool() const { return present_; }
  // The expression; only when there is one.
  const expr::Expr& operator*() const { return value_; }
  expr::Expr& operator*() { return value_; }
  const expr::Expr* operator->() const { return &value_; }
  expr::Expr* operator->() { return &value_; }

  friend bool operator==(const OptionalExpr& a, const OptionalExpr& b) {
    return a.present_ == b.present_ && (!a.present_ || a.value_ == b.value_);
  }
  friend bool operator==(const OptionalExpr& a, const expr::Expr& b) {
    return a.present_ && a.value_ == b;
  }

private:
  // A plain value while absent, which holds nothing.
  expr::Expr value_ = expr::Value{0};
  bool present_ = false;
};

// A choice of a std::variant whose alternatives are empty or hold one
// 64-bit integer (bindings and symbol kinds), or no choice at all, in nine
// bytes without alignment: the alternative's number and the integer.
template <typename Variant> class PackedChoice {
public:
  // Whether it holds the alternative A.
  template <typename A> bool is() const {
    static_assert(indexOf<A>() != absent, "not an alternative of the choice");
    return tag_ == indexOf<A>();
  }

  friend bool operator==(const PackedChoice&, const PackedChoice&) = default;

protected:
  PackedChoice() = default;
  explicit PackedChoice(const Variant& choice) : tag_(static_cast<std::uint8_t>(choice.index())) {
    std::visit(
        [this](const auto& alternative) {
          if constexpr (!std::is_empty_v<std::remove_cvref_t<decltype(alternative)>>) {
            const auto& [integer] = alternative;
            const std::int64_t held = integer;
            std::memcpy(payload_.data(), &held, sizeof held);
          }
        },
        choice);
  }

  bool present() const { return tag_ != absent; }
  // The choice; only when there is one.
  Variant choice() const {
    return unpack(std::make_index_sequence<std::variant_size_v<Variant>>{});
  }

private:
  static constexpr std::uint8_t absent = std::variant_size_v<Variant>;
  static_assert(absent < std::numeric_limits<std::uint8_t>::max());

  template <typename A> static constexpr std::size_t indexOf() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      std::size_t index = absent;
      ((std::is_same_v<A, std::variant_alternative_t<I, Variant>> ? (index = I) : 0), ...);
      return index;
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
  }

  template <std::size_t... I> Variant unpack(std::index_sequence<I...>) const {
    using Make = Variant (*)(const std::array<std::byte, 8>&);
    static constexpr Make makers[] = {&make<std::variant_alternative_t<I, Variant>>...};
    return makers[tag_](payload_);
  }

  template <typename A> static Variant make(const std::array<std::byte, 8>& payload) {
    if constexpr (std::is_empty_v<A>) {
      return A{};
    } else {
      std::int64_t held;
      std::memcpy(&held, payload.data(), sizeof held);
      return A{held};
    }
  }

  std::uint8_t tag_ = absent;
  // The integer of the alternative that holds one; zeros otherwise.
  std::array<std::byte, 8> payload_{};
};

// A binding, which a symbol always has.
class PackedBinding : public PackedChoice<SymbolBinding> {
public:
  PackedBinding() : PackedChoice(SymbolBinding{}) {}
  template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, PackedBinding> &&
             std::constructible_from<SymbolBinding, T &&>)
  PackedBinding(T&& binding) : PackedChoice(SymbolBinding(std::forward<T>(binding))) {}

  operator SymbolBinding() const { return choice(); }

  friend bool operator==(const PackedBinding&, const PackedBinding&) = default;
};

// A symbol kind, or none.
class PackedSymbolType : public PackedChoice<SymbolType> {
public:
  PackedSymbolType() = default;
  PackedSymbolType(std::nullopt_t) {}
  PackedSymbolType(const std::optional<SymbolType>& type) {
    if (type)
      *this = PackedSymbolType(*type);
  }
  template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, PackedSymbolType> &&
             std::constructible_from<SymbolType, T &&>)
  PackedSymbolType(T&& type) : PackedChoice(SymbolType(std::forward<T>(type))) {}

  operator std::optional<SymbolType>() const {
    if (!present())
      return std::nullopt;
    return choice();
  }

  friend bool operator==(const PackedSymbolType&, const PackedSymbolType&) = default;
};

struct SymbolValue {
  // Absent while the symbol is only declared (public or weak).
  [[no_unique_address]] OptionalExpr svValue;
  PackedBinding svBinding;
  PackedSymbolType svType;
  // Where the symbol was defined or declared; end-of-pass errors about it
  // are reported here.
  SymbolPosition svPos;

  friend bool operator==(const SymbolValue&, const SymbolValue&) = default;
};
static_assert(sizeof(SymbolValue) == 48, "the packed parts share the words of a value");

// The key of the anonymous-label table: the name, the file of the
// definition and the innermost unique context at the time (none outside
// every unique context).
struct PlusMinusKey {
  common::Symbol name;
  std::string file;
  std::optional<common::Symbol> context;

  friend bool operator==(const PlusMinusKey&, const PlusMinusKey&) = default;
  friend auto operator<=>(const PlusMinusKey&, const PlusMinusKey&) = default;
};

// The definitions of one anonymous name in one file and context, by line.
using PlusMinusLines = std::map<std::int64_t, SymbolValue>;

// Symbols by key, in the keys' order.
using SymbolTree = std::map<SymbolKey, SymbolValue>;

struct Environment {
  // Every named symbol and local label; anonymous labels live in
  // plusMinusSymbols.
  SymbolTree symbolTree;
  // The context of local labels.
  common::Symbol lastSymbol;
  // Contexts saved by nested scopes, innermost first.
  std::vector<common::Symbol> contextStack;
  // Unique contexts entered and not yet left, innermost first.
  std::vector<common::Symbol> uniqueContextStack;
  // The first of the numbers still free for unique contexts; all numbers
  // from it up to the largest signed 64-bit integer are free.
  std::uint64_t uniqueContext = 1;
  std::map<PlusMinusKey, PlusMinusLines> plusMinusSymbols;
  // Lower-case name to hint word.
  std::map<std::string, std::string> hintedBadSymbols;
  // Whether names of only "+" or only "-" are anonymous labels, as in
  // assembly source; the labels of an RPN program are plain names whatever
  // they hold.
  bool anonymousLabels = true;

  friend bool operator==(const Environment&, const Environment&) = default;
};

// Whether the name is an anonymous label of the environment.
bool isAnonymousLabel(const Environment& env, const common::Symbol& name);

// The caller's test whether a name is a local-label name.
using IsLocal = std::function<bool(const common::Symbol&)>;

// A diagnostic: where and what.
using Diagnostic = std::pair<common::SourcePos, std::string>;

// The context of local labels before any other context is set: "0".
common::Symbol initialContext();

Environment newAssemblerEnv(std::map<std::string, std::string> hinted);
const Environment& newEmptyAssemblerEnv();

// The entry of the key, where it stands in the environment; none when
// there is none. No context resolution happens here.
const SymbolValue* findSymbol(const SymbolKey& key, const Environment& env);

// A copy of the entry of the key (see findSymbol).
std::optional<SymbolValue> lookupSymbol(const SymbolKey& key, const Environment& env);

// Names ending in "$" are temporary.
bool isTemporary(const common::Symbol& name);
bool noTemporary(const common::Symbol& name);

// Finishes the values of public and weak symbols with `resolve` and reports
// those that stay undefined or reduce to an error, in descending key order.
std::pair<std::vector<Diagnostic>, Environment>
symbolTreeErrors(const Environment& env,
                 const std::function<expr::Expr(const expr::Expr&)>& resolve);
// The same, finishing the environment itself instead of a copy of it;
// `resolve` may read it, since every value is resolved before any changes.
std::pair<std::vector<Diagnostic>, Environment>
symbolTreeErrors(Environment&& env, const std::function<expr::Expr(const expr::Expr&)>& resolve);

// Calls `f(name, value)` for the named symbol of every binding, in the
// tree's order, with the tree's own value; local and anonymous labels are
// left out.
template <typename F> void forEachPlainSymbol(const Environment& env, F&& f) {
  for (const auto& [key, value] : env.symbolTree)
    if (const auto* plain = std::get_if<PlainSymbolKey>(&key))
      f(plain->name, value);
}

// The named symbols of every binding, copied (see forEachPlainSymbol).
std::map<common::Symbol, SymbolValue> plainSymbolTree(const Environment& env);

// ---- Local-label contexts and anonymous labels -------------------------------

// The key under which a name is entered or looked up now.
SymbolKey newKeySymbol(const IsLocal& isLocal, const Environment& env, const common::Symbol& name);

// Opens a nested context with a fresh unique context; popContext closes it.
Environment pushNewContext(Environment env);
Environment popContext(Environment env);
// Enters a fresh unique context without saving the current one.
Environment setNewLocalContext(const Environment& env);

// The environment with a definition of an anonymous label recorded under
// its name, the file of its position and the innermost unique context; a
// definition on the same line replaces the earlier one.
Environment recordPlusMinusLabel(const common::Symbol& name, const SymbolValue& value,
                                 Environment env);

// The nearest definition behind ("-" names, the reference's line included)
// or ahead ("+" names, the reference's line excluded) of a reference, within
// its file and innermost unique context.
std::optional<SymbolValue> lookupPlusMinusLabel(const SymbolKey& key,
                                                const common::SourcePos& position,
                                                const Environment& env);

} // namespace vornale::translator::assembler
