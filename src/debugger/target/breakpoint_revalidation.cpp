#include "debugger/target/breakpoint_revalidation.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"

#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::target {

using namespace kernel::interaction;
using kernel::Breakpoint;

namespace {

// What one revalidation works with, and the messages it collects.
struct Revalidation {
  const ExpressionServices& services;
  const DebuggerConfig& config;
  const Driver& driver;
  const std::optional<SymbolAddressLookup>& symbolLookup;
  translator::clang::Endian endian;
  const LineResolver& lineResolver;
  const ReachabilityCheck& unreachable;
  std::vector<std::string> messages;
  // The breakpoints told disabled: they are listed so.
  std::set<kernel::BPId> disabledOnes;

  Breakpoint disabled(const Breakpoint& breakpoint, const std::string& reason) {
    messages.push_back("disabling breakpoint " + common::show(breakpoint.bpId) + ": " + reason);
    disabledOnes.insert(breakpoint.bpId);
    Breakpoint off = kernel::setbpAddresses(breakpoint, {});
    off.bpActive = false;
    return off;
  }

  // A location that the new program does not resolve: a planted breakpoint
  // loses its place, a pending one stays pending, untold.
  Breakpoint unresolved(const Breakpoint& breakpoint, const std::string& reason) {
    if (kernel::breakpointAddresses(breakpoint).empty())
      return breakpoint;
    return disabled(breakpoint, reason);
  }

  // The breakpoint at the addresses its location now resolves to, unless it
  // would never be reached there.
  Breakpoint planted(const Breakpoint& breakpoint, const std::vector<FullAddress>& addresses) {
    const Breakpoint placed = kernel::setbpAddresses(breakpoint, addresses);
    if (const std::optional<std::string> why = unreachable(kernel::breakpointAddresses(placed)))
      return disabled(breakpoint, *why);
    return placed;
  }

  Breakpoint atAddressExpression(const Breakpoint& breakpoint, const AddressLocation& location) {
    if (!location.context)
      return breakpoint;
    const kernel::ConditionEvalContext& context = *location.context;
    const std::expected<TypedTreePtr, std::string> tree =
        services.typeCheck(config, context, *location.address);
    if (!tree)
      return unresolved(breakpoint, tree.error());
    const std::expected<ConditionValue, std::string> value =
        services.evaluate(config, endian, driver.targetView, context, *location.address, *tree);
    // An expression that reads the machine (`$pc`, memory) gave the
    // address of the machine as it stood at the set, where the user meant
    // the breakpoint; the load has no such machine to read it in again, and
    // the place stays.
    if (!value && value.error() == expression::noCoreMessage)
      return planted(breakpoint, kernel::breakpointAddresses(breakpoint));
    if (!value)
      return unresolved(breakpoint, value.error());
    using Address = expression::AddressValue<expression::DQT>;
    if (const auto* address = std::get_if<Address>(&*value))
      return planted(breakpoint, {address->address});
    return unresolved(breakpoint, "requires address expression argument");
  }

  Breakpoint relocated(const Breakpoint& breakpoint) {
    if (!breakpoint.bpOriginalLocation)
      return breakpoint;
    return std::visit(common::overloaded{
                          [&](const FileLocation& location) {
                            if (!location.fileName)
                              return breakpoint;
                            const std::expected<std::vector<FullAddress>, std::string> addresses =
                                lineResolver(*location.fileName, location.line);
                            return addresses ? planted(breakpoint, *addresses)
                                             : unresolved(breakpoint, addresses.error());
                          },
                          [&](const SymbolLocation& location) {
                            if (!symbolLookup)
                              return unresolved(breakpoint, "no debug information");
                            const std::vector<FullAddress> addresses =
                                (*symbolLookup)(location.symbol);
                            return addresses.empty()
                                       ? unresolved(breakpoint, "symbol no longer exists")
                                       : planted(breakpoint, addresses);
                          },
                          [&](const AddressLocation& location) {
                            return atAddressExpression(breakpoint, location);
                          },
                          [&](const auto&) { return breakpoint; },
                      },
                      breakpoint.bpOriginalLocation->desc);
  }

