#pragma once
// The debugger's breakpoint vocabulary: the identity of a breakpoint, the
// breakpoint record, its disposition after a hit, the options of a break
// command and their decoding, the record of the breakpoints hit at a stop,
// the split of a breakpoint collection by kind and the columns of the
// breakpoint table. The kernel creates and changes the records; run control
// keeps them in its breakpoint map, keyed by identity, and installs them in
// the target; the front ends show them.
//
// The parts of a breakpoint that belong to the expression language, the
// command vocabulary and scripting (its compiled
// condition, its callback, its commands) are held through shared pointers
// to the types of those modules, declared ahead of them, so that this vocabulary
// needs none of their code.

#include "common/address.hpp"
#include "common/clang/endian.hpp"
#include "common/show.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/location_desc.hpp"
#include "object/nut/instruction.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction {
struct Command;
} // namespace vornale::debugger::kernel::interaction

namespace vornale::debugger::expression {
// The type checker's typed tree of an expression (expression/typed_tree.hpp).
struct TypedTree;
} // namespace vornale::debugger::expression

namespace vornale::debugger::lua {
struct BreakpointCallBack; // lua/breakpoint_callback.hpp, which includes this header
} // namespace vornale::debugger::lua

namespace vornale::debugger::kernel {

// ---------------------------------------------------------------------------
// Identities

struct BPNo {
  std::int64_t number = 0;
  friend constexpr auto operator<=>(const BPNo&, const BPNo&) = default;
};
// The internal breakpoint that finishes a step.
struct BPStep {
  friend constexpr auto operator<=>(const BPStep&, const BPStep&) = default;
};
// The internal breakpoint on the program's exit.
struct BPExit {
  friend constexpr auto operator<=>(const BPExit&, const BPExit&) = default;
};
// The internal breakpoint that catches semihosting requests.
struct BPSemiHosting {
  friend constexpr auto operator<=>(const BPSemiHosting&, const BPSemiHosting&) = default;
};

// Ordered by alternative, then number: every user breakpoint by number, then
// the step, exit and semihosting breakpoints.
using BPId = std::variant<BPNo, BPStep, BPExit, BPSemiHosting>;

// "-1", "step", "exit()", "semi-hosting"; never parenthesised.
void showsPrec(std::string& out, int prec, const BPId& id);

// What becomes of a breakpoint after it was hit.
enum class BreakpointKeepStatus : std::uint8_t { BreakpointKeep, BreakpointDelete };

// "keep" or "del".
void showsPrec(std::string& out, int prec, BreakpointKeepStatus status);

// ---------------------------------------------------------------------------
// Break-command options

// A parsed condition; never null.
using ParsedCondition =
    std::shared_ptr<const expression::ParsedExpression<translator::target::nut::Reg>>;

// A condition as parsed, which is judged, and its text as written, which
// listings show: a client keeps a breakpoint only while the condition it
// lists is the one the client gave.
struct WrittenCondition {
  std::string text;
  ParsedCondition parsed;
};

// The condition of the text an expression reader took: without the white
// space around it, and without the double quotes that may enclose a whole
// expression (no expression begins with one otherwise).
WrittenCondition writtenCondition(std::string_view text, ParsedCondition parsed);

struct TemporaryBreakpoint {};
struct HardwareBreakpoint {};
struct AllowPendingBreakpoint {};
struct DisabledBreakpoint {};
struct TracePoint {};
struct BreakpointCondition {
  WrittenCondition condition;
};
struct BreakpointIgnore {
  std::int64_t ignoreCount = 0;
};
struct BreakpointSpecificThread {
  std::int64_t thread = 0;
};

using BreakpointCreateAttribute =
    std::variant<TemporaryBreakpoint, HardwareBreakpoint, AllowPendingBreakpoint,
                 DisabledBreakpoint, TracePoint, BreakpointCondition, BreakpointIgnore,
                 BreakpointSpecificThread>;

// Whether a payload-free option is among the options:
// hasOption(options, TemporaryBreakpoint{}).
template <typename Option>
requires std::is_empty_v<Option>
bool hasOption(const std::vector<BreakpointCreateAttribute>& options, Option) {
  for (const BreakpointCreateAttribute& option : options)
    if (std::holds_alternative<Option>(option))
      return true;
  return false;
}

// The valued options of a break command, each present when it was given
// exactly once; the condition is paired with the context the decoder was
// given.
template <typename Context> struct DecodedAttributes {
  std::optional<std::int64_t> _ignoreCountAttr;
  std::optional<std::int64_t> _specificThreadAttr;
  std::optional<std::pair<WrittenCondition, Context>> _conditionExprAttr;
};

// Which valued options were given more than once.
struct DecodedAttributesFailures {
  bool multiIgnore = false;
  bool multiSpecificThread = false;
  bool multiConditions = false;
  friend bool operator==(const DecodedAttributesFailures&,
                         const DecodedAttributesFailures&) = default;
};

template <typename Context> inline const DecodedAttributes<Context> noBreakpointAttributes{};

namespace breakpoint_detail {

// The payload of the only option of kind Option, and whether there were
// several (then none is used, not even the first).
template <typename Option>
std::pair<std::optional<Option>, bool>
singleOption(const std::vector<BreakpointCreateAttribute>& options) {
  std::optional<Option> found;
  for (const BreakpointCreateAttribute& option : options)
    if (const auto* o = std::get_if<Option>(&option)) {
      if (found)
        return {std::nullopt, true};
      found = *o;
    }
  return {found, false};
}

} // namespace breakpoint_detail

// Decodes the condition, ignore count and thread of a break command,
// independently of each other; the context is stored, untouched, beside the
// condition. Never fails: duplicates show only in the failure flags.
template <typename Context>
std::pair<DecodedAttributes<Context>, DecodedAttributesFailures>
attributeDecode(const std::vector<BreakpointCreateAttribute>& options, const Context& context) {
  using breakpoint_detail::singleOption;
  const auto [ignore, multiIgnore] = singleOption<BreakpointIgnore>(options);
  const auto [thread, multiThread] = singleOption<BreakpointSpecificThread>(options);
  const auto [condition, multiConditions] = singleOption<BreakpointCondition>(options);
  DecodedAttributes<Context> decoded;
  if (ignore)
    decoded._ignoreCountAttr = ignore->ignoreCount;
  if (thread)
    decoded._specificThreadAttr = thread->thread;
  if (condition)
    decoded._conditionExprAttr.emplace(condition->condition, context);
  return {std::move(decoded), DecodedAttributesFailures{multiIgnore, multiThread, multiConditions}};
}

// ---------------------------------------------------------------------------
// The breakpoint record

using ConditionEvalContext = expression::EvalContext<translator::target::nut::Reg>;

// The compiled stop condition: the byte order in force when it was set, the
// condition as parsed and as written (which listings show), its typed tree
// and the evaluation context in which that tree was built.
struct CompiledCondition {
  translator::clang::Endian endian = translator::clang::Endian::UnknownEndian;
  ParsedCondition parsed;
  std::string text;
  std::shared_ptr<const expression::TypedTree> tree;
  std::shared_ptr<const ConditionEvalContext> context;
};

// What the kernel stores beside a breakpoint's condition: the function that
// builds the condition's evaluation context for a code address, when there
// is one.
using ConditionContextFunction = std::optional<std::function<ConditionEvalContext(FullAddress)>>;

using BreakpointAttributes = DecodedAttributes<ConditionContextFunction>;

// One breakpoint. Built whole and never changed: a change makes a new record
// with the other fields copied. Nothing is validated or normalised here.
struct Breakpoint {
  BPId bpId;
  // Where the breakpoint is installed; absent while no address is known.
  // Of a breakpoint at several places, the first.
  std::optional<FullAddress> bpAddress;
  bool bpActive = false;
  BreakpointKeepStatus bpKeepStatus = BreakpointKeepStatus::BreakpointKeep;
  // The location as the user gave it; null when not set from one.
  std::shared_ptr<const LocationDesc> bpOriginalLocation;
  std::int64_t bpHitCount = 0;
  std::int64_t bpIgnoreCount = 0;
  std::optional<CompiledCondition> bpCondition;
  std::optional<std::int64_t> bpThread;
  // Null when no Lua instance or plug-in attached one.
  std::shared_ptr<const lua::BreakpointCallBack> bpCallBack;
  // Posted for execution when the breakpoint stops the program.
  std::vector<std::shared_ptr<const interaction::Command>> bpCommands;
  // The lines that bpCommands were read from, one per command, as listings
  // show them.
  std::vector<std::string> bpCommandLines;
  BreakpointAttributes _bpAttributes;
  // The places after bpAddress of a breakpoint on a name that several
  // functions bear (local labels of one name in several objects), in
  // address order; empty for a breakpoint of one place.
  std::vector<FullAddress> bpMoreAddresses;
};

// The breakpoint installed at the address, taken as a code address: number
// and bank stay, the memory kind becomes Code. A breakpoint of several
// places keeps only this one.
Breakpoint setbpAddress(const Breakpoint& breakpoint, const FullAddress& address);

// The breakpoint installed at each of the addresses, each taken as a code
// address: the first becomes bpAddress, the others bpMoreAddresses; none
// leaves the breakpoint without address.
Breakpoint setbpAddresses(const Breakpoint& breakpoint, const std::vector<FullAddress>& addresses);

// Every place the breakpoint is installed at: bpAddress, then
// bpMoreAddresses; none while no address is known.
std::vector<FullAddress> breakpointAddresses(const Breakpoint& breakpoint);

// The breakpoint paired with its resolved location: resolve is run on the
// bare location of the breakpoint's address (present only then), giving the
// caller's form of its location; a breakpoint without address gives none and
// resolve is not run.
template <typename Resolve>
auto addBreakpointLocation(Resolve&& resolve, const Breakpoint& breakpoint)
    -> std::pair<Breakpoint, std::optional<std::invoke_result_t<Resolve&, const Location&>>> {
  if (!breakpoint.bpAddress)
    return {breakpoint, std::nullopt};
  return {breakpoint, std::invoke(resolve, basicLocation(*breakpoint.bpAddress))};
}

// ---------------------------------------------------------------------------
// Hits, kinds and the table

// The breakpoints hit at one stop and the address where they were hit.
struct BPHit {
  std::set<BPId> _bpHits;
  FullAddress _bpHitAddress;
};

// A breakpoint collection split by kind.
template <typename T> struct BreakpointKinds {
  std::optional<T> stepBreakpoint;
  std::vector<T> userBreakpoints;
  std::optional<T> exitBreakpoint;
  std::optional<T> semiHostingBreakpoint;
};

// Splits the elements by the kind of their identity (identityOf gives it),
// keeping their order: the first step, exit and semihosting element each,
// and every user breakpoint. Further elements of an internal kind are
// dropped.
template <typename IdentityOf, typename T>
BreakpointKinds<T> partitionBreakpoints(IdentityOf&& identityOf, const std::vector<T>& elements) {
  BreakpointKinds<T> kinds;
  const auto keepFirst = [](std::optional<T>& slot, const T& element) {
    if (!slot)
      slot = element;
  };
  for (const T& element : elements) {
    const BPId id = std::invoke(identityOf, element);
    if (std::holds_alternative<BPNo>(id))
      kinds.userBreakpoints.push_back(element);
    else if (std::holds_alternative<BPStep>(id))
      keepFirst(kinds.stepBreakpoint, element);
    else if (std::holds_alternative<BPExit>(id))
      keepFirst(kinds.exitBreakpoint, element);
    else
      keepFirst(kinds.semiHostingBreakpoint, element);
  }
  return kinds;
}

// The header of one column of the breakpoint table.
struct ColumnHeader {
  std::int64_t columnWidth = 0;
  std::int64_t columnAlignment = 0;
  std::string columnName;
  std::string columnHeader;
  friend bool operator==(const ColumnHeader&, const ColumnHeader&) = default;
};

// The columns of the breakpoint table, in listing order, for the console and
// the machine interface alike.
extern const std::array<ColumnHeader, 7> breakpointColumns;

} // namespace vornale::debugger::kernel

// Displayed by words of its own ("keep", "del").
template <> struct vornale::common::EnumInfo<vornale::debugger::kernel::BreakpointKeepStatus> {
  static constexpr std::string_view typeName = "BreakpointKeepStatus";
  static constexpr std::array<std::string_view, 2> names = {"BreakpointKeep", "BreakpointDelete"};
  static constexpr bool textForm = false;
};
