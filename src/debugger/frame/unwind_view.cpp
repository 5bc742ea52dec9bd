/*
 * Derives a calling frame's view of a core from the register rules of that frame. callerView
 * returns a function that copies the live view and replaces its two register reads; memory access
 * and register writes stay the live view's. Each replaced read builds an UnwoundRegisters, whose
 * rules read the callee's view, compute from the CFA, fetch a saved copy from live memory or lead
 * on to another register. Failures travel back as error texts.
 */
#include "debugger/frame/unwind.hpp"

#include "common/integer.hpp"
#include "common/overloaded.hpp"

#include <memory>
#include <set>
#include <utility>

namespace vornale::debugger::frame {
namespace {

using translator::target::nut::Reg;
using ValueResult = std::expected<ViewValue, std::string>;
namespace dwarf = file::dwarf;

const std::string recordValueMessage = "cannot unwind a register from a record value";

// Holds references to the inputs and the core, so an object must not outlive either of them.
class UnwoundRegisters {
public:
  UnwoundRegisters(const CallerViewInputs& inputs, const target::Core& core)
      : inputs_(inputs), core_(core), live_(inputs.liveView(core)) {}

  // Split registers are joined from their parts, each by its rule.
  ValueResult value(Reg reg, const std::optional<common::RegisterSuffix>& suffix) const {
    // The first part that fails fails the whole register with its own error, so no half-joined
    // value comes out.
    const auto parts = inputs_.splitRegisterRule ? inputs_.splitRegisterRule(reg) : std::nullopt;
    if (!parts)
      return ruleValue(reg, suffix);
    std::vector<std::uint64_t> units;
    for (const Reg part : *parts) {
      const ValueResult value = ruleValue(part, suffix);
      if (!value)
        return value;
      const auto bits = rawValueBits(*value);
      if (!bits)
        return std::unexpected(recordValueMessage);
      units.push_back(*bits);
    }
    return assembled(units);
  }

  const TargetView& live() const { return live_; }

private:
  ValueResult ruleValue(Reg reg, const std::optional<common::RegisterSuffix>& suffix) const {
    // A register without a rule is an error; it is not taken to be unchanged.
    const auto rule = inputs_.rules.find(reg);
    if (rule == inputs_.rules.end())
      return std::unexpected("no register rule for: " + inputs_.registerText(reg));
    const auto unhandled = [&]() -> ValueResult {
      return std::unexpected("unhandled register rule for: " + inputs_.registerText(reg));
    };
    // With a CFA of 0x40 and an offset of -2, RR_Offset reads the register from memory at 0x3E,
    // while RR_ValOffset gives 0x3E itself. RR_Expr and RR_ValExpr differ in the same way.
    return std::visit(
        common::overloaded{
            [](const dwarf::RR_Undefined&) -> ValueResult {
              return std::unexpected(std::string("in register clobbered by call"));
            },
            [&](const dwarf::RR_SameValue&) -> ValueResult {
              // The call left the register alone, so the callee's view has the answer; if that
              // view is a derived one, it unwinds in its turn.
              return inputs_.calleeView(core_).registerValue(ViewRegisterArgument{reg, suffix});
            },
            [&](const dwarf::RR_Offset& r) { return fetch(reg, fromCfa(r.n)); },
            [&](const dwarf::RR_ValOffset& r) { return fromCfa(r.n); },
            [&](const dwarf::RR_Register<Reg>& r) -> ValueResult {
              // value() comes back into this visit for each link of the chain, so a loop is turned
              // down before it is entered.
              if (chainCycles(r.reg))
                return unhandled();
              return value(r.reg, suffix);
            },
            [&](const dwarf::RR_Expr<ViewValue>& r) { return fetch(reg, r.expr); },
            [&](const dwarf::RR_ValExpr<ViewValue>& r) -> ValueResult { return r.expr; },
            [&](const dwarf::RR_SavedRegisters&) { return unhandled(); },
            [&](const dwarf::RR_SavedReturn&) { return unhandled(); },
            [&](const dwarf::RR_SavedReturnInc&) { return unhandled(); },
            [&](const dwarf::RR_OffsetInc& r) -> ValueResult {
              // The saved copy is one below the register's value: a stored 0x2A gives 0x2B.
              const ValueResult saved = fetch(reg, fromCfa(r.n));
              if (!saved)
                return saved;
              return moved(*saved, 1);
            },
        },
        rule->second);
  }

