#pragma once
// Calling conventions by staged allocation. A convention places each value
// of a call by handing its request down a chain of stages. A stage either
// decides the value's allocation or defers to the next stage, possibly after
// changing the allocation state; the chain's last stage always decides.
// The stages here manage the register list, void values and variadic
// arguments, choose registers in order or with back-filling, and push what
// is left onto the parameter block or fail. Then: the maker of conventions,
// and the choice of the convention that applies to a call.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/options/qualifier.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/cg/calling_convention_data.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::cc {

namespace cc_detail {
bool voidRequest(const Request& request);
// Whether the request's type may travel in a register: Signed, Unsigned,
// Float, Bool, Pointer, Reference or Enum once its typedefs are removed.
bool scalarRequest(const Request& request);
[[noreturn]] void stageFail(const Request& request);
[[noreturn]] void noRegisterList(std::string_view stage);
[[noreturn]] void notInParamRegisters();
[[noreturn]] void noConvention(common::options::Qualifier key);
// The key that the attributes name when exactly one of them names one.
std::optional<common::options::Qualifier>
attributeConventionKey(const std::vector<compiler::Attribute>& attributes);
// The key of the first AttrCallingConvention of the function type that the
// callee type points to, when it is one.
std::optional<common::options::Qualifier> typeConventionKey(const QualType& calleeType);
// The function type that the callee type points to, as it stands there;
// any other callee type is an internal error.
const QualType& calledFunctionType(const QualType& calleeType);
} // namespace cc_detail

// ---------------------------------------------------------------------------
// The stage contract

// A stage's answer when the next stage is to decide.
struct Defer {};
template <TargetRegister Reg> using StageResult = std::variant<Allocation<Reg>, Defer>;

// A stage reads the request and may replace fields of the state before it
// decides or defers. A final stage always decides.
template <TargetRegister Reg, common::Enumeration R>
using Stage = std::function<StageResult<Reg>(const Request&, SAState<Reg, R>&)>;
template <TargetRegister Reg, common::Enumeration R>
using FinalStage = std::function<Allocation<Reg>(const Request&, SAState<Reg, R>&)>;

// Whether a register suits a request, given the register widths in bytes.
template <TargetRegister Reg>
using FitTest = std::function<bool(const Request&, const ToSize&, const Reg&)>;
// What back-filling makes of the registers left after a choice.
template <TargetRegister Reg>
using ListTransform = std::function<std::vector<Reg>(std::vector<Reg>)>;

// The chain of the stages in order, ending in `last`: each request passes
// the stages until one decides, on a copy of the state that the stages
// change and that is returned with the allocation.
template <TargetRegister Reg, common::Enumeration R>
StageChain<Reg, R> stageChain(std::vector<Stage<Reg, R>> stages, FinalStage<Reg, R> last) {
  return [stages = std::move(stages), last = std::move(last)](const Request& request,
                                                              const SAState<Reg, R>& state) {
    SAState<Reg, R> next = state;
    for (const Stage<Reg, R>& stage : stages) {
      StageResult<Reg> answer = stage(request, next);
      if (auto* decided = std::get_if<Allocation<Reg>>(&answer))
        return std::pair{std::move(*decided), std::move(next)};
    }
    Allocation<Reg> decided = last(request, next);
    return std::pair{std::move(decided), std::move(next)};
  };
}

// ---------------------------------------------------------------------------
// The register list, void values, variadic arguments and overflow

// The registers with the parts of each pair before it: a register with both
// a low and a high half stands after the expansion of its low half and then
// of its high half. Order and repeats are kept.
template <TargetRegister Reg> std::vector<Reg> hiLoRegisterList(const std::vector<Reg>& registers) {
  std::vector<Reg> listed;
  for (const Reg& r : registers) {
    const std::optional<Reg> low = lowRegPart(r);
    const std::optional<Reg> high = highRegPart(r);
    if (low && high) {
      const std::vector<Reg> parts = hiLoRegisterList(std::vector<Reg>{*low, *high});
      listed.insert(listed.end(), parts.begin(), parts.end());
    }
    listed.push_back(r);
  }
  return listed;
}

// Installs the registers as the state's list when it has none (a present
// list, empty or not, stays), and defers.
template <TargetRegister Reg, common::Enumeration R>
Stage<Reg, R> regList(std::vector<Reg> registers) {
  return [registers = std::move(registers)](const Request&,
                                            SAState<Reg, R>& state) -> StageResult<Reg> {
    if (!state.registerList)
      state.registerList = registers;
    return Defer{};
  };
}

// A void value, a typedef of void included, goes nowhere; anything else is
// deferred.
template <TargetRegister Reg, common::Enumeration R> Stage<Reg, R> dropOnVoid() {
  return [](const Request& request, SAState<Reg, R>&) -> StageResult<Reg> {
    if (cc_detail::voidRequest(request))
      return Allocation<Reg>{AllocVoid{}};
    return Defer{};
  };
}

