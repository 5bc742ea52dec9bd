#include "debugger/frame/unwind.hpp"

#include "common/overloaded.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_queries.hpp"
#include "debugger/symbols/dwarf/expression_evaluate.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/tag.hpp"
#include "object/i_attr.hpp"
#include "object/nut/instruction.hpp"

#include <utility>
#include <variant>

namespace vornale::debugger::frame {
namespace {

using translator::target::nut::Reg;
namespace dwarf = file::dwarf;
using Entry = dwarf::XDIE<dwarf::RefDIE>;
using ValueResult = std::expected<ViewValue, std::string>;

// A frame whose function is known, before it is unwound.
struct FrameStart {
  Location location;
  FrameFunction function;
  ViewFunction view;
};

// A caller's view whose return address register is not written: the value
// its rules rebuild names no place that a write could change, and a write
// of the live register would move the innermost frame instead.
ViewFunction withUnwrittenReturnAddress(ViewFunction view, Reg returnAddress) {
  return [view = std::move(view), returnAddress](const target::Core& core) {
    TargetView caller = view(core);
    caller.setRegisterValue = [write = caller.setRegisterValue, returnAddress](
                                  const ViewRegisterArgument& which,
                                  const ViewValue& value) -> std::expected<void, std::string> {
      if (which.treg == returnAddress && !which.suffix)
        return std::unexpected(std::string("cannot write the return address of a caller's "
                                           "frame that call-frame information unwinds"));
      return write(which, value);
    };
    return caller;
  };
}

// How one step of the walk ends: frame k is not listed (it cannot be
// unwound); frame k is listed as the outermost (its caller cannot be found);
// frame k is listed and its caller comes next; or the whole walk fails.
struct Unlisted {};
struct Outermost {
  Frame frame;
};
struct WithCaller {
  Frame frame;
  FrameStart caller;
};
using StepEnd = std::variant<Unlisted, Outermost, WithCaller>;

class Walk {
public:
  Walk(expression::RegisterOperations registerNumber, RegisterText registerText,
       const target::DebuggerConfig& config, translator::clang::Endian byteOrder,
       const kernel::ProgramDebugInfo& debugInfo,
       const std::function<Location(const Location&)>& completeLocation,
       const ViewFunction& liveView, const target::Core& core)
      : registerNumber_(std::move(registerNumber)), registerText_(std::move(registerText)),
        config_(config), byteOrder_(byteOrder), debugInfo_(debugInfo),
        // The evaluators of the walk use the debug information only while
        // the walk runs: nothing of them is kept in the frames.
        sharedDebugInfo_(std::shared_ptr<const kernel::ProgramDebugInfo>(), &debugInfo),
        completeLocation_(completeLocation), liveView_(liveView), core_(core) {}

  std::expected<std::vector<Frame>, std::string> run(FrameStart start) const {
    std::vector<Frame> frames;
    std::optional<FrameStart> next = std::move(start);
    while (next && frames.size() < maxUnwoundFrames) {
      auto end = step(*next, frames);
      if (!end)
        return std::unexpected(end.error());
      next.reset();
      if (auto* outermost = std::get_if<Outermost>(&*end)) {
        frames.push_back(std::move(outermost->frame));
      } else if (auto* withCaller = std::get_if<WithCaller>(&*end)) {
        frames.push_back(std::move(withCaller->frame));
        next = std::move(withCaller->caller);
      }
    }
    return frames;
  }

private:
  std::expected<StepEnd, std::string> step(const FrameStart& start,
                                           const std::vector<Frame>& listed) const {
    const auto units = dwarf::matchParentKind(dwarf::DW_Tag(dwarf::DW_Tag::DW_TAG_compile_unit),
                                              start.function.first, *debugInfo_._dies);
    if (units.size() != 1 ||
        !std::holds_alternative<dwarf::DIE_CompileUnit<dwarf::RefDIE>>(units.front().second))
      return Unlisted{};
    const Entry& unit = units.front().second;

    const expression::EvaluatorModule evaluator = expression::evaluator(
        registerNumber_, registerText_, config_, byteOrder_, start.view, core_,
        expression::EvalContext<Reg>{
            {},
            sharedDebugInfo_,
            debugInfo_._scopeContext([](const kernel::ScopeEntry&) { return false; },
                                     start.location)});
    const expression::EvalContextDWARFNut context =
        evaluator.evalContextDWARF(start.function.second, std::nullopt);
    const dwarf::CfiEvaluator<ViewValue> expressionValue =
        [&](const std::vector<ViewValue>& stack,
            const dwarf::XDwarfExpr<dwarf::RefDIE>& expression) -> ValueResult {
      return valueOfExpression(unit, context, stack, expression);
    };
    const auto row = debugInfo_._cfiLookup->lookup<ViewValue>(
        context.registerValue, expressionValue, start.location.locAdr);
    if (!row)
      return std::unexpected(row.error());
    if (!*row || !(*row)->_cfa)
      return Unlisted{};
    const auto cfa = canonicalFrameAddress(*(*row)->_cfa, start.view);
    if (!cfa)
      return Unlisted{};

    const expression::ValueAssembleModule& values = evaluator.valueAssembleModule.get();
    const Frame frame{start.location, start.view, values.toDataAddress(*cfa), unit, start.function};
    for (const Frame& earlier : listed)
      if (earlier.frameCFA == frame.frameCFA &&
          earlier.frameLocation.locAdr == frame.frameLocation.locAdr)
        return Unlisted{};

    const auto& dwarfConfig = config_.asConfig->dwarfConfig;
    const ViewFunction callerViewFunction = withUnwrittenReturnAddress(
        callerView(CallerViewInputs{(*row)->_rrules, *cfa, liveView_, start.view,
                                    dwarfConfig.regPushSize, dwarfConfig.splitRegisterRule,
                                    config_.createAddress, values.combineValueBytes,
                                    registerText_}),
        dwarfConfig.dwReturnAddressRegister);
    const auto returnAddress = this->returnAddress(callerViewFunction(core_), start.location);
    if (!returnAddress)
      return Outermost{frame};
    const FullAddress callerAddress{returnAddress->_address, MemoryKind::Code,
                                    returnAddress->_bank};
    const auto callerFunction = debugInfo_._functionAt(callerAddress);
    if (!callerFunction)
      return Outermost{frame};
    Location bare;
    bare.locAdr = callerAddress;
    return WithCaller{frame, FrameStart{completeLocation_(bare),
                                        FrameFunction{callerFunction->node, callerFunction->die},
                                        callerViewFunction}};
  }

