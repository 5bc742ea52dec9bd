/*
 * Decides what becomes of the symbol tree when a source line defines or declares a name.
 * Definitions meet in defineSymbol, which looks the name up once and then files it, joins it to an
 * earlier declaration or refuses it with a message; the three entry points differ in who holds the
 * environment and in whether a refused definition of an external symbol stays. makePublic and
 * makeExtern stop at the first bad name, while makeRequire passes over names it cannot add. The
 * order of lines matters: the binding already filed decides the outcome, and env.lastSymbol
 * becomes part of the key of later local labels.
 */
#include "translator/assembler/symbol_rules.hpp"

#include "common/exception.hpp"
#include "common/unicode.hpp"

namespace vornale::translator::assembler {

namespace {

using common::Symbol;

// None of the functions here files these bindings on its own account, so makePublic and makeExtern
// treat finding one as an internal error, not as a mistake in the source line.
bool impossibleBinding(const PackedBinding& binding) {
  return binding.is<DynamicInitializer>() || binding.is<HiddenRefReturn>();
}

// Files the value under the key at `at`, the first entry of the tree not
// before the key, so that the tree is searched once per definition; `local`
// tells whether the name is a local-label name.
void define(bool local, SymbolTree::iterator at, const SymbolKey& key, const Symbol& name,
            SymbolValue&& value, Environment& env) {
  // Must be computed before `value` is moved into the tree below. A label such as offset 4 in a
  // section qualifies; an equate to 3 does not, nor does a local label.
  const bool opensContext = value.svValue && value.svValue->is<expr::Reloc>() && !local;
  // `at` is not before the key, so if the key is not before `at` either, the two are equal and the
  // entry is overwritten; otherwise `at` is the right hint for the insertion.
  if (at != env.symbolTree.end() && !env.symbolTree.key_comp()(key, at->first))
    at->second = std::move(value);
  else
    env.symbolTree.emplace_hint(at, key, std::move(value));
  // From here on, local names get keys under this name, so the same local label can be used again
  // after the next non-local one.
  if (opensContext)
    env.lastSymbol = name;
}

// Applies `step` to each name in order, in place, stopping at the first
// failure, whose environment holds the names before it.
template <typename Step>
std::expected<Environment, SymbolFailure> forEachName(const std::vector<Symbol>& names,
                                                      Environment env, Step step) {
  // `env` is moved into the failure only after `step` has returned, so changes made by earlier
  // names survive: with names A, bad, C the failure holds A and C is never tried.
  for (const Symbol& name : names)
    if (std::optional<std::string> failed = step(name, env))
      return std::unexpected(SymbolFailure{std::move(env), std::move(*failed)});
  return env;
}

std::unexpected<SymbolFailure> failure(Environment env, std::string message) {
  return std::unexpected(SymbolFailure{std::move(env), std::move(message)});
}

} // namespace

namespace {

// What an attempt to define a name does where the environment stands; only
// the definition of an external symbol may be kept although it is refused.
enum class RefusedDefinition : std::uint8_t { Kept, Dropped };

// Defines the name in place: the refusal's message, or none.
std::optional<std::string> defineSymbol(const IsLocal& isLocal, const Symbol& name,
                                        SymbolValue&& value, Environment& env,
                                        RefusedDefinition refused) {
  // Comes before any lookup, so anonymous labels never meet the duplicate check and "-" can be
  // defined on many lines.
  if (isAnonymousLabel(env, name)) {
    env = recordPlusMinusLabel(name, value, std::move(env));
    return std::nullopt;
  }
  const bool local = isLocal(name);
  // A local name is filed under the pair of the last context and itself, a non-local one under its
  // name alone. The key has to be built before define can change env.lastSymbol.
  const SymbolKey key =
      local ? SymbolKey{LocalSymbolKey{env.lastSymbol, name}} : PlainSymbolKey{name};
  // lower_bound, not find, because the position serves both as the lookup result and as the
  // insertion hint in define.
  const auto found = env.symbolTree.lower_bound(key);
  if (found == env.symbolTree.end() || env.symbolTree.key_comp()(key, found->first)) {
    define(local, found, key, name, std::move(value), env);
    return std::nullopt;
  }
  const SymbolValue& old = found->second;
  // Declared public or weak but still without a value: the definition brings value and position,
  // the declaration keeps its say on the binding. A `.public` followed by a label thus ends as a
  // public symbol placed at the label's line.
  if (!old.svValue && (old.svBinding.is<Public>() || old.svBinding.is<Weak>())) {
    value.svBinding = old.svBinding;
    define(local, found, key, name, std::move(value), env);
    return std::nullopt;
  }
  // An external entry has a value, the reference to itself, so it needs its own case ahead of the
  // comparison of values. With Kept the new entry replaces the external one, binding included, and
  // the message is returned all the same.
  if (old.svBinding.is<Extern>()) {
    if (refused == RefusedDefinition::Kept)
      define(local, found, key, name, std::move(value), env);
    return "definition of external symbol " + showSymbol(name) +
           " (maybe it was meant to be public here?)";
  }
  // The same definition again is accepted and nothing is written, so the first position stays. An
  // equate to 3 given twice passes; 3 and then 4 is a duplicate. The test of `old` alone guards
  // both dereferences, since the presence of the two values was compared first.
  if (old.svValue.has_value() == value.svValue.has_value() &&
      (!old.svValue || *old.svValue == *value.svValue))
    return std::nullopt;
  return "duplicate symbol: " + showSymbol(name);
}

} // namespace

std::expected<std::pair<Environment, Symbol>, SymbolFailure>
addSymbol(const IsLocal& isLocal, const Symbol& name, SymbolValue value, Environment env) {
  // The refusal leaves `env` usable, because the work is done through a reference; it can
  // therefore be moved on into the failure.
  if (std::optional<std::string> refusal = addSymbolInPlace(isLocal, name, std::move(value), env))
    return failure(std::move(env), std::move(*refusal));
  return std::pair{std::move(env), name};
}

std::optional<std::string> addSymbolInPlace(const IsLocal& isLocal, const Symbol& name,
                                            SymbolValue value, Environment& env) {
  return defineSymbol(isLocal, name, std::move(value), env, RefusedDefinition::Kept);
}

std::optional<std::string> tryAddSymbol(const IsLocal& isLocal, const Symbol& name,
                                        SymbolValue value, Environment& env) {
  return defineSymbol(isLocal, name, std::move(value), env, RefusedDefinition::Dropped);
}

std::expected<Environment, SymbolFailure>
makePublic(const IsLocal& isLocal, const SymbolBinding& binding, const std::vector<Symbol>& names,
           const common::SourcePos& pos, Environment env) {
  return forEachName(
      names, std::move(env), [&](const Symbol& name, Environment& e) -> std::optional<std::string> {
        if (isLocal(name))
          return "local symbol " + showSymbol(name) + " cannot be made public";
        const SymbolKey key = newKeySymbol(isLocal, e, name);
        const auto found = e.symbolTree.find(key);
        if (found == e.symbolTree.end()) {
          // Filed without a value, at the position of the directive. A later definition fills it
          // in through defineSymbol and inherits this binding.
          e.symbolTree.emplace(key, SymbolValue{std::nullopt, binding, std::nullopt, pos});
          return std::nullopt;
        }
        SymbolValue& entry = found->second;
        if (impossibleBinding(entry.svBinding))
          common::internalError("makePublic: a symbol with a binding the assembler never makes: " +
                                showSymbol(name));
        // An entry that already has its definition changes only its binding; value and position
        // remain those of the definition.
        if (entry.svBinding.is<Local>()) {
          entry.svBinding = binding;
        } else if (entry.svBinding.is<Extern>()) {
          // The reference to itself has to go, or the symbol would count as defined. The type is
          // kept, and the position becomes that of this directive.
          entry = SymbolValue{std::nullopt, binding, entry.svType, pos};
        } else if (entry.svBinding.is<Weak>() && std::holds_alternative<Public>(binding)) {
          // Public wins over weak in either order: weak is raised here, and an entry already
          // public passes through unchanged when `.pubweak` names it.
          entry.svBinding = Public{};
        }
        return std::nullopt;
      });
}

std::expected<Environment, SymbolFailure> makeExtern(const IsLocal& isLocal,
                                                     const std::vector<Symbol>& names,
                                                     const common::SourcePos& pos,
                                                     Environment env) {
  return forEachName(
      names, std::move(env), [&](const Symbol& name, Environment& e) -> std::optional<std::string> {
        const std::string shown = showSymbol(name);
        if (isLocal(name))
          return "local symbol " + shown + " cannot also be external";
        const SymbolKey key = newKeySymbol(isLocal, e, name);
        const auto found = e.symbolTree.find(key);
        if (found == e.symbolTree.end()) {
          if (isAnonymousLabel(e, name))
            return "local label " + shown + " cannot be external";
          // The value is a reference to the name itself, which sets an external entry apart from a
          // public one still waiting for its value.
          e.symbolTree.emplace(key,
                               SymbolValue{expr::Identifier{name}, Extern{}, std::nullopt, pos});
          return std::nullopt;
        }
        const PackedBinding& binding = found->second.svBinding;
        if (impossibleBinding(binding))
          common::internalError("makeExtern: a symbol with a binding the assembler never makes: " +
                                shown);
        // Local is the binding a plain definition has, so this also catches `.extern` after an
        // ordinary label of the same name.
        if (binding.is<Local>())
          return "local symbol " + shown + " cannot also be external";
        if (binding.is<Public>())
          return "symbol " + shown + " cannot be both external from here and public";
        if (binding.is<Weak>())
          return "symbol " + shown + " cannot be both external from here and public weak";
        // A repeated `.extern` ends here and keeps the first position.
        return std::nullopt;
      });
}

Environment makeRequire(const IsLocal& isLocal, const std::vector<Symbol>& names,
                        const common::SourcePos& pos, Environment env) {
  for (const Symbol& name : names) {
    // Skipped without a message, unlike in makePublic and makeExtern, since this function has no
    // way to fail.
    if (isLocal(name))
      continue;
    // try_emplace leaves a known name as it is, whatever its binding, so requiring a symbol
    // defined earlier does not turn it external.
    env.symbolTree.try_emplace(newKeySymbol(isLocal, env, name), expr::Identifier{name}, Extern{},
                               std::nullopt, pos);
  }
  return env;
}

std::string hintedUndefinedSymbol(const Symbol& name, const Environment& env) {
  const std::string shown = showSymbol(name);
  // The lookup uses the lower-cased display form, so the keys of the hint table must be lower
  // case: "A" finds the hint under "a". The message below still shows the name as written.
  const auto hint = env.hintedBadSymbols.find(common::toLowerText(shown));
  if (hint == env.hintedBadSymbols.end())
    return "undefined symbol: " + shown;
  const std::string& h = hint->second;
  return h + " " + shown + " encountered in a context where it cannot be accepted as a " + h +
         " (or if it was a intended to be a symbol it is not defined)";
}

} // namespace vornale::translator::assembler
