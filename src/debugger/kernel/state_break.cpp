/*
 * Turns break commands into numbered breakpoints. setBreakpoint screens the options, a context
 * step supplies the command's context, Resolution maps the location to addresses, and
 * createBreakpointAt or createPending fills the record that insertNumbered enters in the table.
 * The kernel state is moved through each of these steps and handed back with success and refusal
 * alike, so a caller must go on from the returned state. Inside, a refusal also says whether it is
 * final, which decides if a pending breakpoint may follow. The address helpers further down also
 * serve queries that take no breakpoint number.
 */
#include "debugger/kernel/state.hpp"

#include "common/enum.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/code_space.hpp"
#include "debugger/kernel/rpn_steps.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/transaction.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/instruction.hpp"
#include "object/symbol.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

using translator::target::nut::Reg;

namespace {

using Options = std::vector<BreakpointCreateAttribute>;

// Whether the payload-free option is among the options, as the target
// judges options equal.
template <typename Option>
bool given(const TargetFacilities& facilities, const Options& options, Option option) {
  const BreakpointCreateAttribute wanted{option};
  return std::ranges::any_of(options, [&](const BreakpointCreateAttribute& candidate) {
    return facilities.optionEqual(candidate, wanted);
  });
}

// Why no breakpoint was made. A location that the loaded program does not
// resolve, or a condition that does not check there, may come right with a
// program loaded later, so a pending breakpoint may wait for it; an address
// that no program makes reachable is refused for good.
struct Refusal {
  std::string why;
  // Read by setBreakpoint before it considers a pending breakpoint. The default of false leaves
  // that way open.
  bool final = false;
};

// A creation as this module carries it: the refusal with its kind.
using Attempt = std::pair<std::expected<CreatedBreakpoint, Refusal>, KernelState>;

// The callers' form of an attempt: a refusal is its reason alone.
CreationResult reported(Attempt attempt) {
  if (attempt.first)
    return {std::move(*attempt.first), std::move(attempt.second)};
  // The kind of refusal is lost here, so the choice for or against a pending breakpoint has to be
  // made before this call.
  return {std::unexpected(std::move(attempt.first.error().why)), std::move(attempt.second)};
}

// Inserts the breakpoint under its number with `breakpointsUpdated` raised,
// reading the source upgrade and the table in the same transaction, and
// gives the state with the number taken.
Attempt insertNumbered(const Breakpoint& breakpoint, KernelState state) {
  // The caller has already set bpId from the head of the counter. The counter moves on only after
  // this insertion: with 1 at its head, the breakpoint goes in as 1 and the next creation finds 2.
  auto [upgrade, table] = target::insertBreakpointTable(*state._driver, breakpoint);
  state._breakpointCounter = state._breakpointCounter.rest();
  // A new list replaces the old one instead of growing it, so it names just this breakpoint.
  // Copies of the earlier state keep their own list.
  state._lastDefinedBreakpoints =
      std::make_shared<const std::vector<BPId>>(std::vector<BPId>{breakpoint.bpId});
  return {CreatedBreakpoint{std::move(table), std::move(upgrade), breakpoint}, std::move(state)};
}

// A refusal that is not final, with the state handed back as it came. The breakpoint counter is
// untouched, so the next creation gets the number this one would have had.
Attempt refused(std::string why, KernelState state) {
  return {std::unexpected(Refusal{std::move(why)}), std::move(state)};
}

// The single place that takes a number for a resolved breakpoint, at one
// address or more; its condition is checked in the scope of the first. An
// address past the code space, in a bank that its page does not hold or of
// RPN steps is refused for good.
Attempt createBreakpointAt(const TargetFacilities& facilities,
                           const BreakpointCallBackPtr& callBack, const Options& options,
                           KernelState state, const std::vector<FullAddress>& addresses,
                           const LocationDesc& recorded) {
  // The addresses are checked before any option is decoded. The order of the checks also fixes
  // which reason is reported when an address fails more than one of them.
  if (auto outside = codeSpaceRefusal(facilities.config, addresses))
    return {std::unexpected(Refusal{std::move(*outside), true}), std::move(state)};
  if (auto absent = bankRefusal(facilities.config, *state._driver, addresses))
    return {std::unexpected(Refusal{std::move(*absent), true}), std::move(state)};
  // Setting the addresses also turns them into code addresses: 0x42 in data space, bank 1, becomes
  // 0x42 in code, bank 1. The next check therefore reads them back from the breakpoint instead of
  // using the list passed in.
  Breakpoint breakpoint = setbpAddresses(Breakpoint{}, addresses);
  if (auto rpn = rpnStepsRefusal(facilities.config, *state._driver, state._debugInfo.get(),
                                 breakpointAddresses(breakpoint)))
    return {std::unexpected(Refusal{std::move(*rpn), true}), std::move(state)};
  auto [decoded, failures] =
      attributeDecode(options, ConditionContextFunction(locationEvalContextOf(state)));
  // The number is only read here. A condition refused below returns before insertNumbered advances
  // the counter, so no gap appears in the numbering.
  breakpoint.bpId = state._breakpointCounter.first();
  if (const auto& condition = decoded._conditionExprAttr) {
    // Shared ownership lets the compiled condition keep the very context its tree was typed in.
    // The dereference relies on there being at least one address.
    auto context = std::make_shared<const ConditionEvalContext>(
        locationEvalContext(state, *breakpoint.bpAddress));
    // Typing the condition now refuses a bad one at creation. With no program loaded, `notvisible
    // == 1` fails here, and because that refusal is not final, setBreakpoint may still keep the
    // condition in a pending breakpoint.
    auto tree = expression::buildTree(facilities.config, *context, *condition->first.parsed);
    if (!tree)
      return refused(std::move(tree.error()), std::move(state));
    breakpoint.bpCondition = CompiledCondition{
        currentEndian(state), condition->first.parsed, condition->first.text,
        std::make_shared<const expression::TypedTree>(std::move(*tree)), std::move(context)};
  }
  // Without options a breakpoint is active, kept after it is hit, and has an ignore count of 0.
  // Each option moves one of these away from its default.
  breakpoint.bpActive = !given(facilities, options, DisabledBreakpoint{});
  breakpoint.bpKeepStatus = given(facilities, options, TemporaryBreakpoint{})
                                ? BreakpointKeepStatus::BreakpointDelete
                                : BreakpointKeepStatus::BreakpointKeep;
  // The location is kept as it was described, beside the addresses it gave. A data address stays a
  // data address here, although bpAddress holds the code one.
  breakpoint.bpOriginalLocation = std::make_shared<const LocationDesc>(recorded);
  breakpoint.bpIgnoreCount = decoded._ignoreCountAttr.value_or(0);
  breakpoint.bpThread = decoded._specificThreadAttr;
  breakpoint.bpCallBack = callBack;
  // Moved last, because the ignore count and the thread are read out of the decoded options just
  // above.
  breakpoint._bpAttributes = std::move(decoded);
  return insertNumbered(breakpoint, std::move(state));
}

// A breakpoint without an address, left to run control to resolve when a
// program that has the location is loaded.
Attempt createPending(const BreakpointCallBackPtr& callBack, const Options& options,
                      const LocationDesc& location, KernelState state) {
  // bpAddress and bpCondition stay empty, which sets a pending breakpoint apart from one made by
  // createBreakpointAt.
  Breakpoint breakpoint;
  breakpoint.bpId = state._breakpointCounter.first();
  // A pending breakpoint starts active and kept whatever the options ask. An ignore count of 4
  // likewise waits in _bpAttributes while bpIgnoreCount keeps its default of 0.
  breakpoint.bpActive = true;
  breakpoint.bpKeepStatus = BreakpointKeepStatus::BreakpointKeep;
  breakpoint.bpOriginalLocation = std::make_shared<const LocationDesc>(location);
  breakpoint.bpCallBack = callBack;
  // There is no address to take a scope from, so the context function is empty and the condition
  // is carried along as an attribute, neither typed nor compiled.
  breakpoint._bpAttributes = attributeDecode(options, ConditionContextFunction{}).first;
  return insertNumbered(breakpoint, std::move(state));
}

// Why a breakpoint cannot be kept for the thread: the running program has
// no thread of that number. Before the program runs no thread exists yet,
// and the number waits for the thread that starts with it.
std::optional<std::string> unknownThread(const target::Driver& driver, std::int64_t thread) {
  // Both reads share one transaction, so the answer describes a single moment: the program cannot
  // start or end between the test for it and the look at its threads.
  return atomically([&](Transaction& tx) -> std::optional<std::string> {
    if (!target::programExists(tx, driver) ||
        driver.rendezvous->threadMap.read(tx).contains(ThreadId::of(thread)))
      return std::nullopt;
    return "invalid thread id: " + std::to_string(thread);
  });
}

// The context of expressions that name no frame: the global scope.
ConditionEvalContext globalContext(const KernelState& state) {
  return ConditionEvalContext{state._valueHistory ? *state._valueHistory : noValueHistory,
                              state._debugInfo, expression::globalContext()};
}

// The address value of the expression in the global scope, through the view
// given, on the context's core.
std::expected<FullAddress, std::string>
evaluatedAddress(const TargetFacilities& facilities, const interaction::CommandContext& context,
                 const KernelState& state, const frame::ViewFunction& view,
                 const expression::ParsedExpression<Reg>& expression) {
  // The one scope serves both typing and evaluation, so a name means the same thing in the tree
  // and in the value.
  const ConditionEvalContext scope = globalContext(state);
  auto tree = expression::buildTree(facilities.config, scope, expression);
  if (!tree)
    return std::unexpected(std::move(tree.error()));
  auto value = expression::evaluateExpression(
      file::dwarf::registerOfOrdinal<Reg>, facilities.registerName, facilities.config,
      currentEndian(state), view, context.coreContext, scope, expression, tree->tree);
  if (!value)
    return std::unexpected(std::move(value.error()));
  // An expression can be well typed and still give something other than an address. Such a value
  // is refused here, not converted to an address.
  const auto* address = std::get_if<expression::AddressValue<expression::DQT>>(&*value);
  if (!address)
    return std::unexpected(std::string("requires address expression argument"));
  return address->address;
}

// Resolving a location description to the one address of a new breakpoint.
class Resolution {
public:
  // The incoming state is moved into state_ first, so the default view has to come from state_ and
  // not from the parameter. This works because state_ is declared before registers_, and members
  // are initialized in order of declaration. The other arguments are held by reference and must
  // outlive the object.
  Resolution(const TargetFacilities& facilities, const BreakpointCallBackPtr& callBack,
             const Options& options, const interaction::CommandContext& context, KernelState state,
             const std::optional<frame::ViewFunction>& registers)
      : facilities_(facilities), callBack_(callBack), options_(options), context_(context),
        state_(std::move(state)), registers_(registers.value_or(state_._driver->targetView)) {}