  // A row's expression run in the frame; its value as a `void *` data
  // address.
  ValueResult valueOfExpression(const Entry& unit, const expression::EvalContextDWARFNut& context,
                                const std::vector<ViewValue>& stack,
                                const dwarf::XDwarfExpr<dwarf::RefDIE>& expression) const {
    const auto result = dwarf::evaluate<Reg, expression::DQT>(
        registerNumber_,
        [&](dwarf::MachineAddress index) {
          return kernel::machineAddress(debugInfo_, unit, index.unMachineAddress);
        },
        context, stack, expression);
    if (!result)
      return std::unexpected(result.error());
    const auto* value = std::get_if<dwarf::ResultValue<Reg, expression::DQT>>(&*result);
    if (!value)
      return std::unexpected(
          std::string("DWARF expression gives a location where a value is needed"));
    const auto bits = rawValueBits(value->value);
    if (!bits)
      return std::unexpected(std::string("cannot unwind a register from a record value"));
    return expression::AddressValue<expression::DQT>{
        expression::voidPointer<expression::DQT>(),
        config_.createAddress(MemoryKind::Data, *bits, std::nullopt)};
  }

  // A register's content plus a displacement is read through the frame's
  // own view: for an outer frame, the register as unwound.
  std::optional<ViewValue> canonicalFrameAddress(const dwarf::CFAValue<Reg, ViewValue>& rule,
                                                 const ViewFunction& view) const {
    return std::visit(common::overloaded{
                          [](const dwarf::CFA_Value<ViewValue>& c) -> std::optional<ViewValue> {
                            return c.value;
                          },
                          [&](const dwarf::CFA_RegDisp<Reg>& c) -> std::optional<ViewValue> {
                            const auto content = view(core_).registerValue(
                                ViewRegisterArgument{c.reg, std::nullopt});
                            if (!content)
                              return std::nullopt;
                            return addToValue(*content, c.displacement);
                          },
                      },
                      rule);
  }

  // The return address in the caller's view, its upper part joined when the
  // target keeps one apart; none when it cannot be read as an address.
  std::optional<FullAddress> returnAddress(const TargetView& caller,
                                           const Location& location) const {
    const auto& dwarfConfig = config_.asConfig->dwarfConfig;
    const auto lower = addressIn(caller, dwarfConfig.dwReturnAddressRegister);
    if (!lower)
      return std::nullopt;
    if (!dwarfConfig.dwReturnAddressRegisterUpper)
      return lower->address;
    const auto& [upperRegister, join, fallback] = *dwarfConfig.dwReturnAddressRegisterUpper;
    if (const auto upper =
            caller.registerValue(ViewRegisterArgument{upperRegister, std::nullopt})) {
      const auto* address = std::get_if<expression::AddressValue<expression::DQT>>(&*upper);
      if (!address)
        return std::nullopt;
      return join(address->address, lower->address);
    }
    if (!fallback)
      return std::nullopt;
    return (*fallback)(location.locAdr, lower->address);
  }