  // The stored condition checked again in its own context; or the condition
  // given at the breakpoint's creation compiled at its address.
  Breakpoint rechecked(const Breakpoint& breakpoint) {
    if (const std::optional<kernel::CompiledCondition>& condition = breakpoint.bpCondition) {
      if (!condition->context)
        common::internalError("the condition of breakpoint " + common::show(breakpoint.bpId) +
                              " has no evaluation context");
      const std::expected<TypedTreePtr, std::string> tree =
          services.typeCheck(config, *condition->context, *condition->parsed);
      Breakpoint checked = breakpoint;
      if (tree) {
        checked.bpCondition->tree = *tree;
      } else {
        messages.push_back("removing condition for breakpoint " + common::show(breakpoint.bpId) +
                           ": " + tree.error());
        checked.bpCondition.reset();
      }
      return checked;
    }
    const auto& given = breakpoint._bpAttributes._conditionExprAttr;
    if (!given || !given->second || !breakpoint.bpAddress)
      return breakpoint;
    const ConditionContextPtr context = services.contextAt(*given->second, *breakpoint.bpAddress);
    const std::expected<TypedTreePtr, std::string> tree =
        services.typeCheck(config, *context, *given->first.parsed);
    if (!tree)
      return breakpoint;
    Breakpoint compiled = breakpoint;
    compiled.bpCondition =
        kernel::CompiledCondition{endian, given->first.parsed, given->first.text, *tree, context};
    return compiled;
  }
};

} // namespace

void revalidateBreakpointExpressions(const ExpressionServices& services,
                                     const DebuggerConfig& config, const Driver& driver,
                                     const std::optional<SymbolAddressLookup>& symbolLookup,
                                     translator::clang::Endian endian,
                                     const LineResolver& lineResolver,
                                     const ReachabilityCheck& unreachable) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const BreakpointTable before =
      atomically([&](Transaction& tx) { return rendezvous.currentBreakpoints.read(tx); });
  Revalidation revalidation{services,    config, driver, symbolLookup, endian, lineResolver,
                            unreachable, {},     {}};
  BreakpointTable revalidated;
  // The step, exit and semihosting breakpoints belong to the program and
  // are made afresh by each load: only the user's are resolved again.
  for (const auto& [id, breakpoint] : before)
    if (std::holds_alternative<kernel::BPNo>(id))
      revalidated.emplace(id, revalidation.rechecked(revalidation.relocated(breakpoint)));

  atomically([&](Transaction& tx) {
    // Only addresses and condition are written, and only into breakpoints
    // still there: edits made meanwhile by other threads stay.
    BreakpointTable current = rendezvous.currentBreakpoints.read(tx);
    std::vector<Breakpoint> moved;
    for (const auto& [id, breakpoint] : revalidated)
      if (const auto entry = current.find(id); entry != current.end()) {
        Breakpoint now = entry->second;
        const bool placesChanged =
            kernel::breakpointAddresses(now) != kernel::breakpointAddresses(breakpoint);
        now.bpAddress = breakpoint.bpAddress;
        now.bpMoreAddresses = breakpoint.bpMoreAddresses;
        now.bpCondition = breakpoint.bpCondition;
        if (revalidation.disabledOnes.contains(id))
          now.bpActive = false;
        if (placesChanged)
          moved.push_back(now);
        current.insert_or_assign(id, std::move(now));
      }
    rendezvous.currentBreakpoints.write(tx, std::move(current));
    bpsUpdated(tx, driver);
    for (const std::string& message : revalidation.messages)
      notify(tx, driver, noTokenPlus, StreamOutput{Stream::ConsoleStream, message});
    // Clients that keep their own breakpoint list learn each new place.
    const SourceUpgrade upgrade = rendezvous.upgradeLocationSource.read(tx);
    for (Breakpoint& breakpoint : moved)
      notify(tx, driver, noTokenPlus, NotifyBreakpointModified{std::move(breakpoint), upgrade});
  });
}

} // namespace vornale::debugger::target