// At the first argument of the variable part the register list is emptied,
// so that it and every later value find no register; then defers.
template <TargetRegister Reg, common::Enumeration R> Stage<Reg, R> varargsDrop() {
  return [](const Request& request, SAState<Reg, R>& state) -> StageResult<Reg> {
    if (request.precedeDotDotDot)
      state.registerList = std::vector<Reg>{};
    return Defer{};
  };
}

// The last stage of a result chain: a result that found no register is
// returned on the stack and gets no place here.
template <TargetRegister Reg, common::Enumeration R> FinalStage<Reg, R> resultOnStack() {
  return [](const Request&, SAState<Reg, R>&) -> Allocation<Reg> { return AllocVoid{}; };
}

namespace cc_detail {

// The value pushed onto the parameter block, which grows by its slot.
template <TargetRegister Reg, common::Enumeration R>
Allocation<Reg> pushRequest(const Request& request, SAState<Reg, R>& state) {
  auto [location, block] = push(state.endian, request.reqType, state.sizeof_(request.reqType),
                                request.alignment, std::move(state.paramBlock));
  state.paramBlock = std::move(block);
  return AllocStack{std::move(location)};
}

} // namespace cc_detail

// The value pushed onto the parameter block; every later push lies beyond
// it.
template <TargetRegister Reg, common::Enumeration R> FinalStage<Reg, R> overflowPush() {
  return [](const Request& request, SAState<Reg, R>& state) {
    return cc_detail::pushRequest(request, state);
  };
}
// The same stage under its second name.
template <TargetRegister Reg, common::Enumeration R> FinalStage<Reg, R> overflow() {
  return overflowPush<Reg, R>();
}

// A value that no stage could place stops the compilation with the fatal
// error "stage fail: " and the request's text.
template <TargetRegister Reg, common::Enumeration R> FinalStage<Reg, R> overflowFail() {
  return [](const Request& request, SAState<Reg, R>&) -> Allocation<Reg> {
    cc_detail::stageFail(request);
  };
}

// The usedByCall of a convention whose calls use no register class.
template <RegClassKey K> inline const std::vector<K> noUsedByCall{};

// ---------------------------------------------------------------------------
// Choosing registers

namespace cc_detail {

// The registers without those that share an elementary part with `chosen`
// (`chosen` itself among them), in their order.
template <TargetRegister Reg>
std::vector<Reg> withoutOverlapping(const Reg& chosen, const std::vector<Reg>& registers) {
  const std::vector<Reg> taken = regParts(chosen);
  const auto overlaps = [&](const Reg& r) {
    const std::vector<Reg> parts = regParts(r);
    return std::any_of(parts.begin(), parts.end(), [&](const Reg& part) {
      return std::find(taken.begin(), taken.end(), part) != taken.end();
    });
  };
  std::vector<Reg> left;
  std::copy_if(registers.begin(), registers.end(), std::back_inserter(left),
               [&](const Reg& r) { return !overlaps(r); });
  return left;
}

// The state's register list; a register stage reached before any list was
// installed is an internal error.
template <TargetRegister Reg, common::Enumeration R>
const std::vector<Reg>& presentList(std::string_view stage, const SAState<Reg, R>& state) {
  if (!state.registerList)
    noRegisterList(stage);
  return *state.registerList;
}

} // namespace cc_detail

// The first register of the list that passes the fit test, taken with every
// register that overlaps it out of the list; the others keep their order.
// When none fits, or the value may not travel in a register (a struct,
// void, ...), the list is emptied for the rest of the run and the value is
// deferred.
template <TargetRegister Reg, common::Enumeration R> Stage<Reg, R> xregByOrder(FitTest<Reg> fit) {
  return
      [fit = std::move(fit)](const Request& request, SAState<Reg, R>& state) -> StageResult<Reg> {
        if (!cc_detail::scalarRequest(request)) {
          state.registerList = std::vector<Reg>{};
          return Defer{};
        }
        const std::vector<Reg>& alternatives = cc_detail::presentList("regByOrder", state);
        const auto chosen =
            std::find_if(alternatives.begin(), alternatives.end(),
                         [&](const Reg& r) { return fit(request, state.storageSizeOf, r); });
        if (chosen == alternatives.end()) {
          state.registerList = std::vector<Reg>{};
          return Defer{};
        }
        const Reg reg = *chosen;
        state.registerList = cc_detail::withoutOverlapping(reg, alternatives);
        return Allocation<Reg>{AllocReg<Reg>{reg}};
      };
}

template <TargetRegister Reg, common::Enumeration R> Stage<Reg, R> regByOrder() {
  return xregByOrder<Reg, R>(fits<Reg>);
}

