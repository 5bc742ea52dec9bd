#pragma once
// The symbol environment of one assembly: every named symbol and local label
// with its value, binding, kind and position; the scopes of local labels
// (the last ordinary label, and the unique contexts that macro expansions
// open); the definitions of anonymous "+"/"-" labels; and the target's table
// of names that get a hint when they are used undefined. An environment is a
// value: every operation returns a new one and leaves its argument as it was.

#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "translator/assembler/context.hpp"
#include "translator/expr/expr.hpp"
#include "translator/symbol.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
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

struct SymbolValue {
  // Absent while the symbol is only declared (public or weak).
  std::optional<expr::Expr> svValue;
  SymbolBinding svBinding;
  std::optional<SymbolType> svType;
  // Where the symbol was defined or declared; end-of-pass errors about it
  // are reported here.
  SymbolPosition svPos;

  friend bool operator==(const SymbolValue&, const SymbolValue&) = default;
};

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

struct Environment {
  // Every named symbol and local label; anonymous labels live in
  // plusMinusSymbols.
  std::map<SymbolKey, SymbolValue> symbolTree;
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

  friend bool operator==(const Environment&, const Environment&) = default;
};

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
