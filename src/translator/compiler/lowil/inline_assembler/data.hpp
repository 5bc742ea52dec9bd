#pragma once
// What the code generator learns from a target about the instructions of an
// inline assembly slice (their pseudo-instruction form, volatile operands,
// the branches among them), and the registers one slice writes, reads and
// destroys, with the text form the code-generator tree printer writes.

#include "common/show.hpp"
#include "object/expr/expr.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::lowil {

// I is the target's instruction form over an operand type, Cond its branch
// condition, Cop the code generator's operand.
template <template <typename> class I, typename Cond, typename Cop>
using InlineInstrBuilder = std::function<I<Cop>(const expr::Expr&)>;

struct InlineJump {
  expr::Expr target;
};
template <typename Cond> struct InlineCondJump {
  Cond condition;
  expr::Expr target;
};
template <template <typename> class I, typename Cond, typename Cop> struct InlineInstrJump {
  InlineInstrBuilder<I, Cond, Cop> instruction;
  expr::Expr target;
};
template <template <typename> class I, typename Cond, typename Cop> struct InlineCall {
  InlineInstrBuilder<I, Cond, Cop> instruction;
  expr::Expr target;
};
// The three forms whose target the instruction does not give.
struct InlineJumpElsewhere {};
template <typename Cond> struct InlineCondJumpElsewhere { Cond condition; };
struct InlineCallElsewhere {};

template <template <typename> class I, typename Cond, typename Cop>
using InlineBranch = std::variant<InlineJump, InlineCondJump<Cond>, InlineInstrJump<I, Cond, Cop>,
                                  InlineCall<I, Cond, Cop>, InlineJumpElsewhere,
                                  InlineCondJumpElsewhere<Cond>, InlineCallElsewhere>;

// Aop is the assembler's operand.
template <template <typename> class I, typename Cond, typename Cop, typename Aop>
struct InlineAssembler {
  std::function<I<Aop>(const I<Aop>&)> expandToPseudo;
  std::function<Cop(const Cop&)> applyVolatile;
  // Nothing for an instruction that is not a branch.
  std::function<std::optional<InlineBranch<I, Cond, Cop>>(const I<Cop>&)> branchInstruction;
};

// The named outputs and inputs of one slice and what it clobbers, over the
// target's register-class key K.
template <typename K> struct AssemblySliceResources {
  std::vector<std::pair<std::string, K>> outputResources;
  std::vector<std::pair<std::string, K>> inputResources;
  std::vector<K> clobbered;
};

namespace data_detail {

// "[(\"name\",key),...]": the names as quoted literals.
template <typename K> struct NamedResources {
  const std::vector<std::pair<std::string, K>>& pairs;
};

template <typename K> void showsPrec(std::string& out, int, const NamedResources<K>& named) {
  out += '[';
  bool first = true;
  for (const auto& [name, key] : named.pairs) {
    if (!first)
      out += ',';
    first = false;
    out += '(';
    common::showStringLiteral(out, name);
    out += ',';
    common::shows(out, 0, key);
    out += ')';
  }
  out += ']';
}

} // namespace data_detail

template <typename K>
void showsPrec(std::string& out, int prec, const AssemblySliceResources<K>& r) {
  common::showRecord(
      out, prec, "AssemblySliceResources",
      common::field("outputResources", data_detail::NamedResources<K>{r.outputResources}),
      common::field("inputResources", data_detail::NamedResources<K>{r.inputResources}),
      common::field("clobbered", r.clobbered));
}

} // namespace vornale::translator::compiler::lowil
