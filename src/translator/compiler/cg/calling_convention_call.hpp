#pragma once
// The staged allocation of one call: where its result and each of its
// parameters travel by the convention that applies, which target registers
// carry them, and the block of the arguments that are passed on the stack.
//
// The result and the parameters are allocated from one starting state,
// independently: a register the result takes stays free for the
// parameters, and nothing the result chain does to the state survives.
// The parameter chain threads one state through all parameters in order.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "common/enum.hpp"
#include "object/alignment.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/cg/calling_convention_data.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/normalize.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_layout.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::cc {

namespace cc_detail {
// The function type that the callee type points to, both typedef chains
// looked through. A callee type that is no pointer is the internal error
// "not a function type: " with its text; a pointee that is no function
// type is an internal failure too.
Type declaredFunctionType(const QualType& calleeType);
// The function type that the call's type transform gave; anything else is
// an internal failure.
const FunType<NoAnnotation>& passedFunctionType(const Type& transformed);
// The flag of each of `count` parameters: only the one at the position
// that the configuration names, a negative position counting as 0.
std::vector<bool> variadicFlags(const IsVariadic& variadic, std::size_t count);
// A value's own alignment combined with the block's parameter alignment.
Alignment valueAlignment(Alignment own, const std::optional<Alignment>& paramAlign);
[[noreturn]] void resultInStack();
} // namespace cc_detail

// What the allocation reads of the compiler configuration.
template <typename C>
concept CallAllocationConfig = requires(const C& config, const RecordInfos<QualType>& layouts,
                                        const QualType& type, const Type& functionType,
                                        common::BitSize bits, std::string_view tag) {
  { config.stackConfig } -> std::convertible_to<const StackConfiguration&>;
  { config.cendian } -> std::convertible_to<clang::Endian>;
  { config.alignType(layouts, type) } -> std::convertible_to<Alignment>;
  { config.storageSizeOf(bits) } -> std::convertible_to<common::StorageSize>;
  { config.sizeOf(tag, layouts, type) } -> std::convertible_to<common::StorageSize>;
  { config.typeSizeGrammarSafe(tag, type) } -> std::convertible_to<std::optional<common::BitSize>>;
  { config.variadicWithHidden(functionType) } -> std::convertible_to<IsVariadic>;
};

// ... and, for the questions about a call site, its convention choice and
// the rules that turn a declared function type into the one passed.
template <typename C>
concept CallSiteConfig = CallAllocationConfig<C> &&
    requires(const C& config, const QualType& type) {
  config.callingConvention.get();
  { config.byReference(type, std::nullopt) } -> std::convertible_to<PassStyle>;
  { config.hiddenReturn(type) } -> std::convertible_to<bool>;
};