  // Good for one call: each branch ends by moving state_ into the returned attempt, which leaves
  // the object without a usable state.
  Attempt resolve(const LocationDesc& location) {
    return std::visit(
        common::overloaded{
            [&](const SpecificLocation& specific) { return create(specific.address, location); },
            [&](const SymbolLocation& symbol) { return atSymbol(symbol, location); },
            [&](const AddressLocation& expression) {
              // The recorded location keeps the expression and its context, not the address found,
              // so it can be evaluated again.
              return atExpression(*expression.address, registers_, [&](const FullAddress&) {
                return LocationDesc{AddressLocation{
                    expression.address, std::make_shared<const ConditionEvalContext>(global())}};
              });
            },
            [&](const FileLocation& file) {
              if (file.fileName)
                return atLine(*file.fileName, file.line);
              // A line without a file is taken in the current source file. Only the file name is
              // used from the current position; the line is the one in the command.
              const auto current = currentSourceLocation(state_);
              if (!current)
                return fail(noCurrentSourceFile);
              return atLine(current->posFile._sourceFilename, file.line);
            },
            [&](const BreakHere&) { return here(); },
        },
        location.desc);
  }

private:
  static constexpr const char* noCurrentSourceFile = "no current source file";

  Attempt create(const std::vector<FullAddress>& addresses, const LocationDesc& recorded) {
    return createBreakpointAt(facilities_, callBack_, options_, std::move(state_), addresses,
                              recorded);
  }
  Attempt create(const FullAddress& address, const LocationDesc& recorded) {
    return create(std::vector<FullAddress>{address}, recorded);
  }
  Attempt fail(std::string why) { return refused(std::move(why), std::move(state_)); }

