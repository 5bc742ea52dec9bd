#include "translator/compiler/analysis/var_interference.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

namespace vornale::translator::compiler::analysis::var_interference_detail {

void phiReached() { common::internalError("var interference unexpected node type"); }

void outputNotAVariable() {
  nonExhaustive("Translator/Compiler/Analysis/VarInterference:226:11-74", "function g");
}

void noBlock() {
  patternFailure("Translator/Compiler/Analysis/VarInterference:112:19-51", "Just block");
}

void noLiveEntry() {
  patternFailure("Translator/Compiler/Analysis/VarInterference:117:37-73", "Just alive");
}

} // namespace vornale::translator::compiler::analysis::var_interference_detail