// Orders items by where their values travel: those in registers first, by
// the convention's position of the register (a stable sort), then all
// others in their order. Only register allocations are asked for a
// position.
template <TargetRegister Reg> class ParamRegisterOrder {
public:
  explicit ParamRegisterOrder(std::function<std::int64_t(const Reg&)> paramRegIndex)
      : paramRegIndex_(std::move(paramRegIndex)) {}

  template <typename Item, typename AllocationOf>
  std::vector<Item> operator()(const AllocationOf& allocationOf, std::vector<Item> items) const {
    std::vector<std::pair<std::int64_t, Item>> inRegisters;
    std::vector<Item> others;
    for (Item& item : items) {
      const Allocation<Reg>& allocation = allocationOf(item);
      if (const auto* in = std::get_if<AllocReg<Reg>>(&allocation))
        inRegisters.emplace_back(paramRegIndex_(in->reg), std::move(item));
      else
        others.push_back(std::move(item));
    }
    std::stable_sort(inRegisters.begin(), inRegisters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> ordered;
    ordered.reserve(items.size());
    for (auto& [position, item] : inRegisters)
      ordered.push_back(std::move(item));
    for (Item& item : others)
      ordered.push_back(std::move(item));
    return ordered;
  }

private:
  std::function<std::int64_t(const Reg&)> paramRegIndex_;
};

// Where a call's values travel. One order serves every kind of item.
template <TargetRegister Reg, common::Enumeration R> struct CallAllocation {
  using Register = Reg;
  using FrameRegister = R;
  Allocation<Reg> resultAllocation;
  ParamRegisterOrder<Reg> order;
  // One per parameter of the function type as it is passed, in order.
  std::vector<Allocation<Reg>> parameterAllocations;
  // The parameter block as the last parameter left it.
  StackBlock<R> parameterBlock;
};

// The empty block of incoming parameters, from the one stack that holds
// ParametersIn; none or several are the internal error "bad newStackBlock
// request".
template <common::Enumeration R, CallAllocationConfig Config>
StackBlock<R> newArgStackBlock(const Config& config) {
  return newStackBlock<R>(config.stackConfig, StackRegionIdent::ParametersIn);
}

// The allocation of a call through the callee type (a pointer to a
// function type) by the convention, starting from `block0`. `transform`
// turns the declared function type into the one passed; the variadic
// position is asked of the declared one. Sizes are asked with the tags
// "cc2" (request widths), "cc" (bit widths) and "cc1" (stack pushes).
template <CallAllocationConfig Config, typename Transform, RegClassKey K, TargetRegister Reg,
          common::Enumeration R>
CallAllocation<Reg, R> stagedAllocationBlock(StackBlock<R> block0, const Config& config,
                                             const RecordInfos<QualType>& layouts,
                                             const Transform& transform, const QualType& calleeType,
                                             const CallingConvention<K, Reg, R>& convention) {
  const Type declared = cc_detail::declaredFunctionType(calleeType);
  const Type transformed = transform(config, declared);
  const FunType<NoAnnotation>& passed = cc_detail::passedFunctionType(transformed);

  const std::optional<Alignment> paramAlign = block0.blockParamAlign;
  const auto requestOf = [&](const QualType& type, bool precedeDotDotDot) {
    return Request{config.sizeOf("cc2", layouts, type), config.typeSizeGrammarSafe("cc", type),
                   type, cc_detail::valueAlignment(config.alignType(layouts, type), paramAlign),
                   precedeDotDotDot};
  };
  // The sizes reach only the chains run below; the state does not outlive
  // this call.
  const SAState<Reg, R> initial{
      std::nullopt, std::move(block0),
      [&](const QualType& type) { return config.sizeOf("cc1", layouts, type); },
      ToSize{config.storageSizeOf}, config.cendian};

  auto [resultAllocation, afterResult] =
      convention.result(requestOf(*passed.result, false), initial);
  if (!blockEmpty(afterResult.paramBlock))
    cc_detail::resultInStack();

  const std::vector<bool> flags =
      cc_detail::variadicFlags(config.variadicWithHidden(declared), passed.parameters.size());
  std::vector<Allocation<Reg>> parameterAllocations;
  parameterAllocations.reserve(passed.parameters.size());
  SAState<Reg, R> state = initial;
  for (std::size_t i = 0; i < passed.parameters.size(); ++i) {
    auto [allocation, next] = convention.params(requestOf(passed.parameters[i], flags[i]), state);
    parameterAllocations.push_back(std::move(allocation));
    state = std::move(next);
  }
  return {std::move(resultAllocation), ParamRegisterOrder<Reg>(convention.paramRegIndex),
          std::move(parameterAllocations), std::move(state.paramBlock)};
}

// stagedAllocationBlock from the configuration's empty block of incoming
// parameters.
template <CallAllocationConfig Config, typename Transform, RegClassKey K, TargetRegister Reg,
          common::Enumeration R>
CallAllocation<Reg, R> stagedAllocation(const Config& config, const RecordInfos<QualType>& layouts,
                                        const Transform& transform, const QualType& calleeType,
                                        const CallingConvention<K, Reg, R>& convention) {
  return stagedAllocationBlock(newArgStackBlock<R>(config), config, layouts, transform, calleeType,
                               convention);
}

// The function type as a call passes it: a hidden result pointer first
// where the configuration returns the result through one, then the
// parameters passed by reference where it says so (asked without a node).
template <CallSiteConfig Config> Type hiddenCallType(const Config& config, const Type& type) {
  return il::normalize_detail::hidden(
      [&](const QualType& t) {
        return config.byReference(t, std::nullopt) == PassStyle::ByReference;
      },
      config.hiddenReturn, type);
}

namespace cc_detail {

// The allocation of a call by the convention the configuration selects.
template <CallSiteConfig Config, typename Decl>
auto callSiteAllocation(const Config& config, const RecordInfos<QualType>& layouts,
                        const QualType& calleeType, const std::optional<Decl>& declaration) {
  const auto convention = config.callingConvention.get()(calleeType, declaration);
  return stagedAllocation(
      config, layouts, [](const Config& c, const Type& type) { return hiddenCallType(c, type); },
      calleeType, convention);
}

} // namespace cc_detail

// The enumeration numbers of the target registers that carry the call's
// result, and those of the registers that carry any of its parameters.
template <CallSiteConfig Config, typename Decl>
std::pair<IntSet, IntSet>
callReturnRegisters(const Config& config, const RecordInfos<QualType>& layouts,
                    const QualType& calleeType, const std::optional<Decl>& declaration) {
  const auto call = cc_detail::callSiteAllocation(config, layouts, calleeType, declaration);
  const auto& targetRegistersOf = config.regInfo.get()->riTargetRegisters.get();
  IntSet parameters;
  for (const auto& allocation : call.parameterAllocations)
    parameters = unite(parameters, allocSet(targetRegistersOf, allocation));
  return {allocSet(targetRegistersOf, call.resultAllocation), parameters};
}

// The block of the call's stack-passed arguments once they are pushed, in
// call order: those whose parameter is allocated on the stack, wherever it
// stands among the register ones (a back-filling convention may put a
// register parameter after a stack one), and every argument beyond the
// declared parameters. Sizes are asked with the tag "cfb".
template <CallSiteConfig Config, typename Decl, typename Tree>
auto callFrameBlock(const Config& config, const RecordInfos<QualType>& layouts,
                    const QualType& calleeType, const std::optional<Decl>& declaration,
                    const std::vector<Tree>& arguments) {
  const auto call = cc_detail::callSiteAllocation(config, layouts, calleeType, declaration);
  using Call = std::remove_cvref_t<decltype(call)>;
  using R = typename Call::FrameRegister;
  const auto onStack = [&](std::size_t i) {
    return i >= call.parameterAllocations.size() ||
           std::holds_alternative<AllocStack>(call.parameterAllocations[i]);
  };
  StackBlock<R> block = newArgStackBlock<R>(config);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!onStack(i))
      continue;
    const QualType type = il::nodeType(arguments[i]);
    const Alignment alignment =
        cc_detail::valueAlignment(config.alignType(layouts, type), block.blockParamAlign);
    block =
        push(config.cendian, type, config.sizeOf("cfb", layouts, type), alignment, std::move(block))
            .second;
  }
  return block;
}

} // namespace vornale::translator::compiler::cg::cc
