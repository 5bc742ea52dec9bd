/*
 * Manages the symbol environment: it chooses the key for a name, finds entries by key, resolves
 * public and weak values, and tracks nested contexts. A key depends on the environment at that
 * moment: local names are tied to lastSymbol, anonymous labels to the innermost unique context.
 * Entering a context therefore changes what the same name refers to. Functions that change the
 * environment return the new one, and the caller must carry it on. Anonymous labels are also
 * recorded by file and line, so that a use can find the nearest one.
 */
#include "translator/assembler/environment.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

#include <limits>
#include <string>

namespace vornale::translator::assembler {

namespace {

using common::Symbol;

// Selects the entries that symbolTreeErrors checks; those with another binding are skipped there,
// even when undefined, and keep their value unresolved.
bool publicOrWeak(const PackedBinding& binding) {
  return binding.is<Public>() || binding.is<Weak>();
}

// Takes the first free unique-context number: the context's symbol and the
// next free number.
std::pair<Symbol, std::uint64_t> takeUniqueContext(const Environment& env,
                                                   std::string_view operation) {
  // The largest signed 64-bit number is still handed out. The counter then holds one more, which
  // fits its unsigned type, and the next request throws.
  constexpr auto last = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (env.uniqueContext > last)
    common::internalError(std::string(operation) + ": unique contexts exhausted");
  return {mkSymbol(std::to_string(env.uniqueContext)), env.uniqueContext + 1};
}

// New contexts are inserted at the front, so the front is the innermost one. Outside of any
// context there is none, and anonymous labels get a key without a context.
std::optional<Symbol> innermostUniqueContext(const Environment& env) {
  if (env.uniqueContextStack.empty())
    return std::nullopt;
  return env.uniqueContextStack.front();
}

} // namespace

Symbol initialContext() { return mkSymbol("0"); }

Environment newAssemblerEnv(std::map<std::string, std::string> hinted) {
  Environment env;
  env.lastSymbol = initialContext();
  env.hintedBadSymbols = std::move(hinted);
  return env;
}

// One shared instance, built on the first call; the reference stays valid afterwards.
const Environment& newEmptyAssemblerEnv() {
  static const Environment empty = newAssemblerEnv({});
  return empty;
}

// The pointer leads into env's own tree and must not outlive that entry; lookupSymbol returns a
// copy instead.
const SymbolValue* findSymbol(const SymbolKey& key, const Environment& env) {
  const auto found = env.symbolTree.find(key);
  return found == env.symbolTree.end() ? nullptr : &found->second;
}

std::optional<SymbolValue> lookupSymbol(const SymbolKey& key, const Environment& env) {
  if (const SymbolValue* value = findSymbol(key, env))
    return *value;
  return std::nullopt;
}

// Only the last character counts: "1$" is temporary, "$1" is not. The empty check comes first
// because back() on an empty view is undefined.
bool isTemporary(const Symbol& name) {
  const std::string_view text = name.text();
  return !text.empty() && text.back() == '$';
}

bool noTemporary(const Symbol&) { return false; }

// Works on a copy, so the caller's environment keeps its unresolved values.
std::pair<std::vector<Diagnostic>, Environment>
symbolTreeErrors(const Environment& env,
                 const std::function<expr::Expr(const expr::Expr&)>& resolve) {
  return symbolTreeErrors(Environment(env), resolve);
}

std::pair<std::vector<Diagnostic>, Environment>
symbolTreeErrors(Environment&& env, const std::function<expr::Expr(const expr::Expr&)>& resolve) {
  // Collected in key order and reversed at the end: the error of the entry
  // visited last comes first.
  std::vector<Diagnostic> errors;
  // Results are held back until the walk is over, so each resolve call runs while the tree still
  // has its old values. The pointers stay good because nothing is inserted or erased meanwhile.
  std::vector<std::pair<SymbolValue*, expr::Expr>> finished;
  for (auto& [key, value] : env.symbolTree) {
    if (!publicOrWeak(value.svBinding))
      continue;
    if (!value.svValue) {
      errors.emplace_back(value.svPos, "undefined public symbol: " + showSymbol(keySymbol(key)));
      continue;
    }
    expr::Expr resolved = resolve(*value.svValue);
    if (const auto* bottom = resolved.get<expr::Bottom>()) {
      errors.emplace_back(value.svPos, bottom->bottomText.message);
      continue;
    }
    finished.emplace_back(&value, std::move(resolved));
  }
  // Entries that resolved are updated even when others reported errors; a failing entry keeps the
  // value it had. This must come before env is moved into the result.
  for (auto& [value, resolved] : finished)
    value->svValue = std::move(resolved);
  return {std::vector<Diagnostic>(errors.rbegin(), errors.rend()), std::move(env)};
}

std::map<Symbol, SymbolValue> plainSymbolTree(const Environment& env) {
  std::map<Symbol, SymbolValue> out;
  forEachPlainSymbol(env, [&](const Symbol& name, const SymbolValue& value) {
    out.emplace(name, value);
  });
  return out;
}

bool isAnonymousLabel(const Environment& env, const Symbol& name) {
  return env.anonymousLabels && isPlusMinus(name.text());
}

// The local test comes first and wins. With isTemporary, "1$" is keyed together with lastSymbol,
// so it can be defined again after lastSymbol changes; with noTemporary the same name gets a plain
// key. When anonymousLabels is off, "+" is a plain name as well.
SymbolKey newKeySymbol(const IsLocal& isLocal, const Environment& env, const Symbol& name) {
  if (isLocal(name))
    return LocalSymbolKey{env.lastSymbol, name};
  if (isAnonymousLabel(env, name))
    return PlusMinusSymbolKey{innermostUniqueContext(env), name};
  return PlainSymbolKey{name};
}

// With lastSymbol "foo" and counter 5, "foo" is saved on contextStack, "5" becomes both lastSymbol
// and the innermost unique context, and the counter moves to 6. The old lastSymbol has to be saved
// before it is overwritten.
Environment pushNewContext(Environment env) {
  auto [context, next] = takeUniqueContext(env, "pushNewContext");
  env.uniqueContext = next;
  // In place: the stacks keep their room from one expansion to the next.
  env.contextStack.insert(env.contextStack.begin(), env.lastSymbol);
  env.uniqueContextStack.insert(env.uniqueContextStack.begin(), context);
  env.lastSymbol = context;
  return env;
}

// Restores the saved lastSymbol but leaves the counter alone, so a number used by a finished
// context is not given out again.
Environment popContext(Environment env) {
  if (env.contextStack.empty() || env.uniqueContextStack.empty())
    common::internalError("popContext: no context to leave");
  env.lastSymbol = env.contextStack.front();
  env.contextStack.erase(env.contextStack.begin());
  env.uniqueContextStack.erase(env.uniqueContextStack.begin());
  return env;
}

// Draws from the same counter as pushNewContext, so the two cannot produce the same context
// symbol.
Environment setNewLocalContext(const Environment& env) {
  auto [context, next] = takeUniqueContext(env, "setNewLocalContext");
  Environment out = env;
  out.uniqueContext = next;
  out.uniqueContextStack.insert(out.uniqueContextStack.begin(), context);
  out.lastSymbol = context;
  return out;
}

// Filed under name, file and innermost context, then by line; a second record for the same line
// replaces the first.
Environment recordPlusMinusLabel(const Symbol& name, const SymbolValue& value, Environment env) {
  const common::Pos<> at = value.svPos.get().sourcePosition;
  const PlusMinusKey key{name, at.posFile, innermostUniqueContext(env)};
  env.plusMinusSymbols[key].insert_or_assign(at.posLine, value);
  return env;
}

std::optional<SymbolValue> lookupPlusMinusLabel(const SymbolKey& key,
                                                const common::SourcePos& position,
                                                const Environment& env) {
  const auto* plusMinus = std::get_if<PlusMinusSymbolKey>(&key);
  if (!plusMinus)
    common::internalError("lookupPlusMinusLabel: not an anonymous-label key");
  const std::string_view text = plusMinus->name.text();
  const bool backward = !text.empty() && text.front() == '-';
  if (!backward && (text.empty() || text.front() != '+'))
    common::internalError("lookupPlusMinusLabel: not an anonymous name: " + std::string(text));
  const auto entry = env.plusMinusSymbols.find(
      PlusMinusKey{plusMinus->name, position.sourcePosition.posFile, plusMinus->context});
  if (entry == env.plusMinusSymbols.end())
    return std::nullopt;
  const PlusMinusLines& lines = entry->second;
  const std::int64_t line = position.sourcePosition.posLine;
  if (backward) {
    auto after = lines.upper_bound(line);
    if (after == lines.begin())
      return std::nullopt;
    return std::prev(after)->second;
  }
  const auto ahead = lines.upper_bound(line);
  if (ahead == lines.end())
    return std::nullopt;
  return ahead->second;
}

} // namespace vornale::translator::assembler
