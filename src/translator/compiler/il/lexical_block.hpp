#pragma once
// Lexical blocks of a function: the enclosing block and the variables each
// block declares.

#include "common/stepped_integer.hpp"
#include "object/il/enumeration.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornale::translator::compiler::il {

// Compared for equality only; enumerates as its integer.
struct LexicalBlockIdent {
  std::int64_t unLexicalBlockIdent;
  friend bool operator==(const LexicalBlockIdent&, const LexicalBlockIdent&) = default;
};

inline constexpr LexicalBlockIdent noLexicalBlockIdent{0};

struct LexicalBlock {
  std::optional<LexicalBlockIdent> _parentBlock;
  VarIdentSet _declaredVariables;
  friend bool operator==(const LexicalBlock&, const LexicalBlock&) = default;
};

inline const std::optional<LexicalBlockIdent>& parentBlock(const LexicalBlock& block) {
  return block._parentBlock;
}
inline LexicalBlock parentBlock(LexicalBlock block, std::optional<LexicalBlockIdent> parent) {
  block._parentBlock = parent;
  return block;
}
inline const VarIdentSet& declaredVariables(const LexicalBlock& block) {
  return block._declaredVariables;
}
inline LexicalBlock declaredVariables(LexicalBlock block, VarIdentSet variables) {
  block._declaredVariables = std::move(variables);
  return block;
}

// "(block n)", never parenthesised further.
void showsPrec(std::string& out, int prec, const LexicalBlockIdent& v);
// "LexicalBlock {_parentBlock = ..., _declaredVariables = fromList [...]}",
// parenthesised as a constructor argument.
void showsPrec(std::string& out, int prec, const LexicalBlock& block);

} // namespace vornale::translator::compiler::il

template <>
struct vornale::common::SteppedInteger<vornale::translator::compiler::il::LexicalBlockIdent> {
  static constexpr std::string_view typeName = "LexicalBlockIdent";
  static constexpr auto number =
      &vornale::translator::compiler::il::LexicalBlockIdent::unLexicalBlockIdent;
};
