#pragma once
// Everything of the kernel and the rendezvous that depends on the concrete
// target goes through one record of operations, the `Driver`, built once by
// the target (the built-in simulator) before the kernel and never changed.
//
// An *action* below has side effects and returns its result when done; a
// *transaction action* runs inside its caller's transaction (it takes the
// `Transaction&`) and neither blocks nor acts outside it.

#include "common/address.hpp"
#include "common/symbol.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/disassembler/style.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/search_path.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/symbols/source_file.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/types.hpp"
#include "debugger/transaction.hpp"
#include "object/symbol.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

// A target word, an address number and a code word as unsigned values.
using UBaseVal = std::uint64_t;
using AddressVal = std::uint64_t;
using OpCode = std::uint64_t;

// Code addresses with the words written there, or found there before.
using AddressWords = std::vector<std::pair<FullAddress, UBaseVal>>;

// The bank selected for a code address, when any.
using BankAtAddress = std::function<std::optional<Bank>(const FullAddress&)>;

// The symbol at or before an address, with the offset from it.
using SymbolLookup =
    std::function<std::optional<std::pair<common::Symbol, AddressVal>>(const FullAddress&)>;

// Where a symbol of the loaded program stands, with its binding and kind.
using SymbolResolver = std::function<std::optional<
    std::tuple<FullAddress, translator::SymbolBinding, std::optional<translator::SymbolType>>>(
    const common::Symbol&)>;

// One disassembled line: its code words, its text and its additional texts.
using DisassemblyLine = kernel::disassembler::DisassemblerItem;

// A loaded program: its handle, its debug information, and the messages of
// the debugging sections that could not be read (the program is loaded
// with what could), one per line; none when every section read.
struct LoadedExecutable {
  ExecutableHandle handle;
  std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo;
  std::optional<std::string> warning;
};

// The calls open on a core, and whether its return watch is on.
struct OpenCalls {
  std::int64_t open = 0;
  bool watching = false;
};

// A call whose return a core's watch is to see: where it returns to, and
// where the program's own code lies as its units tell.
struct WatchedCall {
  FullAddress returnAddress;
  nut::WatchedCode code;
};