  // The context of expressions that name no frame: the global scope.
  ConditionEvalContext global() const { return globalContext(state_); }

  Attempt atSymbol(const SymbolLocation& symbol, const LocationDesc& location) {
    // One name can give several addresses, as with local labels in two objects. They all go into
    // one breakpoint under one number.
    const std::vector<FullAddress> addresses =
        symbolBreakpointAddresses(state_._debugInfo.get(), symbol.symbol);
    if (addresses.empty())
      return fail("unknown label: " + translator::showSymbol(symbol.symbol));
    return create(addresses, location);
  }

  Attempt atLine(const std::string& file, std::int64_t line) {
    // Missing debug information or an unknown line gives a refusal that is not final, since a
    // program loaded later may supply the line.
    const auto addresses = sourceLineAddress(state_._debugInfo.get(), file, line);
    if (!addresses)
      return fail(addresses.error());
    // The file is recorded by name even when the command gave only a line, so the breakpoint does
    // not drift when the current source file changes.
    return create(*addresses, LocationDesc{FileLocation{file, line}});
  }

  // The address the expression evaluates to, through the view given, on
  // the command's core.
  Attempt atExpression(const expression::ParsedExpression<Reg>& expression,
                       const frame::ViewFunction& view,
                       const std::function<LocationDesc(const FullAddress&)>& recorded) {
    auto address = evaluatedAddress(facilities_, context_, state_, view, expression);
    // Registers refused while the thread runs, or read with no program
    // running, name no place that a program loaded later could resolve.
    if (!address && (address.error() == selectedThreadRunningText ||
                     address.error() == expression::noCoreMessage))
      return {std::unexpected(Refusal{std::move(address.error()), true}), std::move(state_)};
    if (!address)
      return fail(std::move(address.error()));
    // The callback may read state_, as it does for address expressions. It runs while the
    // arguments are evaluated, before the body of create moves the state away.
    return create(*address, recorded(*address));
  }

