#pragma once
// The part of the assembler's symbol environment that the object writer
// reads: the symbol tree and its plain-symbol view. The environment's owning
// module takes them over; fields are those of the full records, in their
// order.

#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "translator/expr/expr.hpp"
#include "translator/symbol.hpp"

#include <map>
#include <optional>

namespace vornale::translator::assembler {

struct SymbolValue {
  std::optional<expr::Expr> svValue;
  SymbolBinding svBinding;
  std::optional<SymbolType> svType;
  common::Pos<> svPos;
};

struct Environment {
  std::map<SymbolKey, SymbolValue> symbolTree;
};

// Every named symbol, whatever its binding; local and anonymous labels are
// left out.
inline std::map<common::Symbol, SymbolValue> plainSymbolTree(const Environment& environment) {
  std::map<common::Symbol, SymbolValue> out;
  for (const auto& [key, value] : environment.symbolTree)
    if (const auto* plain = std::get_if<PlainSymbolKey>(&key))
      out.insert_or_assign(plain->name, value);
  return out;
}

} // namespace vornale::translator::assembler
