/*
 * Edits the breakpoint table kept in the driver's rendezvous, one transaction to each change, so a
 * concurrent reader sees it before or after a change but not halfway. Enabling and deleting go
 * through manipBreakpoints, which takes one step for a named breakpoint and another for the whole
 * table. Ignore counts and conditions go through withBreakpoint, which reads a record, lets a
 * callback rewrite it and stores the result. The two clear functions run inside a transaction that
 * the caller has opened, so the caller can join the removal with further work.
 */
#include "debugger/kernel/state.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

using interaction::BreakpointTable;
using interaction::RespNoBreakpoint;
using interaction::Response;

// An empty list means the whole table. With refuseMissing, one absent identity stops the edit
// before any step runs; without it, the present ones are changed and the others reported. Deleting
// {2, 9, 2} from a table of 1 and 2 gives {9} and no change in the first mode, and {9, 2} with 2
// gone in the second.
RespNoBreakpoint manipBreakpoints(const target::Driver& driver, const std::vector<BPId>& identities,
                                  const BreakpointStep& step, const AllBreakpointsStep& allStep,
                                  bool refuseMissing) {
  // A caller whose own filtering leaves no identities must not pass the result on here, as that
  // would reach all breakpoints.
  if (identities.empty()) {
    atomically([&](Transaction& tx) { allStep(tx, driver); });
    return RespNoBreakpoint{};
  }
  return atomically([&](Transaction& tx) {
    RespNoBreakpoint missing;
    if (refuseMissing) {
      // The check shares the transaction with the steps below, so no other thread can remove a
      // breakpoint between the two.
      const BreakpointTable table = driver.rendezvous->currentBreakpoints.read(tx);
      std::ranges::copy_if(identities, std::back_inserter(missing.breakpoints),
                           [&](const BPId& identity) { return !table.contains(identity); });
      if (!missing.breakpoints.empty())
        return missing;
    }
    // Under refuseMissing all identities were present at the check, so a failing step can only
    // come from a repeat, such as the second 2 in a delete of {2, 2}, and is not reported.
    for (const BPId& identity : identities)
      if (const target::BreakpointFound found = step(tx, driver, identity);
          !found && !refuseMissing)
        missing.breakpoints.push_back(found.error());
    return missing;
  });
}

RespNoBreakpoint enableBreakpoints(const target::Driver& driver,
                                   const std::vector<BPId>& identities, bool flag,
                                   bool refuseMissing) {
  // Takes the record by value, so hit counts, conditions and the other fields carry over. Both the
  // named and the whole-table path use it.
  const auto activated = [flag](Breakpoint breakpoint) {
    breakpoint.bpActive = flag;
    return breakpoint;
  };
  return manipBreakpoints(
      driver, identities,
      [&](Transaction& tx, const target::Driver& d, const BPId& identity) {
        // The spelled-out return type wraps the plain record in the optional that this callback
        // returns; it holds a value here in all cases.
        return target::updateBreakpoint(
            tx, [&](const Breakpoint& b) -> std::optional<Breakpoint> { return activated(b); }, d,
            identity);
      },
      [&](Transaction& tx, const target::Driver& d) {
        target::updateBreakpoints(tx, activated, d);
      },
      refuseMissing);
}

// Without refuseMissing a repeated identity comes back as missing, because its first removal has
// already taken it out.
RespNoBreakpoint deleteBreakpoints(const target::Driver& driver,
                                   const std::vector<BPId>& identities, bool refuseMissing) {
  return manipBreakpoints(driver, identities, target::removeBreakpoint, target::removeBreakpoints,
                          refuseMissing);
}

// Matches by the location the breakpoint was set with, not by its address. The result lists the
// removed identities in table order; removing none is an error.
std::expected<std::vector<BPId>, std::string>
clearBreakpoints(Transaction& tx, const ValueText& valueText, const LocationDescEquality& equal,
                 const DebuggerConfig& config, const target::Driver& driver,
                 const LocationDesc& location) {
  const std::vector<Breakpoint> removed = target::filterBreakpoints(
      tx,
      [&](const Breakpoint& breakpoint) {
        // The predicate names what stays. A breakpoint without an original location stays too, and
        // testing that first keeps the dereference valid.
        return !breakpoint.bpOriginalLocation || !equal(*breakpoint.bpOriginalLocation, location);
      },
      driver);
  if (removed.empty()) {
    const auto consoleAddress = [&](const FullAddress& address) {
      return config.showFullAddress(interaction::Interpreter::Console, address);
    };
    return std::unexpected("no breakpoint at " +
                           showLocationDesc(valueText, consoleAddress, location));
  }
  std::vector<BPId> identities;
  for (const Breakpoint& breakpoint : removed)
    identities.push_back(breakpoint.bpId);
  return identities;
}

