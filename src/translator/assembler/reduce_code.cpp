#include "translator/assembler/reduce_code.hpp"

#include "object/symbol.hpp"
#include "translator/assembler/symbol_rules.hpp"

#include <algorithm>
#include <map>

namespace vornale::translator::assembler {

namespace reduce_code_detail {

std::optional<common::SourcePos> firstPosition(const Context& context) {
  // Every expression's reduction asks: a source line's stack is read where
  // it is, not copied.
  if (const SourceContext* source = context.source()) {
    if (source->ctxPos.empty())
      return std::nullopt;
    return source->ctxPos.front();
  }
  return contextSourcePos(context).front();
}

std::vector<std::size_t> fragmentRuns(const std::vector<std::size_t>& itemCounts,
                                      std::size_t minimumItems, std::size_t maximumRuns) {
  std::size_t total = 0;
  for (const std::size_t count : itemCounts)
    total += count;
  const std::size_t runs =
      std::clamp<std::size_t>(total / std::max<std::size_t>(minimumItems, 1), 1, maximumRuns);
  const std::size_t perRun = (total + runs - 1) / runs;
  std::vector<std::size_t> ends;
  std::size_t inRun = 0;
  for (std::size_t i = 0; i < itemCounts.size(); ++i) {
    inRun += itemCounts[i];
    if (inRun >= perRun && ends.size() + 1 < runs && i + 1 < itemCounts.size()) {
      ends.push_back(i + 1);
      inRun = 0;
    }
  }
  ends.push_back(itemCounts.size());
  return ends;
}

} // namespace reduce_code_detail

namespace {

// The node function of reduceDownExpr. The symbols whose values are being
// reduced form a path, so that a symbol met again on it is circular; the
// values found are kept for the rest of the reduction, so that symbols
// defined by repeated references to earlier ones cost one reduction each.
class DownResolver {
public:
  DownResolver(const std::optional<common::SourcePos>& position,
               const std::set<SectionName>& sections, const Environment& env)
      : position_(position), sections_(sections), env_(env) {}

  expr::Expr operator()(const expr::Expr& n) {
    if (const auto* key = n.get<expr::IdentifierKey>())
      return resolve(key->key);
    if (const auto* special = n.get<expr::SpecialIdentifier>()) {
      if (sections_.contains(sectionName(special->symbol.text())))
        return expr::baseReduce(n);
      return expr::Bottom{std::nullopt,
                          expr::exprError("undefined section: " + showSymbol(special->symbol))};
    }
    if (const auto* absloc = n.get<expr::Absloc>())
      return expr::baseReduce(expr::Value{static_cast<std::int64_t>(absloc->address)});
    return expr::baseReduce(n);
  }

private:
  expr::Expr resolve(const SymbolKey& key) {
    const common::Symbol name = keySymbol(key);
    if (std::find(path_.begin(), path_.end(), key) != path_.end())
      return expr::Bottom{std::nullopt, expr::exprError("circular expression related to symbol: " +
                                                        showSymbol(name))};
    if (const auto known = memo_.find(key); known != memo_.end())
      return known->second;
    const SymbolValue* symbol = findSymbol(key, env_);
    std::optional<SymbolValue> anonymous;
    if ((!symbol || !symbol->svValue) && std::holds_alternative<PlusMinusSymbolKey>(key) &&
        position_) {
      anonymous = lookupPlusMinusLabel(key, *position_, env_);
      symbol = anonymous ? &*anonymous : nullptr;
    }
    if (!symbol || !symbol->svValue)
      return expr::Bottom{std::nullopt, expr::exprError(hintedUndefinedSymbol(name, env_))};
    if (path_.size() >= maxSymbolNesting)
      return expr::Bottom{symbol->svPos, expr::exprError("symbol definitions nested too deeply: " +
                                                         showSymbol(name))};
    path_.push_back(key);
    expr::Expr value =
        expr::reduceExpr([this](const expr::Expr& e) { return (*this)(e); }, *symbol->svValue);
    path_.pop_back();
    if (const auto* bottom = value.get<expr::Bottom>(); bottom && !bottom->bottomLoc)
      value = expr::Bottom{symbol->svPos, bottom->bottomText};
    value = expr::baseReduce(value);
    memo_.insert_or_assign(key, value);
    return value;
  }

  const std::optional<common::SourcePos>& position_;
  const std::set<SectionName>& sections_;
  const Environment& env_;
  std::vector<SymbolKey> path_;
  std::map<SymbolKey, expr::Expr> memo_;
};

} // namespace

expr::Expr reduceDownExpr(const std::optional<common::SourcePos>& position,
                          const std::set<SectionName>& sections, const Environment& env,
                          const expr::Expr& e) {
  // A reference to a symbol whose value is a number or a location, what most
  // operands are, is that value, as the resolver would find it.
  if (const auto* reference = e.get<expr::IdentifierKey>())
    if (const SymbolValue* symbol = findSymbol(reference->key, env);
        symbol && symbol->svValue &&
        (symbol->svValue->is<expr::Value>() || symbol->svValue->is<expr::Reloc>()))
      return *symbol->svValue;
  DownResolver resolver(position, sections, env);
  return expr::reduceExpr([&resolver](const expr::Expr& n) { return resolver(n); }, e);
}

} // namespace vornale::translator::assembler