  // Tries three places in turn: the pc of a selected caller's frame, the current source line, and
  // the raw address of the current thread. The first one that applies decides, even if it then
  // fails to resolve.
  Attempt here() {
    // A caller's frame selected: where that frame returns to.
    if (const auto& thread = context_.threadContext; thread && thread->_frameContext) {
      const FrameContext& frames = *thread->_frameContext;
      const auto selected = frames._frames.find(frames._activeFrame);
      // Frame 0 is the innermost one and is left to the source line below. With frame 1 active,
      // the pc seen through that frame's view is the point in the caller where execution resumes.
      if (frames._activeFrame.value() > 0 && selected != frames._frames.end()) {
        std::vector<Reg> pcs;
        // The register is found by its name among the target's registers. Exactly one must match,
        // since with none or two there is no telling which to read.
        std::ranges::copy_if(facilities_.registers, std::back_inserter(pcs),
                             [&](const Reg& reg) { return facilities_.registerName(reg) == "pc"; });
        if (pcs.size() != 1)
          return fail("no pc register?");
        // Wrapping the register in an expression sends it down the same path as an address the
        // user typed, including the final refusal when registers cannot be read.
        const auto pc = expression::makeExpression<Reg>(
            expression::TermRegister<Reg>{pcs.front(), std::nullopt});
        // The selected frame's own view is used instead of registers_. The resulting address is
        // stored in BreakHere, so the location stays fixed when another frame is selected.
        return atExpression(*pc, selected->second.frameView, [](const FullAddress& address) {
          return LocationDesc{BreakHere{address}};
        });
      }
    }
    // The breakpoint goes to the addresses of the current line, which need not include the exact
    // address where the thread stands.
    if (const auto current = currentSourceLocation(state_))
      return atLine(current->posFile._sourceFilename, current->posLine);
    // Reached when no source position is known, for instance without debug information.
    if (const auto& thread = context_.threadContext; thread && thread->threadLocation) {
      const FullAddress address = thread->threadLocation->locAdr;
      return create(address, LocationDesc{BreakHere{address}});
    }
    return fail("no active frame or current location");
  }

  const TargetFacilities& facilities_;
  const BreakpointCallBackPtr& callBack_;
  const Options& options_;
  const interaction::CommandContext& context_;
  KernelState state_;
  // The registers an address expression reads.
  frame::ViewFunction registers_;
};

Attempt attemptBreakpoint(const TargetFacilities& facilities, const ContextStep& contextStep,
                          const LocationDesc& location, const BreakpointCallBackPtr& callBack,
                          const Options& options, KernelState state,
                          const std::optional<frame::ViewFunction>& registers) {
  // The context step may change the state, so resolution goes on with the one it returns. The
  // context is a local that Resolution refers to, which is why the object is used up within the
  // return statement.
  auto [context, current] = contextStep(std::move(state));
  return Resolution(facilities, callBack, options, context, std::move(current), registers)
      .resolve(location);
}

} // namespace