  // The CFA moved by the offset, reduced to 64 bits.
  ValueResult fromCfa(const common::Integer& offset) const {
    return moved(inputs_.cfa, common::lowInt64(offset));
  }

  static ValueResult moved(const ViewValue& value, std::int64_t offset) {
    auto result = addToValue(value, offset);
    if (!result)
      return std::unexpected(recordValueMessage);
    return *std::move(result);
  }

  // The register's saved copy at the address, read whole.
  ValueResult fetch(Reg reg, const ValueResult& address) const {
    if (!address)
      return address;
    FullAddress at;
    // An address value keeps its own memory kind and bank; another value gives only a number,
    // which is taken as a data address.
    if (const auto* a = std::get_if<expression::AddressValue<expression::DQT>>(&*address)) {
      at = a->address;
    } else {
      const auto bits = rawValueBits(*address);
      if (!bits)
        return std::unexpected(recordValueMessage);
      at = inputs_.createAddress(MemoryKind::Data, *bits, std::nullopt);
    }
    const auto units = live_.readMemory(at, inputs_.regPushSize(reg));
    if (!units)
      return std::unexpected(units.error());
    return assembled(*units);
  }

  ViewValue assembled(const std::vector<std::uint64_t>& units) const {
    const auto number = static_cast<std::uint64_t>(inputs_.combineValueBytes(std::nullopt, units));
    return expression::AddressValue<expression::DQT>{
        expression::voidPointer<expression::DQT>(),
        inputs_.createAddress(MemoryKind::Data, number, std::nullopt)};
  }

  // Whether following register-to-register rules from the register comes
  // back to a register already passed.
  bool chainCycles(Reg start) const {
    // The start counts as passed, so a rule that names its own register is a loop too. With r1
    // kept in r2 and r2 in r1, the walk from r2 passes r1 and stops on meeting r2 again.
    std::set<Reg> passed{start};
    Reg current = start;
    for (;;) {
      const auto rule = inputs_.rules.find(current);
      if (rule == inputs_.rules.end())
        return false;
      const auto* next = std::get_if<dwarf::RR_Register<Reg>>(&rule->second);
      if (!next)
        return false;
      if (!passed.insert(next->reg).second)
        return true;
      current = next->reg;
    }
  }

  const CallerViewInputs& inputs_;
  const target::Core& core_;
  TargetView live_;
};

} // namespace

ViewFunction callerView(CallerViewInputs inputs) {
  // The returned functions outlive this call, so they share ownership of one set of inputs.
  const auto shared = std::make_shared<const CallerViewInputs>(std::move(inputs));
  return [shared](const target::Core& core) {
    const TargetView live = shared->liveView(core);
    TargetView view = live;
    // The core is captured by copy, since the view may be used after the reference passed in is
    // gone.
    view.registerValue = [shared, core](const ViewRegisterArgument& which) {
      return UnwoundRegisters(*shared, core).value(which.treg, which.suffix);
    };
    view.registerValues =
        [shared,
         core]() -> std::expected<std::vector<std::pair<ViewRegister, ViewValue>>, std::string> {
      const UnwoundRegisters registers(*shared, core);
      const auto listed = registers.live().registerValues();
      if (!listed)
        return std::unexpected(listed.error());
      std::vector<std::pair<ViewRegister, ViewValue>> unwound;
      // A register that cannot be unwound is left out, so one clobbered by the call does not cost
      // the whole list.
      for (const auto& [description, liveValue] : *listed)
        if (auto value = registers.value(description.treg, std::nullopt))
          unwound.emplace_back(description, *std::move(value));
      return unwound;
    };
    return view;
  };
}

} // namespace vornale::debugger::frame
