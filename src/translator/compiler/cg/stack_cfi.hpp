#pragma once
// The call-frame writer's view of the back end: the writer asks which stack
// holds a region, where the regions and the saved registers of a frame lie
// and how large a region is, and the frame queries answer. The rest of
// what it reads (the stack configuration, the rules at function entry, the
// sizes and debug contexts of the nodes) is handed over as it is.

#include "common/enum.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/cfi_write.hpp"
#include "file/dwarf/expression.hpp"
#include "object/expr/expr.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/stack_data.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace vornale::translator::compiler::cg {

// What the writer reads of the compiler configuration and of the nodes of
// the code, as the configuration hands it over.
template <common::Enumeration R, typename Ref, typename Node> struct CFIConfig {
  StackConfiguration stackConfig;
  std::map<R, file::dwarf::RegisterRule<R, file::dwarf::XDwarfExpr<Ref>>> initialRegisterCFI;
  // The size of a node's instruction, in code units.
  std::function<std::int64_t(const Node&)> instrSize;
  std::function<const file::dwarf::DebugContextCFI<R, Ref, StackFrames<R>>&(const Node&)> dctxNode;
};

namespace stack_cfi_detail {
[[noreturn]] void saveOffsetNotConstant(std::int64_t reg, StackRegionIdent region);
} // namespace stack_cfi_detail

// The number that an offset of a register's save slot holds; an offset
// that is not a constant is an internal error.
template <common::Enumeration R>
std::int64_t constantSaveOffset(const expr::Expr& offset, StackRegionIdent region, R reg) {
  if (const auto* v = offset.get<expr::Value>())
    return v->value;
  stack_cfi_detail::saveOffsetNotConstant(common::ordinal(reg), region);
}

// The writer's view: the frame queries, answering absent where stackOf
// and stackRegionSize would fail.
template <common::Enumeration R, typename Ref, typename Node>
file::dwarf::CFICompiler<R, Ref, StackFrames<R>, Node>
cfiCompilerFor(const CFIConfig<R, Ref, Node>& config) {
  using Frames = StackFrames<R>;
  return {
      [descriptions = config.stackConfig](StackRegionIdent region) {
        return stackOfPrime(region, descriptions);
      },
      config.instrSize,
      config.dctxNode,
      config.initialRegisterCFI,
      [](StackRegionIdent region, const Frames& frames) { return offsetTo(region, frames); },
      [](StackRegionIdent region, R reg, const Frames& frames) {
        return constantSaveOffset(offsetToSaveRegister(region, reg, frames), region, reg);
      },
      [](StackRegionIdent region, const Frames& frames) { return findStackOf(region, frames); },
      [](StackRegionIdent region, const Frames& frames) -> std::optional<std::int64_t> {
        const auto size = findStackRegionSize(region, frames);
        if (!size)
          return std::nullopt;
        return static_cast<std::int64_t>(size->unStorageSize);
      },
  };
}

} // namespace vornale::translator::compiler::cg