std::expected<FullAddress, std::string>
addressLocationAddress(const TargetFacilities& facilities,
                       const interaction::CommandContext& context, const KernelState& state,
                       const expression::ParsedExpression<Reg>& address,
                       const std::optional<frame::ViewFunction>& registers) {
  // Without an explicit view the registers are read through the driver's target view, the same
  // default that Resolution takes.
  auto evaluated = evaluatedAddress(facilities, context, state,
                                    registers.value_or(state._driver->targetView), address);
  // Only the memory kind is overwritten. The address and its bank stay as evaluated, and an error
  // passes through untouched.
  if (evaluated)
    evaluated->_memory = MemoryKind::Code;
  return evaluated;
}

TargetFacilities nutTargetFacilities(const DebuggerConfig& config) {
  return TargetFacilities{
      [](const BreakpointCreateAttribute& a, const BreakpointCreateAttribute& b) {
        // Kinds are compared first, so the std::get calls on b below cannot meet another
        // alternative and throw. Options without a payload are equal once their kinds are.
        if (a.index() != b.index())
          return false;
        return std::visit(common::overloaded{
                              [&](const BreakpointCondition& x) {
                                // Parsed expressions are compared, not their text: `1+x` equals `1
                                // + x`.
                                return *x.condition.parsed ==
                                       *std::get<BreakpointCondition>(b).condition.parsed;
                              },
                              [&](const BreakpointIgnore& x) {
                                return x.ignoreCount == std::get<BreakpointIgnore>(b).ignoreCount;
                              },
                              [&](const BreakpointSpecificThread& x) {
                                return x.thread == std::get<BreakpointSpecificThread>(b).thread;
                              },
                              [](const auto&) { return true; },
                          },
                          a);
      },
      common::allValues<Reg>(),
      [](const Reg& reg) { return std::string(translator::target::nut::regText(reg)); }, config};
}

std::expected<std::vector<FullAddress>, std::string>
sourceLineAddress(const ProgramDebugInfo* debugInfo, const std::string& file, std::int64_t line) {
  // The line table sits behind two levels that can each be empty, and both are tested before the
  // double dereference below.
  if (!debugInfo || !debugInfo->_sourceLineInfo || !*debugInfo->_sourceLineInfo)
    return std::unexpected(std::string("no debugging information loaded"));
  return info::findAddress(*debugInfo->_sourceFiles, **debugInfo->_sourceLineInfo, file, line);
}

std::vector<FullAddress> symbolBreakpointAddresses(const ProgramDebugInfo* debugInfo,
                                                   const common::Symbol& symbol) {
  if (!debugInfo)
    return {};
  // The set drops repeated addresses and sorts the rest: functions entered at 0x0c and then 0x07
  // come out as 0x07, 0x0c. The lowest address is thus the one whose scope a condition is checked
  // in.
  std::set<FullAddress> functions;
  for (const SymbolEntry& entry : debugInfo->_symbolAddresses(symbol))
    if (entry.type && std::holds_alternative<translator::SymFunc>(*entry.type))
      functions.insert(entry.address);
  // Only two or more functions are answered from the set. With one or none, the single-symbol
  // lookup decides, which also covers data objects.
  if (functions.size() > 1)
    return {functions.begin(), functions.end()};
  if (const std::optional<SymbolEntry> entry = debugInfo->_symbolAddress(symbol))
    return {entry->address};
  return {};
}