// Removes a breakpoint when its original location satisfies setThere or when one of its addresses
// falls on one of the given places.
std::expected<std::vector<BPId>, std::string>
clearBreakpointsAt(Transaction& tx, const target::Driver& driver,
                   const target::BankAtAddress& bankAt, const std::vector<FullAddress>& addresses,
                   const std::function<bool(const LocationDesc&)>& setThere,
                   const std::string& shown) {
  // Both sides of the comparison go through breakpointPlace with the same bankAt, so they are
  // compared in one form. The set also folds addresses that share a place.
  std::set<FullAddress> places;
  for (const FullAddress& address : addresses)
    places.insert(target::breakpointPlace(address, bankAt));
  const std::vector<Breakpoint> removed = target::filterBreakpoints(
      tx,
      [&](const Breakpoint& breakpoint) {
        // A breakpoint with several addresses goes as soon as one matches. For one with none,
        // none_of is true over the empty range, so setThere alone decides.
        return !breakpoint.bpOriginalLocation ||
               (!setThere(*breakpoint.bpOriginalLocation) &&
                std::ranges::none_of(breakpointAddresses(breakpoint), [&](const FullAddress& at) {
                  return places.contains(target::breakpointPlace(at, bankAt));
                }));
      },
      driver);
  if (removed.empty())
    return std::unexpected("no breakpoint at " + shown);
  std::vector<BPId> identities;
  for (const Breakpoint& breakpoint : removed)
    identities.push_back(breakpoint.bpId);
  return identities;
}

std::pair<target::SourceUpgrade, BreakpointTable> breakpoints(const target::Driver& driver) {
  target::Rendezvous& rendezvous = *driver.rendezvous;
  // Reading both values in one transaction makes the pair describe a single moment.
  return atomically([&](Transaction& tx) {
    target::SourceUpgrade upgrade = rendezvous.upgradeLocationSource.read(tx);
    return std::pair{std::move(upgrade), rendezvous.currentBreakpoints.read(tx)};
  });
}

// Breakpoints that exist get their commands even when others in the list do not, so an error here
// does not mean that nothing changed.
std::expected<void, std::string> setBreakCommands(const target::Driver& driver,
                                                  const BreakpointCommands& commands,
                                                  const std::vector<std::string>& lines,
                                                  const std::vector<BPId>& identities,
                                                  const KernelState& state) {
  // A pointer avoids copying the list. It refers to the argument or to a vector owned by state,
  // and both outlive the call.
  const std::vector<BPId>* targets = &identities;
  if (identities.empty()) {
    if (!state._lastDefinedBreakpoints || state._lastDefinedBreakpoints->empty())
      return std::unexpected(std::string("no current breakpoint context"));
    targets = state._lastDefinedBreakpoints.get();
  }
  const RespNoBreakpoint missing = atomically([&](Transaction& tx) {
    RespNoBreakpoint absent;
    // Keyed by identity, so a breakpoint named twice is told once, and in identity order: {2, 5,
    // 1, 2} with 5 absent notifies 1, then 2.
    std::map<BPId, Breakpoint> changed;
    for (const BPId& identity : *targets) {
      const target::BreakpointFound found = target::updateBreakpoint(
          tx,
          [&](Breakpoint breakpoint) -> std::optional<Breakpoint> {
            breakpoint.bpCommands = commands;
            breakpoint.bpCommandLines = lines;
            changed.insert_or_assign(identity, breakpoint);
            return breakpoint;
          },
          driver, identity);
      if (!found)
        absent.breakpoints.push_back(found.error());
    }
    // Clients that keep their own breakpoint list learn of the new commands.
    const target::SourceUpgrade upgrade = driver.rendezvous->upgradeLocationSource.read(tx);
    for (auto& [identity, breakpoint] : changed)
      target::notify(tx, driver, interaction::noTokenPlus,
                     interaction::NotifyBreakpointModified{std::move(breakpoint), upgrade});
    return absent;
  });
  const std::vector<BPId>& absent = missing.breakpoints;
  if (absent.empty())
    return {};
  // Repeats count separately, so {5, 5} takes the plural form below.
  if (absent.size() == 1)
    return std::unexpected("breakpoint " + common::show(absent.front()) + " does not exist");
  std::vector<std::string> shown;
  for (const BPId& identity : absent)
    shown.push_back(common::show(identity));
  return std::unexpected("breakpoints " + common::intercalateCommaAnd(shown) + " does not exist");
}