struct Driver {
  // The state this target shares with the kernel.
  std::shared_ptr<Rendezvous> rendezvous;
  // True when the target is reached over a link rather than simulated in
  // the process.
  bool remoteTarget = false;
  // Asks a running core to stop.
  std::function<void(Transaction&, const Core&)> interruptExecution;
  // Where execution continues once the call made by the instruction at the
  // address returns (normalised with the given function); nothing when the
  // instruction makes no call.
  std::function<std::optional<FullAddress>(const std::function<FullAddress(const FullAddress&)>&,
                                           const Core&, const FullAddress&)>
      stepOverCall;
  // The calls open on the core (one more for every return address its
  // return stack takes, by a call or a push, and one less for every one it
  // gives, by a return or a pop, counted without the stack's bound, so that
  // two activations of a routine that stand at the same address are told
  // apart however deep the program goes; only its changes mean anything),
  // and whether the core's return watch is on. With `watchReturn`, absent
  // for a target that does not count them.
  std::function<OpenCalls(const Core&)> openCalls;
  // Sets the core's return watch on the call its next instruction makes,
  // or takes it off (none): the step or run that executes the instruction
  // with which the call's activation comes back ends
  // right after it (`HitStepPoint`, where it landed), and the watch is off
  // from then on. The activation comes back by a return or by the target's
  // way of returning by a jump (the Nut's GOTOC) once no more calls are
  // open than before the call and none of those the callee made is still
  // to come back: to a target taken from the return address (a count past
  // it, the words read there) or from an address the stack held before the
  // call, or, once the callee keeps no copy of those, to one in the
  // program's own code; a return that finds the stack empty ends it too
  // (see nut::watchCallReturn).
  std::function<void(const Core&, const std::optional<WatchedCall>&)> watchReturn;
  // Register and memory access of the core; no side effects.
  frame::ViewFunction targetView;
  // The view of a core whose thread sleeps in a run: its registers as they
  // stand while the core itself sleeps on, judged in the same hold of its
  // state as each read, and refused with the text once a key, the timer or
  // a run has woken it; its memory as `targetView`'s. Absent for a target
  // whose cores do not sleep: `targetView` serves.
  std::function<frame::TargetView(const Core&, const std::string&)> asleepView;
  // Writes each word at its address; yields, for every address written, the
  // word that was there before.
  std::function<AddressWords(const Core&, const AddressWords&)> setBreakpoints;
  // Writes each word back at its address.
  std::function<void(const Core&, const AddressWords&)> resetBreakpoints;
  // A snapshot of the core's bank selection.
  std::function<BankAtAddress(const Core&)> defaultBankAtAddress;
  // Why the code address names no word of the core: it names a bank that
  // its page does not hold (the text says which banks the page holds);
  // none when it names no bank or one that its page holds. Absent for a
  // target without banks.
  std::function<std::optional<std::string>(const Core&, const FullAddress&)> bankAbsence;
  // Loads the file in place of the executable loaded before: an error text,
  // or the new handle with the program's debug information.
  std::function<std::expected<LoadedExecutable, std::string>(
      const std::optional<ExecutableHandle>&, const std::string&, const info::AddSourceFile&,
      const kernel::EnvironmentDirectories&)>
      loadExecutable;
  std::function<void(const std::optional<ExecutableHandle>&)> unloadExecutable;
  // Starts the loaded program (name, arguments, flag, the current execution
  // if any) and yields the execution's handle. The threads it makes may
  // read as waiting for their start (`Starting`) from the first: run
  // control posts that start.
  std::function<ExecutionHandle(const std::string&, const std::vector<std::string>&, bool,
                                const std::optional<ExecutionHandle>&)>
      runProcess;
  // Ends the execution and retires the given debugger threads.
  std::function<void(const ExecutionHandle&, const std::vector<kernel::Thread>&)> terminateThreads;
  // Whether the branch instruction would be taken in the core's state;
  // absent when the target cannot tell.
  std::optional<std::function<bool(const Core&, const Instruction&)>> branchWillTake;
  // The address after the instruction at the address, and the instruction;
  // or an error text.
  std::function<std::expected<std::pair<FullAddress, std::optional<Instruction>>, std::string>(
      const Core&, const FullAddress&)>
      fetchInstruction;
  std::function<void(const kernel::ThreadGroup&)> killProcess;
  // One item at the address in the style: the address after it and its
  // lines.
  std::function<std::pair<FullAddress, std::vector<DisassemblyLine>>(
      const Core&, const SymbolLookup&, kernel::disassembler::DisassembleStyle, const FullAddress&)>
      disassemble;
  // The program's exit code once it has reached its exit point.
  std::function<std::int64_t(const Core&)> readExitCode;
  std::function<void(const SymbolResolver&, const Core&)> setSymbolLookup;
  // Keeps what the target holds for the next session (the simulated
  // calculator writes its state file, as at power-off); run as the debugger
  // ends. False when it could not be kept, which it has told on standard
  // error. Absent for a target that keeps nothing.
  std::function<bool()> keepState;
  // Run once the lists of the stops have all run (outside a transaction):
  // what the target held for a list that might resume the program (keys
  // pressed meanwhile) goes when the program is left stopped. Absent for a
  // target that holds nothing.
  std::function<void()> listsEndedAtRest;
  // Told as a breakpoint's callback begins to judge a hit (true) and as it
  // lets the program run on (false): what the target holds meanwhile (keys
  // pressed while it judges) goes on with the program; a hit that stops it
  // leaves them to the stop. Absent for a target that holds nothing.
  std::function<void(bool)> judgingHit;
  // Whether the core is asleep: it executes nothing before something wakes
  // it, and its next instruction is the first of its wake. Absent for a
  // target whose cores never sleep.
  std::function<bool(const Core&)> coreAsleep;

  // Made, copied and destroyed in its .cpp, not in every source that uses it.
  Driver() noexcept;
  Driver(const Driver& other);
  Driver(Driver&& other) noexcept;
  Driver& operator=(const Driver& other);
  Driver& operator=(Driver&& other) noexcept;
  ~Driver();
};

} // namespace vornale::debugger::target