std::expected<std::vector<FullAddress>, std::string>
locationPlaces(const TargetFacilities& facilities, const interaction::CommandContext& context,
               const KernelState& state, const LocationDesc& location,
               const std::optional<frame::ViewFunction>& registers) {
  using Places = std::expected<std::vector<FullAddress>, std::string>;
  // The reason for a failed line lookup is dropped: for this query, a line that is not found
  // simply has no places.
  const auto lineAddresses = [&](const std::string& file, std::int64_t line) {
    auto addresses = sourceLineAddress(state._debugInfo.get(), file, line);
    return addresses ? std::move(*addresses) : std::vector<FullAddress>{};
  };
  return std::visit(common::overloaded{
                        [&](const SpecificLocation& specific) -> Places {
                          return std::vector<FullAddress>{specific.address};
                        },
                        [&](const SymbolLocation& symbol) -> Places {
                          return symbolBreakpointAddresses(state._debugInfo.get(), symbol.symbol);
                        },
                        [&](const AddressLocation& expression) -> Places {
                          // An address expression is the one kind of location that can give an
                          // error here. The others answer with an empty list when nothing is
                          // found.
                          auto address = addressLocationAddress(facilities, context, state,
                                                                *expression.address, registers);
                          if (!address)
                            return std::unexpected(std::move(address.error()));
                          return std::vector<FullAddress>{*address};
                        },
                        [&](const FileLocation& file) -> Places {
                          if (file.fileName)
                            return lineAddresses(*file.fileName, file.line);
                          if (const auto current = currentSourceLocation(state))
                            return lineAddresses(current->posFile._sourceFilename, file.line);
                          return std::vector<FullAddress>{};
                        },
                        [&](const BreakHere& here) -> Places {
                          // A BreakHere without a stored address gives no place, because this
                          // query does not work out where the thread stands.
                          if (here.address)
                            return std::vector<FullAddress>{*here.address};
                          return std::vector<FullAddress>{};
                        },
                    },
                    location.desc);
}

// Creates without the option checks and the pending fallback of setBreakpoint, so a refusal is
// simply reported.
CreationResult addBreakpoint(const TargetFacilities& facilities, const ContextStep& contextStep,
                             const LocationDesc& location, const BreakpointCallBackPtr& callBack,
                             const Options& options, KernelState state,
                             const std::optional<frame::ViewFunction>& registers) {
  return reported(attemptBreakpoint(facilities, contextStep, location, callBack, options,
                                    std::move(state), registers));
}

CreationResult setBreakpoint(const TargetFacilities& facilities, const ContextStep& contextStep,
                             const Options& options, const LocationDesc& location,
                             const BreakpointCallBackPtr& callBack, KernelState state,
                             const std::optional<frame::ViewFunction>& registers) {
  // This first decoding only looks for repeated options, so it needs no evaluation context.
  // createBreakpointAt and createPending decode again for the breakpoint itself.
  const auto [decoded, failures] = attributeDecode(options, std::monostate{});
  if (failures.multiConditions)
    return reported(refused("multiple -c options", std::move(state)));
  if (failures.multiIgnore)
    return reported(refused("multiple -i options", std::move(state)));
  if (failures.multiSpecificThread)
    return reported(refused("multiple -p options", std::move(state)));
  // Checked before the context step and the location, so an unknown thread is refused even when
  // the location would not resolve either.
  if (decoded._specificThreadAttr)
    if (std::optional<std::string> unknown =
            unknownThread(*state._driver, *decoded._specificThreadAttr))
      return reported(refused(std::move(*unknown), std::move(state)));
  if (given(facilities, options, TracePoint{}))
    return reported(refused("tracepoints not implemented", std::move(state)));
  if (given(facilities, options, HardwareBreakpoint{}))
    return reported(refused("hardware breakpoints not implemented", std::move(state)));
  // The state moves in here, and from now on it lives in created.second, with any change the
  // context step made.
  Attempt created = attemptBreakpoint(facilities, contextStep, location, callBack, options,
                                      std::move(state), registers);
  // The attempt stands as it is if it succeeded, if its refusal is final, or if the command did
  // not allow a pending breakpoint.
  if (created.first || created.first.error().final ||
      !given(facilities, options, AllowPendingBreakpoint{}))
    return reported(std::move(created));
  const std::optional<Parameter> pending = getParameter(BreakpointPending{}, created.second);
  // The setting has three values, and only an explicit false stops here. An empty optional does
  // not compare equal to false, so both unset and true go on to the pending breakpoint.
  if (pending && std::get<BreakpointPending>(*pending).value == false)
    return reported(std::move(created));
  // The failed attempt took no number, so the pending breakpoint gets the one it would have had.
  // It records the location exactly as the command gave it.
  return reported(createPending(callBack, options, location, std::move(created.second)));
}

} // namespace vornale::debugger::kernel