// The callback returns an answer with the new record, or an error, in which case nothing is
// written and the table stays as it was. Reading and writing share a transaction, so no concurrent
// edit is lost.
std::expected<Response, std::string>
withBreakpoint(const target::Driver& driver, const BPId& identity, const BreakpointUpdate& update) {
  // Internal breakpoints such as BPStep stop here, before the table is looked at, even if present.
  const auto* number = std::get_if<BPNo>(&identity);
  if (!number)
    common::internalError("withBreakpoint: not a user breakpoint: " + common::show(identity));
  return atomically([&](Transaction& tx) -> std::expected<Response, std::string> {
    target::Rendezvous& rendezvous = *driver.rendezvous;
    BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
    const auto entry = table.find(identity);
    if (entry == table.end())
      return std::unexpected("no breakpoint number " + std::to_string(number->number));
    auto updated = update(entry->second);
    if (!updated)
      return std::unexpected(std::move(updated.error()));
    table.insert_or_assign(identity, std::move(updated->second));
    rendezvous.currentBreakpoints.write(tx, std::move(table));
    // Belongs to the same transaction as the write, so the new table and the news of its edit
    // become visible together.
    target::breakpointsEdited(tx, driver);
    return std::move(updated->first);
  });
}

std::expected<Response, std::string> setIgnore(const BPId& identity, std::int64_t count,
                                               const target::Driver& driver) {
  return withBreakpoint(driver, identity, [&](Breakpoint breakpoint) {
    breakpoint.bpIgnoreCount = count;
    return std::expected<std::pair<Response, Breakpoint>, std::string>(
        std::pair{Response{interaction::RespIgnore{identity, count}}, std::move(breakpoint)});
  });
}

// Three cases: no condition clears, a breakpoint without an address stores the condition
// unchecked, and one with an address has it type-checked and compiled at once. When a condition is
// given, its parsed expression must not be null, as the compiling path dereferences it.
std::expected<Response, std::string> setCondition(const DebuggerConfig& config,
                                                  const KernelState& state, const BPId& identity,
                                                  const std::optional<WrittenCondition>& condition,
                                                  const target::Driver& driver) {
  using Updated = std::expected<std::pair<Response, Breakpoint>, std::string>;
  return withBreakpoint(driver, identity, [&](Breakpoint breakpoint) -> Updated {
    if (!condition) {
      // Both forms are reset because the condition may be compiled or still waiting for an
      // address, depending on when it was set.
      breakpoint.bpCondition.reset();
      breakpoint._bpAttributes._conditionExprAttr.reset();
      return std::pair{Response{interaction::RespUnconditional{identity}}, std::move(breakpoint)};
    }
    if (!breakpoint.bpAddress) {
      // Checked when the location resolves, in the scope of the address it
      // resolves to.
      breakpoint._bpAttributes._conditionExprAttr.emplace(
          *condition, ConditionContextFunction(locationEvalContextOf(state)));
      return std::pair{Response{interaction::RespDone{}}, std::move(breakpoint)};
    }
    // Shared ownership lets the compiled condition keep the context that its tree was built
    // against for as long as the breakpoint holds it.
    auto context = std::make_shared<const ConditionEvalContext>(
        locationEvalContext(state, *breakpoint.bpAddress));
    // A type error leaves through withBreakpoint's error path, so the earlier condition survives.
    auto tree = expression::buildTree(config, *context, *condition->parsed);
    if (!tree)
      return std::unexpected(std::move(tree.error()));
    // Byte order is taken from the state now and stored with the tree. The context is moved last,
    // when nothing else here needs it.
    breakpoint.bpCondition = CompiledCondition{
        currentEndian(state), condition->parsed, condition->text,
        std::make_shared<const expression::TypedTree>(std::move(*tree)), std::move(context)};
    return std::pair{Response{interaction::RespDone{}}, std::move(breakpoint)};
  });
}

} // namespace vornale::debugger::kernel
