/*
 * Writes symbol bindings, types, keys and pre-symbols as text and extracts the name from a key.
 * Each showsPrec appends to out and picks its branch by the variant's alternative, so an
 * alternative without a branch does not compile. The precedence is passed on only where there are
 * fields, since a bare name needs no parentheses.
 */
#include "translator/symbol.hpp"

#include "common/overloaded.hpp"

namespace vornale::translator {

using common::overloaded;
using common::showConstructor;

// One lambda serves every alternative because each has a name. Scope and context are dropped, so
// different keys may give the same symbol.
common::Symbol keySymbol(const SymbolKey& key) {
  return std::visit([](const auto& k) { return k.name; }, key);
}

void showsPrec(std::string& out, int prec, const SymbolBinding& v) {
  std::visit(overloaded{
                 [&](const Local&) { out += "Local"; },
                 [&](const Extern&) { out += "Extern"; },
                 [&](const Public&) { out += "Public"; },
                 [&](const Weak&) { out += "Weak"; },
                 [&](const DynamicInitializer& d) {
                   // The value -3 gives "DynamicInitializer (-3)", and at precedence 11 the whole
                   // is parenthesised as well.
                   showConstructor(out, prec, "DynamicInitializer", d.value);
                 },
                 [&](const HiddenRefReturn&) { out += "HiddenRefReturn"; },
             },
             v);
}

void showsPrec(std::string& out, int prec, const SymbolType& v) {
  std::visit(
      overloaded{
          [&](const SymObject&) { out += "SymObject"; },
          [&](const SymFunc&) { out += "SymFunc"; },
          [&](const SymSection&) { out += "SymSection"; },
          [&](const SymbolBucket& b) { showConstructor(out, prec, "SymbolBucket", b.number); },
      },
      v);
}

// The plain alternative is written as "SymbolKey", not under its type's name. An absent context is
// written as "Nothing".
void showsPrec(std::string& out, int prec, const SymbolKey& v) {
  std::visit(overloaded{
                 [&](const LocalSymbolKey& k) {
                   showConstructor(out, prec, "LocalSymbolKey", k.scope, k.name);
                 },
                 [&](const PlusMinusSymbolKey& k) {
                   showConstructor(out, prec, "PlusMinusSymbolKey", k.context, k.name);
                 },
                 [&](const PlainSymbolKey& k) { showConstructor(out, prec, "SymbolKey", k.name); },
             },
             v);
}

void showsPrec(std::string& out, int prec, const PreSymbol& v) {
  common::showRecord(out, prec, "PreSymbol", common::field("unPreSymbol", v.unPreSymbol));
}

} // namespace vornale::translator