  static std::optional<expression::AddressValue<expression::DQT>> addressIn(const TargetView& view,
                                                                            Reg reg) {
    const auto value = view.registerValue(ViewRegisterArgument{reg, std::nullopt});
    if (!value)
      return std::nullopt;
    const auto* address = std::get_if<expression::AddressValue<expression::DQT>>(&*value);
    if (!address)
      return std::nullopt;
    return *address;
  }

  expression::RegisterOperations registerNumber_;
  RegisterText registerText_;
  const target::DebuggerConfig& config_;
  translator::clang::Endian byteOrder_;
  const kernel::ProgramDebugInfo& debugInfo_;
  std::shared_ptr<const kernel::ProgramDebugInfo> sharedDebugInfo_;
  const std::function<Location(const Location&)>& completeLocation_;
  const ViewFunction& liveView_;
  const target::Core& core_;
};

// The view of a caller found at a level of the return stack: its pc is the
// return address that the level holds, named in the caller's bank while the
// level holds the address found there, and a write of its pc stores that
// level, as the caller's pc is where it resumes; every other read and write
// is that of the frame it called.
ViewFunction returnedToView(ViewFunction calleeView, FullAddress returnAddress, std::size_t level,
                            std::function<std::vector<FullAddress>(const target::Core&)> levels) {
  return [calleeView = std::move(calleeView), returnAddress, level,
          levels = std::move(levels)](const target::Core& core) {
    const auto held = [core, returnAddress, level, levels] {
      const std::vector<FullAddress> now = levels(core);
      FullAddress at = level < now.size() ? now[level] : FullAddress{{}, MemoryKind::Code, {}};
      return at._address == returnAddress._address ? returnAddress : at;
    };
    const auto atReturn = [held](ViewValue value) {
      if (auto* address = std::get_if<expression::AddressValue<expression::DQT>>(&value))
        address->address = held();
      return value;
    };
    TargetView view = calleeView(core);
    view.registerValue = [read = view.registerValue,
                          atReturn](const ViewRegisterArgument& which) -> ValueResult {
      auto value = read(which);
      if (!value || which.treg != Reg::PC || which.suffix)
        return value;
      return atReturn(std::move(*value));
    };
    view.registerValues = [list = view.registerValues, atReturn]() {
      auto values = list();
      if (values)
        for (auto& [reg, value] : *values)
          if (reg.treg == Reg::PC)
            value = atReturn(std::move(value));
      return values;
    };
    view.setRegisterValue = [write = view.setRegisterValue,
                             level](const ViewRegisterArgument& which, const ViewValue& value) {
      if (which.treg != Reg::PC || which.suffix)
        return write(which, value);
      return write(ViewRegisterArgument{Reg::Reg_SP,
                                        common::RegisterIndex{static_cast<std::int64_t>(level)}},
                   value);
    };
    return view;
  };
}

// A caller's location on the return stack: the return address, in the
// function the program's symbols name at the call and on the call's line,
// as a caller's frame shows where it called from; a call that no symbol
// names leaves the frame without a function.
Location callerLocation(const kernel::ProgramDebugInfo& debugInfo, const ReturnStackCall& call) {
  Location location = basicLocation(call.returnAddress);
  location.locFunction = symbolFunctionAt(debugInfo)(call.call);
  if (debugInfo._sourceLineInfo && *debugInfo._sourceLineInfo)
    if (const auto* entry = info::sourceLineEntry(**debugInfo._sourceLineInfo, call.call))
      location.locPos = entry->_sourcePos;
  return location;
}

// The frames of a stop in no function of the debug information entries,
// whose code has no call-frame information (a program in assembly): frame 0
// with the live view, then a caller for each return address that the
// processor's return stack holds, the most recent first, for as long as
// each follows a call in the program's code (`programCallBefore`). A
// caller whose call no symbol names is listed without a function, and the
// walk goes on to the callers beneath it.
FrameContext returnStackFrames(const target::DebuggerConfig& config,
                               const kernel::ProgramDebugInfo& debugInfo,
                               const std::function<Location(const Location&)>& completeLocation,
                               const ViewFunction& liveView, const target::Core& core,
                               const Location& location) {
  FrameContext context = simpleFrameContext(liveView, location);
  if (!config.returnAddresses)
    return context;
  const std::vector<FullAddress> held = config.returnAddresses(core);
  const auto callBefore = programCallBefore(config, debugInfo, core);
  ViewFunction view = liveView;
  for (std::size_t k = 0; k < held.size(); ++k) {
    const std::optional<ReturnStackCall> call = callBefore(held[k]);
    if (!call)
      break;
    view = returnedToView(std::move(view), call->returnAddress, k, config.returnAddresses);
    context._frames.emplace(
        FrameId{static_cast<std::int64_t>(k + 1)},
        Frame{completeLocation(callerLocation(debugInfo, *call)), view, {}, {}, {}});
  }
  return context;
}

// Whether the line table's row at the address holds data or characters:
// words that a listing does not read as instructions.
bool dataRow(const info::SourceLineInfo& lines, const FullAddress& address) {
  const std::optional<translator::IAttr> attr = info::iAttr(lines, address);
  return attr && *attr != translator::IAttr::IA_Empty && *attr != translator::IAttr::IA_Uncond &&
         *attr != translator::IAttr::IA_Cond;
}

// The call in the return address's own bank that returns to it, by the
// rules of `programCallBefore`.
std::optional<FullAddress> callInBank(const target::DebuggerConfig& config,
                                      const kernel::ProgramDebugInfo& debugInfo,
                                      const target::Core& core, const FullAddress& returnAddress) {
  const auto& lines = debugInfo._sourceLineInfo;
  if (lines && *lines && !(*lines)->_subRanges.empty()) {
    if (returnAddress._address._unAddress == 0)
      return std::nullopt;
    // The call's last word on a code row: the words are decoded from the
    // start of that row, where an instruction starts.
    FullAddress lastWord = returnAddress;
    --lastWord._address._unAddress;
    if (const std::optional<FullAddress> row = info::sourceRowStart(**lines, lastWord);
        row && !dataRow(**lines, lastWord))
      return config.callReturningTo(core, returnAddress, row);
  }
  // A call that no function names may still be the program's: an
  // unlabelled stub in a section of its own lies above the program's
  // symbols, as a function's words do.
  const std::optional<FullAddress> call = config.callReturningTo(core, returnAddress, {});
  if (!call || (!symbolFunctionAt(debugInfo)(*call) &&
                !(debugInfo._locationAllSymbolsLE && debugInfo._locationAllSymbolsLE(*call))))
    return std::nullopt;
  return call;
}

} // namespace

std::function<std::optional<info::FunctionInfo>(const FullAddress&)>
symbolFunctionAt(const kernel::ProgramDebugInfo& debugInfo) {
  return [&debugInfo](const FullAddress& address) -> std::optional<info::FunctionInfo> {
    if (!debugInfo._sourceLocationFunction)
      return std::nullopt;
    return debugInfo._sourceLocationFunction(basicLocation(address)).locFunction;
  };
}

std::function<std::optional<ReturnStackCall>(const FullAddress&)>
programCallBefore(const target::DebuggerConfig& config, const kernel::ProgramDebugInfo& debugInfo,
                  const target::Core& core) {
  return [&config, &debugInfo, &core](const FullAddress& held) -> std::optional<ReturnStackCall> {
    if (!config.callReturningTo)
      return std::nullopt;
    const std::vector<FullAddress> named =
        config.addressInEachBank ? config.addressInEachBank(core, held) : std::vector{held};
    for (const FullAddress& returnAddress : named)
      if (const std::optional<FullAddress> call =
              callInBank(config, debugInfo, core, returnAddress))
        return ReturnStackCall{*call, returnAddress};
    return std::nullopt;
  };
}

std::expected<FrameContext, std::string>
unwindStack(expression::RegisterOperations registerNumber, RegisterText registerText,
            const target::DebuggerConfig& config, translator::clang::Endian byteOrder,
            const kernel::ProgramDebugInfo& debugInfo,
            const std::function<Location(const Location&)>& completeLocation,
            const ViewFunction& liveView, const target::Core& core, const Location& location) {
  const auto function = debugInfo._functionAt(location.locAdr);
  if (!function)
    return returnStackFrames(config, debugInfo, completeLocation, liveView, core, location);
  const Walk walk(std::move(registerNumber), std::move(registerText), config, byteOrder, debugInfo,
                  completeLocation, liveView, core);
  const auto frames =
      walk.run(FrameStart{location, FrameFunction{function->node, function->die}, liveView});
  if (!frames)
    return std::unexpected(frames.error());
  if (frames->empty())
    return std::unexpected(std::string("cannot determine frame context"));
  FrameContext context{FrameId{0}, {}};
  for (std::size_t k = 0; k < frames->size(); ++k)
    context._frames.emplace(FrameId{static_cast<std::int64_t>(k)}, (*frames)[k]);
  return context;
}

target::StackUnwinder nutStackUnwinder() {
  return [](const target::DebuggerConfig& config, const kernel::ProgramDebugInfo& debugInfo,
            const ViewFunction& liveView, const target::Core& core, const Location& location) {
    const auto context = unwindStack(
        dwarf::registerOfOrdinal<Reg>,
        [](const Reg& reg) { return std::string(translator::target::nut::regText(reg)); }, config,
        config.asConfig->endian, debugInfo, [](const Location& bare) { return bare; }, liveView,
        core, location);
    if (!context)
      return std::map<FrameId, Frame>{};
    return context->_frames;
  };
}

} // namespace vornale::debugger::frame
