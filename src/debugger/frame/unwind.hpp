#pragma once
// The call stack of a stopped thread, walked by the program's call-frame
// information: each frame with its location, its canonical frame address,
// its compile unit and function, and its view of the target. An outer
// frame's view answers register reads with the values the registers had in
// that frame, rebuilt from the unwind rules in force in the frame it called;
// its memory access and register writes reach the live target.
//
// The walk ends, keeping the frames found, after maxUnwoundFrames frames or
// when a frame's canonical frame address and location repeat a listed
// frame's, so that a corrupt stack cannot keep it going.

#include "common/address.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/frame.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/rendezvous.hpp"
#include "file/dwarf/cfi_data.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::frame {

inline constexpr std::size_t maxUnwoundFrames = 1024;

using RegisterText = std::function<std::string(const translator::target::nut::Reg&)>;
using UnwindRules = file::dwarf::RowCFI<translator::target::nut::Reg, ViewValue>::Rules;

// What the view of a caller frame is built from.
struct CallerViewInputs {
  // The rules of the row in force in the called frame.
  UnwindRules rules;
  // The called frame's canonical frame address.
  ViewValue cfa;
  ViewFunction liveView;
  ViewFunction calleeView;
  // The units of memory that a register's saved copy takes.
  std::function<std::int64_t(translator::target::nut::Reg)> regPushSize;
  // The part registers of a register that is saved in parts.
  std::function<std::optional<std::vector<translator::target::nut::Reg>>(
      translator::target::nut::Reg)>
      splitRegisterRule;
  expression::CreateAddress createAddress;
  // Joins units read from memory in the target's byte order.
  std::function<std::int64_t(std::optional<translator::clang::Endian>,
                             const std::vector<std::uint64_t>&)>
      combineValueBytes;
  RegisterText registerText;
};

// The caller's view: register reads by the rules, recomputed on every read
// (a saved register reads as a `void *` data address); everything else is
// the live view's.
ViewFunction callerView(CallerViewInputs inputs);

// The function that the program's symbols place the code address in; none
// where no symbol does. Kept by reference: the record outlives the lookup.
std::function<std::optional<info::FunctionInfo>(const FullAddress&)>
symbolFunctionAt(const kernel::ProgramDebugInfo& debugInfo);

// The call that a return address held on the target's return stack
// returns from, where it is one of the program's calls: where the word
// before the address lies on a code row of the program's line table, the
// target's decoder, reading forward from the start of that row, finds a call
// there that returns to the address; where it lies on no row or on a row of
// data (a unit without line rows, a call written as data words), and in a
// program without a line table, the target decodes a call back from the
// address, as the processor runs the words, and it must lie at or above a
// symbol of the program in its bank: in a function that the symbols name,
// or in code of the program that no label names (a stub in a section of
// its own). Where the address's own bank holds no
// such call, the other banks that its page holds are tried, and the call is
// named in the bank that has it. None for any other address: a data word
// pushed on the stack, an address in no code or after no call. The records
// are kept by reference.
std::function<std::optional<ReturnStackCall>(const FullAddress&)>
programCallBefore(const target::DebuggerConfig& config, const kernel::ProgramDebugInfo& debugInfo,
                  const target::Core& core);

// The frames of the thread stopped at the location, frame 0 the innermost
// with the live view. A location in no function of the debug information
// entries (code without call-frame information) gives frame 0 and, where
// the target has a return stack, a caller for each return address held on
// it, the most recent first, up to the first that follows no call of the
// program (`programCallBefore`): each on the call's line, in the function
// that the program's symbols name there or in none; a caller's pc is the
// return address on its level of the return stack, read and written there,
// and everything else reads as the frame it called does. Where call-frame
// information unwinds a caller, its pc, the return address that the rules
// rebuild, is not written. A function whose own frame cannot be unwound (no single compile unit, no
// row, no CFA rule, an unreadable CFA register) gives "cannot determine
// frame context"; a failing row lookup gives its text. A frame whose caller
// cannot be found (an undefined or unreadable return address, or one in no
// known function) is listed as the outermost. `completeLocation` completes
// the bare location of each return address.
std::expected<FrameContext, std::string>
unwindStack(expression::RegisterOperations registerNumber, RegisterText registerText,
            const target::DebuggerConfig& config, translator::clang::Endian byteOrder,
            const kernel::ProgramDebugInfo& debugInfo,
            const std::function<Location(const Location&)>& completeLocation,
            const ViewFunction& liveView, const target::Core& core, const Location& location);

// unwindStack over the Nut registers, the target's byte order and the
// locations as they are: the frames of a success, none for a failure.
target::StackUnwinder nutStackUnwinder();

} // namespace vornale::debugger::frame