// As xregByOrder, but a scalar that no register fits is pushed onto the
// parameter block here and the list stays as it was, so that a later value
// may still take a register. After a choice the list is the transform of
// the remaining registers without those that overlap the chosen one.
template <TargetRegister Reg, common::Enumeration R>
Stage<Reg, R> xregByBackfill(ListTransform<Reg> transform, FitTest<Reg> fit) {
  return [transform = std::move(transform), fit = std::move(fit)](
             const Request& request, SAState<Reg, R>& state) -> StageResult<Reg> {
    if (!cc_detail::scalarRequest(request)) {
      state.registerList = std::vector<Reg>{};
      return Defer{};
    }
    const std::vector<Reg>& alternatives = cc_detail::presentList("regByBackfill", state);
    const auto chosen = std::find_if(alternatives.begin(), alternatives.end(), [&](const Reg& r) {
      return fit(request, state.storageSizeOf, r);
    });
    if (chosen == alternatives.end())
      return cc_detail::pushRequest(request, state);
    const Reg reg = *chosen;
    std::vector<Reg> others(alternatives.begin(), chosen);
    others.insert(others.end(), std::next(chosen), alternatives.end());
    state.registerList = transform(cc_detail::withoutOverlapping(reg, others));
    return Allocation<Reg>{AllocReg<Reg>{reg}};
  };
}

template <TargetRegister Reg, common::Enumeration R> Stage<Reg, R> regByBackfill() {
  return xregByBackfill<Reg, R>([](std::vector<Reg> registers) { return registers; }, fits<Reg>);
}

// ---------------------------------------------------------------------------
// Conventions and their choice

// A convention of the given parts. paramRegIndex gives a register's
// position in paramRegisters, the later one for a register listed twice; a
// register not listed is an internal error.
template <RegClassKey K, TargetRegister Reg, common::Enumeration R>
CallingConvention<K, Reg, R>
newCallingConvention(StageChain<Reg, R> params, StageChain<Reg, R> result, std::vector<K> trashed,
                     std::vector<K> usedByCall, std::vector<Reg> paramRegisters,
                     std::vector<Reg> paramListResources, std::vector<Reg> resultRegisters,
                     NodeLabel callNodeLabel) {
  auto positions = std::make_shared<std::map<Reg, std::int64_t>>();
  for (std::size_t at = 0; at < paramRegisters.size(); ++at)
    positions->insert_or_assign(paramRegisters[at], static_cast<std::int64_t>(at));
  auto paramRegIndex = [positions = std::shared_ptr<const std::map<Reg, std::int64_t>>(
                            std::move(positions))](const Reg& reg) {
    const auto found = positions->find(reg);
    if (found == positions->end())
      cc_detail::notInParamRegisters();
    return found->second;
  };
  return {std::move(params),          std::move(result),         std::move(trashed),
          std::move(usedByCall),      std::move(paramRegisters), std::move(paramListResources),
          std::move(resultRegisters), std::move(paramRegIndex),  callNodeLabel};
}

// A target's conventions by the function qualifier that keys them.
template <RegClassKey K, TargetRegister Reg, common::Enumeration R>
using ConventionTable = std::map<common::options::Qualifier, CallingConvention<K, Reg, R>>;

// What the choice reads of the target's type configuration: the qualifier
// key of a function type.
template <typename T>
concept FunctionQualifierKeys = requires(const T& typeConfig, const QualType& type) {
  { typeConfig.funQualifierKey(type) } -> std::convertible_to<common::options::Qualifier>;
};
// ... of the compiler configuration: its type configuration.
template <typename C>
concept ConventionConfiguration = requires(const C& configuration, const QualType& type) {
  {
    configuration.targetTypeConfig.funQualifierKey(type)
    } -> std::convertible_to<common::options::Qualifier>;
};
// ... of a function declaration: its attributes.
template <typename D>
concept ConventionDeclaration = requires(const D& declaration) {
  { declaration._funAttributes } -> std::convertible_to<const std::vector<compiler::Attribute>&>;
};

// The qualifier key of the function type that the callee type points to,
// the typedefs of the callee type and of the function type looked through;
// the key is asked of the function type as it stands. A callee type of any
// other shape is an internal error.
template <FunctionQualifierKeys TypeConfig>
common::options::Qualifier callQualifierKey(const TypeConfig& typeConfig,
                                            const QualType& calleeType) {
  return typeConfig.funQualifierKey(cc_detail::calledFunctionType(calleeType));
}

// The convention of a call: by the one attribute of the declaration that
// names a convention (AttrIIgs, AttrMac); without exactly one, by the first
// AttrCallingConvention of the called function type; else by the function
// type's qualifier key. A key the table lacks is an internal error.
template <ConventionConfiguration Config, ConventionDeclaration Decl, RegClassKey K,
          TargetRegister Reg, common::Enumeration R>
CallingConvention<K, Reg, R>
selectCallingConvention(const Config& configuration, const ConventionTable<K, Reg, R>& table,
                        const QualType& calleeType, const std::optional<Decl>& declaration) {
  std::optional<common::options::Qualifier> key;
  if (declaration)
    key = cc_detail::attributeConventionKey(declaration->_funAttributes);
  if (!key)
    key = cc_detail::typeConventionKey(calleeType);
  if (!key)
    key = callQualifierKey(configuration.targetTypeConfig, calleeType);
  const auto found = table.find(*key);
  if (found == table.end())
    cc_detail::noConvention(*key);
  return found->second;
}

} // namespace vornale::translator::compiler::cg::cc
