/*
 * Supplies the checks and small computations for placing a call's values: finding the function
 * type, marking the variadic position and merging alignments. A callee that is no pointer is an
 * internal error, while a missing function type ends in noFunctionShape from either lookup.
 */
#include "translator/compiler/cg/calling_convention_call.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/failure.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_show.hpp"

#include <algorithm>
#include <string>

namespace vornale::translator::compiler::cg::cc::cc_detail {

namespace {

constexpr std::string_view location = "Translator/Compiler/CG/CallingConvention";

[[noreturn]] void noFunctionShape() { nonExhaustive(location, "function stagedAllocationBlock"); }

} // namespace

Type declaredFunctionType(const QualType& calleeType) {
  const auto* pointer = std::get_if<Pointer<NoAnnotation>>(&typePart(calleeType));
  if (!pointer)
    common::internalError("not a function type: " + common::show(calleeType));
  const Type& pointee = typePart(*pointer->pointee);
  if (!std::holds_alternative<FunType<NoAnnotation>>(pointee))
    noFunctionShape();
  return pointee;
}

// The result refers into the argument, so the caller must keep that Type alive while using it.
const FunType<NoAnnotation>& passedFunctionType(const Type& transformed) {
  const auto* function = std::get_if<FunType<NoAnnotation>>(&transformed);
  if (!function)
    noFunctionShape();
  return *function;
}

std::vector<bool> variadicFlags(const IsVariadic& variadic, std::size_t count) {
  std::vector<bool> flags(count, false);
  if (variadic.unIsVariadic) {
    // Clamping comes before the unsigned cast, or -1 would turn huge and mark nothing. With count
    // 3, index 1 gives false, true, false; -1 marks the first; 3 marks none.
    const auto at = static_cast<std::uint64_t>(std::max<std::int64_t>(*variadic.unIsVariadic, 0));
    if (at < count)
      flags[at] = true;
  }
  return flags;
}

Alignment valueAlignment(Alignment own, const std::optional<Alignment>& paramAlign) {
  std::vector<Alignment> alignments{own};
  if (paramAlign)
    alignments.push_back(*paramAlign);
  return combinedAlignment(alignments);
}

// A result chain ending in resultOnStack yields AllocVoid instead, whereas one ending in
// overflowPush can yield AllocStack.
void resultInStack() { common::internalError("unexpected return value allocation in stack"); }

} // namespace vornale::translator::compiler::cg::cc::cc_detail
